/*
 * Resolves a chassis name to a factory and builds a chassis with it. Overrides and registrations
 * are each linked into their own list by their constructors, through pointers inside the objects,
 * so an object must stay at its address while listed. CreateChassisByName walks the overrides,
 * then the registrations, and stops at the first factory found.
 */
#include "chassis/chassis_registry.h"

#include <cassert>
#include <cctype>
#include <string>
#include <utility>

namespace {

// The registrations, first registered first: kept as a list of the
// registration objects themselves, which live as long as the program.
const Actor::eChassisRegistration* g_first = nullptr;
// The pointer the next registration is written to: g_first while the list is empty, then the last
// entry's next_. It is constant-initialised, so it is ready before any static registration runs.
const Actor::eChassisRegistration** g_last = &g_first;
const Actor::eChassisOverride* g_override = nullptr;

// Both texts must end together: "wheel" against "wheels" leaves the loop at i = 5 with an 's' left
// over, so they differ.
bool SameName(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

namespace Actor {

eChassisRegistration::eChassisRegistration(const char* name, eFactory factory) : name_(name), factory_(factory) {
  *g_last = this;
  g_last = &next_;
}

const eChassisRegistration* eChassisRegistration::GetFirst() { return g_first; }

eChassisOverride::eChassisOverride(std::vector<const char*> names, eChassisRegistration::eFactory factory)
    : names_(std::move(names)), factory_(factory), previous_(g_override) {
  g_override = this;
}

eChassisOverride::~eChassisOverride() {
  assert(g_override == this && "chassis overrides end newest first");
  g_override = previous_;
}

eChassisRegistration::eFactory eChassisOverride::Find(std::string_view name) const {
  for (const char* held : names_) {
    if (SameName(name, held)) return factory_;
  }
  return nullptr;
}

const eChassisOverride* eChassisOverride::GetCurrent() { return g_override; }

tRef<eChassis> CreateChassisByName(std::string_view name) {
  eChassisRegistration::eFactory factory = nullptr;
  for (const eChassisOverride* entry = g_override; entry && !factory; entry = entry->GetPrevious()) {
    factory = entry->Find(name);
  }
  for (const eChassisRegistration* entry = g_first; entry && !factory; entry = entry->GetNext()) {
    if (SameName(name, entry->GetName())) factory = entry->GetFactory();
  }
  if (!factory) return nullptr;
  tRef<eChassis> chassis = factory();
  // A factory may give null, which has no kind to tag.
  if (!chassis) return chassis;
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  chassis->SetKindTag(eTag(lower));
  return chassis;
}

}  // namespace Actor
