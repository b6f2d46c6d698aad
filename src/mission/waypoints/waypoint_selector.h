// Who a waypoint command or the "can move" term acts on: a set of actors
// (through a unit selection rule) or one squad by name, or, with
// "use_current", the unit or squad of the context the command runs in.
//
// The owner may make "use_current" its default (SetUseCurrentDefault); the
// switch is then written only when it differs from that default, and a file
// that does not hold it reads back as the default. A new selector's default
// is off, so an owner that never sets one writes the switch only when it is
// on. The owner declares the selector's properties inside its group "who"
// (DDA_Handle below declares the group's content).
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tag.h"
#include "mission/selection/selector.h"

class eActor;

namespace Actor {
class eSquad;
}

namespace Helper {

class eSearch;
struct eCommandContext;

class eWaypointSelector {
 public:
  enum eType : int32_t { TypeActor = 0, TypeSquad = 1 };
  // Flag bits: "use_current" not offered; "use_current" on; its default.
  static constexpr uint8_t FlagHideUseCurrent = 0x1;
  static constexpr uint8_t FlagUseCurrent = 0x2;
  static constexpr uint8_t FlagUseCurrentDefault = 0x4;

  // The actor selection: actors, the standard source.
  eWaypointSelector();

  // The owner's default, which the switch takes as well.
  void SetUseCurrentDefault(bool on);
  void HideUseCurrent() { flags_ |= FlagHideUseCurrent; }
  bool UseCurrent() const { return (flags_ & FlagUseCurrent) != 0; }
  void SetUseCurrent(bool on) { flags_ = on ? (flags_ | FlagUseCurrent) : (flags_ & ~FlagUseCurrent); }
  uint8_t GetFlags() const { return flags_; }

  // "type", "use_current" (unless hidden; written when it differs from the
  // default), then, without "use_current", the group "actors" with the
  // selection rule or "squad" with the squad's name.
  void DDA_Handle();
  // "[C]" or the rule's text for actors; "{C}" or "{" name "}" for a squad.
  std::string GetText() const;
  // The rule's references, then the squad's name.
  void Search(eSearch& search);

  // What the command acts on. A squad: the context's with "use_current",
  // else the squad of the name (the warning "Squad \"%1%\" not found" and
  // nothing when there is none). Actors: the context's actor with
  // "use_current", else what the rule picks without a context.
  struct eResolved {
    Actor::eSquad* squad = nullptr;
    std::vector<eActor*> actors;
  };
  eResolved Resolve(const eCommandContext& context) const;

  eType type = TypeActor;
  eSelector selector;
  eTag squad;

 private:
  uint8_t flags_ = 0;
};

}  // namespace Helper
