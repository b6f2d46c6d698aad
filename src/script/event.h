// Script events: what an "on" clause binds and what "call" names. A core
// interns every event it parses, so that two clauses naming the same event
// share one object and everything after loading compares events by pointer.
//
// Kind numbers in use: 0 "effect" (here, in the process-wide registry);
// 1 create, 2 destroy, 3 button, 4 key and 5 end belong to the GUI's page
// core, which registers them in its local registry.
#pragma once

#include <memory>
#include <string>

#include "core/tag.h"

class eSDLReader;

namespace Script {

class eEvent {
 public:
  virtual ~eEvent() = default;
  // Reads the event's arguments after its kind name; nothing in the base.
  virtual void Load(eSDLReader& reader);
  virtual int GetKind() const = 0;
  // Whether `other`, of the same kind, is the same event. True in the base:
  // a kind without arguments has one interned event.
  virtual bool Equals(const eEvent& other) const;
  // A display text; "unknown" in the base.
  virtual std::string ToString() const;
};

// An event with a name (an interned tag, so names compare without regard to
// case). The name is empty unless a string follows the kind name.
class eEventWithName : public eEvent {
 public:
  void Load(eSDLReader& reader) override;
  bool Equals(const eEvent& other) const override;
  // The name between double quotes.
  std::string ToString() const override;

  const eTag& GetName() const { return name_; }
  void SetName(const eTag& name) { name_ = name; }

 private:
  eTag name_;
};

// The kind "effect" (0): a named effect. A bare string where an event is
// expected means an effect of that name.
class eEventEffect : public eEventWithName {
 public:
  static constexpr int kKind = 0;
  int GetKind() const override { return kKind; }
  // "effect " followed by the quoted name.
  std::string ToString() const override;
};

}  // namespace Script
