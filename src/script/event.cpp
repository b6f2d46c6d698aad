#include "script/event.h"

#include "io/sdl_reader.h"
#include "script/registry.h"

namespace Script {

void eEvent::Load(eSDLReader&) {}

bool eEvent::Equals(const eEvent&) const { return true; }

std::string eEvent::ToString() const { return "unknown"; }

void eEventWithName::Load(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) name_.InitFromString(reader.GetString());
}

bool eEventWithName::Equals(const eEvent& other) const {
  // Interning compares events of one kind only, and every named kind derives
  // from this class.
  const auto* named = dynamic_cast<const eEventWithName*>(&other);
  return named && named->name_ == name_;
}

std::string eEventWithName::ToString() const { return "\"" + name_.GetText() + "\""; }

std::string eEventEffect::ToString() const { return "effect " + eEventWithName::ToString(); }

const eEventRegistrar g_effect("effect", CreateKind<eEventEffect, eEvent>);

}  // namespace Script
