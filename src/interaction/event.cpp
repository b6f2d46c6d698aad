/*
 * Turns the event words of the data into shared pattern objects, and patterns back into text.
 * ParseEvent has NewPattern choose the class, lets the virtual Parse of that object read the
 * parameters, then searches the list behind Patterns for one of the same kind whose Equals agrees.
 * The word pairs come from the virtual OnWord and OffWord, so one Parse and one Describe serve
 * most on/off kinds. That list is the only state kept here; it owns the patterns until
 * ClearEvents.
 */
#include "interaction/event.h"

#include <memory>
#include <vector>

#include "core/error.h"
#include "io/sdl_reader.h"

namespace Interaction {

namespace {

// The pattern list: every distinct pattern once, in the order the data named
// them.
std::vector<std::unique_ptr<eEvent>>& Patterns() {
  static std::vector<std::unique_ptr<eEvent>> patterns;
  return patterns;
}

// A quoted name, lower-cased and interned; the empty string is the empty
// tag.
eTag ReadName(eSDLReader& reader) { return eTag(reader.GetString()); }

std::string Quoted(const eTag& name) { return "\"" + name.GetText() + "\""; }

// The pattern of the word, in the order the words are compared; null for a
// word that names no kind.
std::unique_ptr<eEvent> NewPattern(const std::string& word) {
  // The words are distinct and compared whole, so the order of the tests does not change the
  // result. The effect kind is absent because a bare quoted string selects it in ParseEvent.
  if (word == "break") return std::make_unique<eEventBreak>();
  if (word == "repair") return std::make_unique<eEventRepair>();
  if (word == "bullet_hit") return std::make_unique<eEventBulletHit>();
  if (word == "blast_hit") return std::make_unique<eEventBlastHit>();
  if (word == "blast") return std::make_unique<eEventBlast>();
  if (word == "break_armor") return std::make_unique<eEventBreakArmor>();
  if (word == "blow") return std::make_unique<eEventBlow>();
  if (word == "contact") return std::make_unique<eEventContact>();
  if (word == "overlap") return std::make_unique<eEventOverlap>();
  if (word == "ground_hit") return std::make_unique<eEventGroundHit>();
  if (word == "grounded") return std::make_unique<eEventGrounded>();
  if (word == "terrain_pp") return std::make_unique<eEventTerrainPP>();
  if (word == "terrain_fx") return std::make_unique<eEventTerrainFX>();
  if (word == "animation_end") return std::make_unique<eEventAnimationEnd>();
  if (word == "operatable") return std::make_unique<eEventOperatable>();
  if (word == "spawn") return std::make_unique<eEventSpawn>();
  if (word == "crew") return std::make_unique<eEventCrew>();
  if (word == "board") return std::make_unique<eEventBoard>();
  if (word == "move") return std::make_unique<eEventMove>();
  if (word == "turn") return std::make_unique<eEventTurn>();
  if (word == "brake") return std::make_unique<eEventBrake>();
  if (word == "accelerate") return std::make_unique<eEventAccelerate>();
  if (word == "engine") return std::make_unique<eEventEngine>();
  if (word == "swim") return std::make_unique<eEventSwim>();
  if (word == "fire") return std::make_unique<eEventFire>();
  if (word == "ik") return std::make_unique<eEventIK>();
  if (word == "movement_mode_changed") return std::make_unique<eEventMovementModeChanged>();
  return nullptr;
}

}  // namespace

const char* EventWord(int kind) {
  // Indexed by the eEventKind value, so the entries must keep the order of the enum, not that of
  // NewPattern: entry 2 is "bullet_hit", entry 28 the last. Entry 0 belongs to no kind and entry 1
  // is the effect kind, which has no word.
  static const char* const kWords[] = {"",
                                       "",
                                       "bullet_hit",
                                       "blast_hit",
                                       "blast",
                                       "break_armor",
                                       "blow",
                                       "contact",
                                       "overlap",
                                       "break",
                                       "repair",
                                       "terrain_pp",
                                       "terrain_fx",
                                       "ground_hit",
                                       "grounded",
                                       "animation_end",
                                       "operatable",
                                       "spawn",
                                       "ik",
                                       "crew",
                                       "board",
                                       "fire",
                                       "move",
                                       "accelerate",
                                       "brake",
                                       "turn",
                                       "engine",
                                       "swim",
                                       "movement_mode_changed"};
  // The bound names the last enumerator; a kind added after it needs a table entry and a new bound
  // here, or its word comes back empty.
  return kind >= 0 && kind <= EventMovementModeChanged ? kWords[kind] : "";
}

// --- The bases -----------------------------------------------------------------------------------

void eEvent::Parse(eSDLReader&) {}

bool eEvent::Equals(const eEvent&) const { return true; }

std::string eEvent::Describe() const { return "unknown"; }

void eEventWithBool::Parse(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  // Virtual calls: for an overlap pattern this compares with "begin" and "end", for crew with "in"
  // and "out".
  if (word == OnWord()) {
    flag = true;
  } else if (word == OffWord()) {
    flag = false;
  } else {
    ERROR_REPORT("unexpected token");
  }
}

bool eEventWithBool::Equals(const eEvent& other) const {
  // The cast relies on ParseEvent having compared the kinds first.
  return static_cast<const eEventWithBool&>(other).flag == flag;
}

std::string eEventWithBool::Describe() const {
  return std::string(EventWord(Kind())) + " " + (flag ? OnWord() : OffWord());
}

void eEventWithName::Parse(eSDLReader& reader) {
  // The string is optional: when the next token is something else it is left for the caller and
  // the name keeps its default.
  if (reader.Peek(eSDLToken::String)) name = ReadName(reader);
}

bool eEventWithName::Equals(const eEvent& other) const {
  return static_cast<const eEventWithName&>(other).name == name;
}

void eEventTerrain::Parse(eSDLReader& reader) {
  name = ReadName(reader);
  // The base reads the word, but through this object's OnWord and OffWord, so it accepts "enter"
  // and "leave".
  eEventWithBool::Parse(reader);
}

bool eEventTerrain::Equals(const eEvent& other) const {
  const auto& terrain = static_cast<const eEventTerrain&>(other);
  return terrain.name == name && terrain.flag == flag;
}

std::string eEventTerrain::Describe() const {
  return std::string(EventWord(Kind())) + " " + Quoted(name) + " " + (flag ? OnWord() : OffWord());
}

void eEventIK::Parse(eSDLReader& reader) {
  // The word comes before the name here, the reverse of the terrain kinds. Describe prints the
  // name first, so the logged text is not in the order of the data.
  eEventWithBool::Parse(reader);
  if (reader.Peek(eSDLToken::String)) name = ReadName(reader);
}

bool eEventIK::Equals(const eEvent& other) const {
  const auto& ik = static_cast<const eEventIK&>(other);
  return ik.name == name && ik.flag == flag;
}

std::string eEventIK::Describe() const {
  return std::string("ik ") + Quoted(name) + " " + (flag ? OnWord() : OffWord());
}

void eEventBlow::Parse(eSDLReader& reader) {
  if (!reader.Peek(eSDLToken::Ident)) return;
  if (reader.GetIdent(true) != "opponent") ERROR_REPORT("unexpected token");
  opponent = true;
}

bool eEventBlow::Equals(const eEvent& other) const { return static_cast<const eEventBlow&>(other).opponent == opponent; }

std::string eEventBlow::Describe() const { return opponent ? "blow opponent" : "blow"; }

// "effect" is spelled out because EventWord gives an empty text for this kind; the data never
// writes it as an event word.
std::string eEventEffect::Describe() const { return "effect " + Quoted(name); }

std::string eEventAnimationEnd::Describe() const { return "animation_end " + Quoted(name); }

std::string eEventFire::Describe() const { return "fire " + Quoted(name); }

std::string eEventPlain::Describe() const {
  // The log text of this kind is shorter than its data word, "movement_mode_changed".
  return Kind() == EventMovementModeChanged ? "movement_mode" : EventWord(Kind());
}

// --- The pattern list ----------------------------------------------------------------------------

const eEvent* ParseEvent(eSDLReader& reader) {
  std::unique_ptr<eEvent> pattern;
  if (reader.Peek(eSDLToken::String)) {
    pattern = std::make_unique<eEventEffect>();
  } else {
    pattern = NewPattern(reader.GetIdent(true));
    // The fatal error has to leave the function, since the next step uses the pattern.
    if (!pattern) ERROR_REPORT("unexpected token");
  }
  // The parameters must be read before the search, because Equals compares them.
  pattern->Parse(reader);
  std::vector<std::unique_ptr<eEvent>>& patterns = Patterns();
  for (const std::unique_ptr<eEvent>& known : patterns) {
    // A second "engine off" builds a new object with flag false, matches the first one here and
    // returns that; the new object is destroyed on return.
    if (known->Kind() == pattern->Kind() && pattern->Equals(*known)) return known.get();
  }
  // The list holds pointers, so its growth moves those and not the patterns; addresses already
  // handed out stay valid.
  patterns.push_back(std::move(pattern));
  return patterns.back().get();
}

size_t EventCount() { return Patterns().size(); }

// Every pointer ParseEvent returned dangles after this, including those held by handlers and table
// columns, so none of them may be followed any more.
void ClearEvents() { Patterns().clear(); }

}  // namespace Interaction
