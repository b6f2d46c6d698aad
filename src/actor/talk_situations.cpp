/*
 * Holds the situations that talkers comment on, the conditions that decide them and the table of
 * talk events. Loading reads each file into a situation with a tree of conditions, files it under
 * its talker and then sorts the lists. Scanners fetch a list by talker and ask Holds, which walks
 * the tree against the actor. The map owns the lists, the lists own the situations and these own
 * their conditions, so clearing the map ends every pointer handed out before.
 */
#include "actor/talk_situations.h"

#include <algorithm>
#include <map>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/brain_state.h"
#include "actor/components.h"
#include "actor/services.h"
#include "actor/talk.h"
#include "actor/vitality_extender.h"
#include "core/error.h"
#include "core/string_helpers.h"
#include "core/tags.h"
#include "io/keyword_list.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"

namespace {

constexpr const char* kScannerSource = "eActorTalkScanner";

// These ids tie the keywords registered below to the cases in ReadTalkSituation; a new block needs
// an entry in both.
enum : int32_t { kImmediate = 385, kPriority = 386, kTimeout = 387, kCondition = 388 };

// Every keyword below is constructed with this list, and ReadTalkSituation pushes it on the
// reader.
eSDLKeyword* g_situationKeywords = nullptr;
const eSDLKeyword g_situationImmediate(g_situationKeywords, "Immediate", kImmediate);
const eSDLKeyword g_situationPriority(g_situationKeywords, "Priority", kPriority);
const eSDLKeyword g_situationTimeout(g_situationKeywords, "Timeout", kTimeout);
const eSDLKeyword g_situationCondition(g_situationKeywords, "Condition", kCondition);

// By talker name; the map keeps the talkers in name order.
std::map<std::string, Actor::eTalkSituations> g_situations;

// While this is null, eConditionInAction is false for every vehicle that is not also tagged human.
Actor::eVehicleTargetReader g_vehicleTargets = nullptr;

[[noreturn]] void ScannerUnexpected(int line) { Error::Report(kScannerSource, line, "unexpected token"); }

struct eTalkEventRecord {
  const char* name;
  float delay;
  float spread;
};

// Indexed by id; 0, the idle event, has no name.
constexpr eTalkEventRecord kTalkEventTable[Actor::kTalkEvents] = {
    {"", 0.0f, 0.0f},
    {"throwing_grenade", 5.0f, 0.0f},
    {"executing_order", 5.0f, 0.0f},
    {"selection", 5.0f, 0.0f},
    {"aimed_shot", 5.0f, 0.0f},
    {"bazooka_shot", 5.0f, 0.0f},
    {"ill_take_it", 7.5f, 2.5f},
    {"ill_take_ammo", 7.5f, 2.5f},
    {"ill_take_grenades", 7.5f, 2.5f},
    {"burning", 7.5f, 2.5f},
    {"leave", 7.5f, 2.5f},
    {"ally die", 5.0f, 0.0f},
    {"explosion", 5.0f, 0.0f},
    {"attack", 5.0f, 0.0f},
    {"board to vehicle", 5.0f, 0.0f},
    {"repair begin", 5.0f, 0.0f},
    {"repair end", 5.0f, 0.0f},
    {"cannot do this", 5.0f, 0.0f},
    {"cannot attack", 5.0f, 0.0f},
    {"cannot move", 5.0f, 0.0f},
    {"cover", 5.0f, 0.0f},
    {"too heavy item(s)", 5.0f, 0.0f},
    {"inventory full", 0.0f, 0.0f},
    {"kill enemy", 5.0f, 0.0f},
    {"break enemy", 5.0f, 0.0f},
    {"bullet missed", 10.0f, 5.0f},
    {"i am rambo", 5.0f, 0.0f},
};

// A name for which no tag is found counts as a tag the actor lacks.
bool HasTag(const eActor& actor, const char* name) {
  const std::optional<eTag> tag = eTag::Find(name);
  return tag && actor.GetTags().Contains(*tag);
}

// Whether the actor's sensor is one whose seen lists may be asked; the
// fatal error names the condition's data mistake. Without perception
// nobody is seen and nothing is asked.
bool SensorCanCount(const eActor& actor) {
  if (!Actor::SensorCalls().seenLists.IsBound()) return false;
  const eResource* sensor = actor.GetSensor();
  if (!sensor || Actor::SensorCalls().isDummy(sensor))
    Error::Report(kScannerSource, __LINE__, "Seen units can be checked if sensor is not dummy");
  return true;
}

// The kind bits are alternatives, so a filter of tank and car accepts either. The enemy and ally
// bits are not looked at here, since CountSeenUnits has already tested the side; a filter with no
// kind bit matches nothing.
bool MatchesKind(const eActor& unit, uint32_t filter) {
  using C = Actor::eConditionSeenUnits;
  if ((filter & C::FilterHuman) && HasTag(unit, "human")) return true;
  if ((filter & C::FilterAirborne) && HasTag(unit, "airborne")) return true;
  if ((filter & C::FilterCannon) && HasTag(unit, "cannon")) return true;
  if ((filter & C::FilterCar) && HasTag(unit, "car")) return true;
  if ((filter & C::FilterTank) && HasTag(unit, "tank")) return true;
  if ((filter & C::FilterVehicle) && HasTag(unit, "vehicle")) return true;
  return (filter & C::FilterAny) && (HasTag(unit, "vehicle") || HasTag(unit, "human"));
}

}  // namespace

namespace Actor {

// Returning the previous reader lets a caller put it back later.
eVehicleTargetReader SetVehicleTargetReader(eVehicleTargetReader reader) {
  const eVehicleTargetReader previous = g_vehicleTargets;
  g_vehicleTargets = reader;
  return previous;
}

// --- Conditions ----------------------------------------------------------------------------------

eCondition::~eCondition() = default;

// The root condition of a situation is of this base class, so its children alone decide the
// result.
bool eCondition::Check(const eActor& actor) const {
  (void)actor;
  return true;
}

void eCondition::Parse(eSDLReader& reader) { ParseChildren(reader); }

// Recursion follows the nesting of the blocks: each child reads its own parameters and then its
// own children before its block end is expected. For {seen enemy tank 2 {in_action}} the "seen"
// child takes the words and the count, then creates "in_action" as its child.
void eCondition::ParseChildren(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    std::unique_ptr<eCondition> child = CreateTalkCondition(reader.GetIdent(true));
    child->Parse(reader);
    reader.ExpectBlockEnd();
    children_.push_back(std::move(child));
  }
}

// The own check comes first and children are asked in file order until one holds. The order
// matters beyond speed, because some checks end in a fatal error for an unsuitable actor: a child
// behind a failing parent, or after a sibling that holds, is not asked.
bool eCondition::Visit(const eActor& actor) const {
  if (!Check(actor)) return false;
  if (children_.empty()) return true;
  return std::any_of(children_.begin(), children_.end(),
                     [&actor](const std::unique_ptr<eCondition>& child) { return child->Visit(actor); });
}

void eConditionHealth::Parse(eSDLReader& reader) {
  level_ = reader.GetFloat();
  ParseChildren(reader);
}

bool eConditionHealth::Check(const eActor& actor) const {
  const eVitalityExtender* vitality = eVitalityExtender::Of(&actor);
  if (!vitality) Error::Report(kScannerSource, __LINE__, "Health level can be checked only for vitality entities");
  // The comparison is strict: with a level of 0.3, a fraction of 0.25 holds, while a fraction
  // equal to the level does not.
  return vitality->GetHealth() / vitality->GetMaxHealth() < level_;
}

void eConditionSeenUnits::Parse(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::Ident) || reader.Peek(eSDLToken::Keyword)) {
    const std::string word = reader.GetIdent(true);
    if (word == "enemy") {
      // A side word replaces the whole filter, the default FilterAny included, while kind words
      // add to it. The side must therefore come first: "enemy tank" gives 0x1 | 0x4 = 0x5, but
      // "tank enemy" leaves 0x1 alone.
      filter_ = FilterEnemy;
    } else if (word == "ally") {
      filter_ = FilterAlly;
    } else if (word == "tank") {
      filter_ |= FilterTank;
    } else if (word == "car") {
      filter_ |= FilterCar;
    } else if (word == "cannon") {
      filter_ |= FilterCannon;
    } else if (word == "airborne") {
      filter_ |= FilterAirborne;
    } else if (word == "human") {
      filter_ |= FilterHuman;
    } else if (word == "vehicle") {
      filter_ |= FilterVehicle;
    } else if (word == "any") {
      filter_ |= FilterAny;
    } else {
      ScannerUnexpected(__LINE__);
    }
  }
  // The count may be left out, and then stays at 1, so that a single matching unit is enough.
  if (reader.Peek(eSDLToken::Number)) count_ = reader.GetInt();
  ParseChildren(reader);
}

int32_t eConditionSeenUnits::CountSeenUnits(const eActor& actor, uint32_t filter) {
  if (!SensorCanCount(actor)) return 0;
  int32_t count = 0;
  for (const Sensor::eSeenUnit& seen : SensorCalls().seenLists(actor.GetSensor())) {
    // Entries that are not current or have no unit are passed over, which also guards the
    // dereference in MatchesKind.
    if (!seen.current || !seen.unit) continue;
    if ((filter & FilterEnemy) && !seen.enemy) continue;
    if ((filter & FilterAlly) && seen.enemy) continue;
    if (MatchesKind(*seen.unit, filter)) ++count;
  }
  return count;
}

bool eConditionSeenUnits::Check(const eActor& actor) const { return CountSeenUnits(actor, filter_) >= count_; }

void eConditionEnemyRatio::Parse(eSDLReader& reader) {
  ratio_ = reader.GetFloat();
  ParseChildren(reader);
}

// Compares seen enemies with seen allies plus one, strictly above the ratio. Four enemies and one
// ally give 4 / 2 = 2, which holds for a ratio of 1.5 but not for 2. Without usable perception the
// condition is false rather than a ratio of zero.
bool eConditionEnemyRatio::Check(const eActor& actor) const {
  if (!SensorCanCount(actor)) return false;
  int32_t enemies = 0;
  for (const Sensor::eSeenUnit& seen : SensorCalls().seenLists(actor.GetSensor())) {
    if (seen.current && seen.unit && seen.enemy && (HasTag(*seen.unit, "vehicle") || HasTag(*seen.unit, "human")))
      ++enemies;
  }
  const int32_t allies = CountSeenUnits(actor, FilterAlly | FilterAny);
  // The added one keeps the divisor at 1 or more when no ally is seen.
  return ratio_ < static_cast<float>(enemies) / static_cast<float>(allies + 1);
}

void eConditionBroken::Parse(eSDLReader& reader) {
  component_ = eTag(reader.GetString());
  ParseChildren(reader);
}

bool eConditionBroken::Check(const eActor& actor) const {
  for (const eComponent& component : actor.GetComponents()) {
    // A component without a description has no tags to compare, so it cannot match even when
    // broken.
    if (!component.IsBroken() || !component.desc) continue;
    const std::vector<eTag>& tags = component.desc->tags;
    if (std::find(tags.begin(), tags.end(), component_) != tags.end()) return true;
  }
  return false;
}

bool eConditionInAction::Check(const eActor& actor) const {
  const eBrain* brain = actor.GetBrain();
  if (!brain) return false;
  // Human is tested before vehicle, so an actor with both tags is judged by its brain state. An
  // actor with neither tag is never in action.
  if (HasTag(actor, "human")) {
    const eBrainState* state = brain->GetRootState();
    if (!state) return false;
    static const eTag kBattle("battle");
    const std::vector<eTag>& tags = state->GetActiveTags();
    return std::find(tags.begin(), tags.end(), kBattle) != tags.end();
  }
  if (HasTag(actor, "vehicle")) return g_vehicleTargets && g_vehicleTargets(*brain);
  return false;
}

// Works on a lower-cased copy, so the names compared below must be written in lower case. A new
// kind of condition needs its line here before data can use it.
std::unique_ptr<eCondition> CreateTalkCondition(const std::string& name) {
  std::string kind = name;
  Core::ToLower(kind);
  if (kind == "health_level") return std::make_unique<eConditionHealth>();
  if (kind == "seen") return std::make_unique<eConditionSeenUnits>();
  if (kind == "enemy_ratio") return std::make_unique<eConditionEnemyRatio>();
  if (kind == "broken") return std::make_unique<eConditionBroken>();
  if (kind == "in_action") return std::make_unique<eConditionInAction>();
  Error::Report(kScannerSource, __LINE__, "unknown talk situation condition");
}

// --- Situations ----------------------------------------------------------------------------------

bool eTalkSituation::Holds(const eActor& actor) const {
  // Applies the rule of Visit to the root, and treats a missing condition as not holding, which
  // matters for situations built without ReadTalkSituation.
  if (!condition || !condition->Check(actor)) return false;
  const auto& children = condition->GetChildren();
  if (children.empty()) return true;
  return std::any_of(children.begin(), children.end(),
                     [&actor](const std::unique_ptr<eCondition>& child) { return child->Visit(actor); });
}

// Reads the blocks in whatever order they come. A repeated Priority overwrites the earlier one,
// but a second Condition is fatal, as is having none at the end. Blocks left out keep the defaults
// of the struct: priority 0, no timeout, not immediate.
std::unique_ptr<eTalkSituation> ReadTalkSituation(eSDLReader& reader, const std::string& name) {
  auto situation = std::make_unique<eTalkSituation>();
  situation->name = name;
  // The words are matched as keywords through this list, so it must be pushed before the first
  // block is read; the pop after the loop pairs with it.
  reader.PushKeywordList(g_situationKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (!reader.Peek(eSDLToken::Keyword)) ScannerUnexpected(__LINE__);
    switch (reader.GetKeywordId()) {
      case kImmediate:
        situation->immediate = true;
        break;
      case kPriority:
        situation->priority = reader.GetInt();
        break;
      case kTimeout:
        // Fills the centre, then the spread, with as many numbers as are given. {Timeout 20 10}
        // leads to a cooldown of 10 to 30 s in the scanner, and {Timeout 20} to exactly 20 s.
        for (float& value : situation->timeout) {
          if (reader.Peek(eSDLToken::Number)) value = reader.GetFloat();
        }
        break;
      case kCondition:
        if (situation->condition) Error::Report(kScannerSource, __LINE__, "Condition already defined");
        situation->condition = std::make_unique<eCondition>();
        situation->condition->Parse(reader);
        break;
      default:
        ScannerUnexpected(__LINE__);
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
  if (!situation->condition) Error::Report(kScannerSource, __LINE__, "Condition must be defined");
  return situation;
}

// Destroys the situations with their conditions, so a list from FindTalkSituations must not be
// used past this call.
void ClearTalkSituations() { g_situations.clear(); }

void AddTalkSituation(const eTag& talker, std::unique_ptr<eTalkSituation> situation) {
  // Indexing the map creates the list for a talker seen for the first time. Ownership of the
  // situation moves into it.
  g_situations[talker.GetText()].push_back(std::move(situation));
}

void SortTalkSituations() {
  for (auto& [talker, list] : g_situations) {
    // The sort is stable, so situations of equal priority keep the order in which they were added.
    // Scanners say the first one that fits and keep cooldowns by position, so sorting again under
    // a started scanner would hand one situation's cooldown to another.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::unique_ptr<eTalkSituation>& a, const std::unique_ptr<eTalkSituation>& b) {
                       return a->priority > b->priority;
                     });
  }
}

void LoadTalkSituations() {
  ClearTalkSituations();
  SeedTalkRandom();
  const std::string root("/set/talk/");
  for (IO::Repository::eIterator it(eResourceName(root), ".set"); it.IsValid(); it.Next()) {
    const eResourceName& file = it.GetName();
    const std::string& path = file.str();
    // Passes over names that are not below the root, and makes sure there is something left after
    // it.
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0) continue;
    // What follows the root is the talker: a folder part of "/set/talk/german/" leaves "german/",
    // and the next line drops the slash.
    std::string folder = file.GetPart(eResourceName::PartFolder).substr(root.size());
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    const eTag talker(folder);
    g_situations[talker.GetText()];
    eSDLReader reader(file, "talk");
    std::unique_ptr<eTalkSituation> situation = ReadTalkSituation(reader, file.GetPart(eResourceName::PartBase));
    reader.Close();
    AddTalkSituation(talker, std::move(situation));
  }
  // Sorting waits until all files are in, because adding only appends.
  SortTalkSituations();
}

// The result points into the map. Adding another talker does not move it, since map nodes stay in
// place, but clearing the lists ends it. A talker with no list gives null, which the scanner
// treats as nothing to say.
const eTalkSituations* FindTalkSituations(const eTag& talker) {
  const auto found = g_situations.find(talker.GetText());
  return found == g_situations.end() ? nullptr : &found->second;
}

// --- Events --------------------------------------------------------------------------------------

void CheckTalkEventId(int32_t id) {
  if (id < 0 || id >= kTalkEvents) Error::Report(kScannerSource, __LINE__, "Unknown talk event id");
}

const char* GetTalkEventName(int32_t id) {
  CheckTalkEventId(id);
  return kTalkEventTable[id].name;
}

std::array<float, 2> GetTalkEventDelay(int32_t id) {
  CheckTalkEventId(id);
  // For the missed bullet, 10 and 5 make the scanner wait 5 to 15 s.
  return {kTalkEventTable[id].delay, kTalkEventTable[id].spread};
}

}  // namespace Actor
