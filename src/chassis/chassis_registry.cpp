#include "chassis/chassis_registry.h"

#include <cctype>
#include <string>

namespace {

// The registrations, first registered first: kept as a list of the
// registration objects themselves, which live as long as the program.
const Actor::eChassisRegistration* g_first = nullptr;
const Actor::eChassisRegistration** g_last = &g_first;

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

tRef<eChassis> CreateChassisByName(std::string_view name) {
  for (const eChassisRegistration* entry = g_first; entry; entry = entry->GetNext()) {
    if (!SameName(name, entry->GetName())) continue;
    tRef<eChassis> chassis = entry->GetFactory()();
    if (!chassis) return chassis;
    std::string lower(entry->GetName());
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    chassis->SetKindTag(eTag(lower));
    return chassis;
  }
  return nullptr;
}

}  // namespace Actor
