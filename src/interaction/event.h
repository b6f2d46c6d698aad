// Event patterns: the kinds of things that can happen to an entity (a bullet
// or a blast hits it, it touches the ground, its engine starts, an animation
// ends, a watched bone starts or stops, a named effect is raised on it),
// written after the word "on" of a handler in "entity.set" and after the
// action word "call".
//
// Each distinct pattern exists once in the program: ParseEvent interns what
// it reads in one ordered pattern list, so a handler, a table column and a
// "call" refer to the same object and two patterns are the same event
// exactly when they are the same object. A raised event is never compared
// with patterns: when an entity type's table is built, every pattern its
// handlers use becomes a column indexed by kind and parameter
// (entity_info.h), and the raiser reads the column.
//
// The list lives from the first parse until the interaction data is
// unloaded (ClearEvents, from Interaction::Deinit), so every load starts
// from an empty list and creates patterns in the order the data names them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"

class eSDLReader;

namespace Interaction {

enum eEventKind : int32_t {
  EventEffect = 1,
  EventBulletHit = 2,
  EventBlastHit = 3,
  EventBlast = 4,
  EventBreakArmor = 5,
  EventBlow = 6,
  EventContact = 7,
  EventOverlap = 8,
  EventBreak = 9,
  EventRepair = 10,
  EventTerrainPP = 11,
  EventTerrainFX = 12,
  EventGroundHit = 13,
  EventGrounded = 14,
  EventAnimationEnd = 15,
  EventOperatable = 16,
  EventSpawn = 17,
  EventIK = 18,
  EventCrew = 19,
  EventBoard = 20,
  EventFire = 21,
  EventMove = 22,
  EventAccelerate = 23,
  EventBrake = 24,
  EventTurn = 25,
  EventEngine = 26,
  EventSwim = 27,
  EventMovementModeChanged = 28,
};

class eEvent {
 public:
  eEvent() = default;
  eEvent(const eEvent&) = delete;
  eEvent& operator=(const eEvent&) = delete;
  virtual ~eEvent() = default;

  // Reads the pattern's parameters; the reader stands just behind the event
  // word. The base reads nothing.
  virtual void Parse(eSDLReader& reader);
  virtual int Kind() const = 0;
  // Called only with a pattern of the same kind: whether the parameters are
  // equal (the base: a kind without parameters has one pattern).
  virtual bool Equals(const eEvent& other) const;
  // The pattern's text for the debug log.
  virtual std::string Describe() const;
};

// A kind with a pair of parameter words ("on"/"off", "begin"/"end", ...);
// the first sets the flag.
class eEventWithBool : public eEvent {
 public:
  // Reads the parameter word (mandatory).
  void Parse(eSDLReader& reader) override;
  bool Equals(const eEvent& other) const override;
  std::string Describe() const override;
  virtual const char* OnWord() const { return "on"; }
  virtual const char* OffWord() const { return "off"; }

  bool flag = true;
};

// A kind named by a quoted string (optional; the empty name is a name).
class eEventWithName : public eEvent {
 public:
  void Parse(eSDLReader& reader) override;
  bool Equals(const eEvent& other) const override;

  eTag name;
};

// The terrain kinds: a quoted terrain type name (mandatory), then "enter"
// or "leave".
class eEventTerrain : public eEventWithBool {
 public:
  void Parse(eSDLReader& reader) override;
  bool Equals(const eEvent& other) const override;
  std::string Describe() const override;
  const char* OnWord() const override { return "enter"; }
  const char* OffWord() const override { return "leave"; }

  eTag name;
};

// A watched bone's move: "begin" or "end", then an optional quoted bone
// name.
class eEventIK : public eEventWithBool {
 public:
  void Parse(eSDLReader& reader) override;
  bool Equals(const eEvent& other) const override;
  std::string Describe() const override;
  int Kind() const override { return EventIK; }
  const char* OnWord() const override { return "begin"; }
  const char* OffWord() const override { return "end"; }

  eTag name;
};

// A melee blow, optionally "opponent".
class eEventBlow : public eEvent {
 public:
  void Parse(eSDLReader& reader) override;
  bool Equals(const eEvent& other) const override;
  std::string Describe() const override;
  int Kind() const override { return EventBlow; }

  bool opponent = false;
};

// --- The kinds --------------------------------------------------------------------------------

class eEventEffect : public eEventWithName {
 public:
  int Kind() const override { return EventEffect; }
  std::string Describe() const override;
};

class eEventAnimationEnd : public eEventWithName {
 public:
  int Kind() const override { return EventAnimationEnd; }
  std::string Describe() const override;
};

class eEventFire : public eEventWithName {
 public:
  int Kind() const override { return EventFire; }
  std::string Describe() const override;
};

class eEventTerrainPP : public eEventTerrain {
 public:
  int Kind() const override { return EventTerrainPP; }
};

class eEventTerrainFX : public eEventTerrain {
 public:
  int Kind() const override { return EventTerrainFX; }
};

// The kinds without parameters; their text is their word.
class eEventPlain : public eEvent {
 public:
  std::string Describe() const override;
};

class eEventBulletHit : public eEventPlain {
 public:
  int Kind() const override { return EventBulletHit; }
};
class eEventBlastHit : public eEventPlain {
 public:
  int Kind() const override { return EventBlastHit; }
};
class eEventBlast : public eEventPlain {
 public:
  int Kind() const override { return EventBlast; }
};
class eEventBreakArmor : public eEventPlain {
 public:
  int Kind() const override { return EventBreakArmor; }
};
class eEventContact : public eEventPlain {
 public:
  int Kind() const override { return EventContact; }
};
class eEventBreak : public eEventPlain {
 public:
  int Kind() const override { return EventBreak; }
};
class eEventRepair : public eEventPlain {
 public:
  int Kind() const override { return EventRepair; }
};
class eEventGroundHit : public eEventPlain {
 public:
  int Kind() const override { return EventGroundHit; }
};
class eEventSpawn : public eEventPlain {
 public:
  int Kind() const override { return EventSpawn; }
};
class eEventMovementModeChanged : public eEventPlain {
 public:
  int Kind() const override { return EventMovementModeChanged; }
};

// The kinds with a word pair.
class eEventOverlap : public eEventWithBool {
 public:
  int Kind() const override { return EventOverlap; }
  const char* OnWord() const override { return "begin"; }
  const char* OffWord() const override { return "end"; }
};
class eEventCrew : public eEventWithBool {
 public:
  int Kind() const override { return EventCrew; }
  const char* OnWord() const override { return "in"; }
  const char* OffWord() const override { return "out"; }
};
class eEventBoard : public eEventWithBool {
 public:
  int Kind() const override { return EventBoard; }
  const char* OnWord() const override { return "in"; }
  const char* OffWord() const override { return "out"; }
};
class eEventGrounded : public eEventWithBool {
 public:
  int Kind() const override { return EventGrounded; }
};
class eEventOperatable : public eEventWithBool {
 public:
  int Kind() const override { return EventOperatable; }
};
class eEventMove : public eEventWithBool {
 public:
  int Kind() const override { return EventMove; }
};
class eEventAccelerate : public eEventWithBool {
 public:
  int Kind() const override { return EventAccelerate; }
};
class eEventBrake : public eEventWithBool {
 public:
  int Kind() const override { return EventBrake; }
};
class eEventTurn : public eEventWithBool {
 public:
  int Kind() const override { return EventTurn; }
};
class eEventEngine : public eEventWithBool {
 public:
  int Kind() const override { return EventEngine; }
};
class eEventSwim : public eEventWithBool {
 public:
  int Kind() const override { return EventSwim; }
};

// The word of a kind ("bullet_hit"; the effect kind has none).
const char* EventWord(int kind);

// Reads one pattern (the reader stands just behind "on" or "call") and
// returns the interned pattern, which the caller does not own. A word that
// names no kind, and a parameter word a kind does not take, are the fatal
// error "unexpected token"; the new pattern is then not kept.
const eEvent* ParseEvent(eSDLReader& reader);

// How many patterns the list holds.
size_t EventCount();
// Deletes every pattern and empties the list.
void ClearEvents();

}  // namespace Interaction
