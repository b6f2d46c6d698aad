/*
 * Answers condition terms from the current state of the mission: events, triggers, tasks,
 * variables, zones, a random draw, the difficulty and the side played. A registrar ties each kind
 * name to a factory here; DDA_Handle then binds the new term's fields to named properties, and
 * Check gives the answer. A term whose named object cannot be found answers false. Most checks
 * look their object up afresh, but three kinds carry state between calls: signal keeps the zone
 * found by Start, rand keeps its draw, and cmp_i keeps pointers to two integers. Start must
 * therefore run before a signal term can hold, and any change to the texts of cmp_i must be
 * followed by Forget.
 */
#include "mission/terms/state_terms.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.h"
#include "core/random.h"
#include "core/string_helpers.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/objects/events.h"
#include "mission/objects/mine_fields.h"
#include "mission/objects/tasks.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "mission/remapable_id_parameter.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/terms/var_reference.h"
#include "mission/text_builder.h"
#include "scene/files/scene_manager.h"
#include "scene/play/difficulty.h"
#include "scene/play_flag.h"

namespace Helper {

namespace {

// Callers pass a test for "differs from the default", so the write flag is set just for properties
// that carry information. If a field's default in the class changes, the test at its declaration
// must change with it.
DDA::eParamHints StateTermWrittenWhen(bool write) {
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  return hints;
}

void DeclareName(const char* property, eRemapableId& name) {
  const DDA::eParamHints hints = StateTermWrittenWhen(!name.IsEmpty());
  DDA::Parameter<eRemapableId>(property, &name, &hints);
}

// No length is passed along with the table, so the entry with the null name has to stay last. The
// empty name is a real entry: it stands for StateNone.
const DDA::eEnumEntry kStateTermTaskStates[] = {{"", eTerm_task::StateNone},
                                                {"completed", eTerm_task::StateCompleted},
                                                {"failed", eTerm_task::StateFailed},
                                                {"shown", eTerm_task::StateShown},
                                                {nullptr, 0}};
void ListStateTermTaskStates(DDA::eBrowseItems& list, intptr_t argument, int) {
  DDA::ListEnumeration({kStateTermTaskStates, nullptr}, argument, list);
}

// Read and listed by DDA_Handle and also searched by Describe, so a changed spelling alters the
// property's text and the description together.
const DDA::eEnumEntry kStateTermCmpOps[] = {
    {"==", eVar::CmpEqual},  {"!=", eVar::CmpNotEqual},     {"<<", eVar::CmpLess}, {"<<=", eVar::CmpLessEqual},
    {">", eVar::CmpGreater}, {">=", eVar::CmpGreaterEqual}, {nullptr, 0}};
void ListStateTermCmpOps(DDA::eBrowseItems& list, intptr_t argument, int) {
  DDA::ListEnumeration({kStateTermCmpOps, nullptr}, argument, list);
}

const DDA::eEnumEntry kStateTermMineTypes[] = {
    {"antitank", eTerm_mined::TypeAntitank}, {"antipersonnel", eTerm_mined::TypeAntipersonnel}, {nullptr, 0}};
void ListStateTermMineTypes(DDA::eBrowseItems& list, intptr_t argument, int) {
  DDA::ListEnumeration({kStateTermMineTypes, nullptr}, argument, list);
}

// `entries` and `list` must come from the same table, otherwise the names offered for editing
// differ from the names the property understands. The value is handled as a plain int32_t, which
// is why the terms store their enums in that type.
void DeclareEnum(const char* property, int32_t& value, const DDA::eEnumEntry* entries, DDA::eListCallback list,
                 bool write) {
  DDA::eParamHints hints = DDA::EnumHints(list, value);
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  DDA::HandleEnumeration(property, &typeid(int32_t), value, {entries, nullptr}, hints, false);
}

// The difficulty levels loaded for the game and the level, offered by name.
void ListDifficultyLevels(DDA::eBrowseItems& list, intptr_t, int) {
  std::vector<std::string> names;
  Scene::Difficulty::ListNames(names);
  for (const std::string& name : names) list.Add(name.c_str());
}

// -1 has a name of its own here, but DDA_Handle, Describe and Check of the side term all treat it
// as "no side chosen".
const DDA::eEnumEntry kStateTermSides[] = {{"-", -1}, {"soviet", 0}, {"germany", 1}, {"allies", 2}, {nullptr, 0}};
void ListStateTermSides(DDA::eBrowseItems& list, intptr_t argument, int) {
  DDA::ListEnumeration({kStateTermSides, nullptr}, argument, list);
}

std::unique_ptr<eTerm> MakeSignalTerm() { return std::make_unique<eTerm_signal>(); }
std::unique_ptr<eTerm> MakeSideTerm() { return std::make_unique<eTerm_side>(); }
// The kind text equals what the class returns from GetClassName; the two have to be kept in step.
// The registrars are namespace-scope objects, so their constructors run during static
// initialization and should not lean on objects of other source files.
const eTermKindRegistrar g_signalTermKind("signal", &MakeSignalTerm);
const eTermKindRegistrar g_sideTermKind("side", &MakeSideTerm);

std::unique_ptr<eTerm> MakeEventTerm() { return std::make_unique<eTerm_event>(); }
std::unique_ptr<eTerm> MakeTriggerTerm() { return std::make_unique<eTerm_trigger>(); }
std::unique_ptr<eTerm> MakeRandTerm() { return std::make_unique<eTerm_rand>(); }
std::unique_ptr<eTerm> MakeTaskTerm() { return std::make_unique<eTerm_task>(); }
std::unique_ptr<eTerm> MakeDifficultyTerm() { return std::make_unique<eTerm_difficulty>(); }
std::unique_ptr<eTerm> MakeCmpITerm() { return std::make_unique<eTerm_cmp_i>(); }
std::unique_ptr<eTerm> MakeMinedTerm() { return std::make_unique<eTerm_mined>(); }

const eTermKindRegistrar g_eventTermKind("event", &MakeEventTerm);
const eTermKindRegistrar g_triggerTermKind("trigger", &MakeTriggerTerm);
const eTermKindRegistrar g_randTermKind("rand", &MakeRandTerm);
const eTermKindRegistrar g_taskTermKind("task", &MakeTaskTerm);
const eTermKindRegistrar g_difficultyTermKind("difficulty", &MakeDifficultyTerm);
const eTermKindRegistrar g_cmpITermKind("cmp_i", &MakeCmpITerm);
const eTermKindRegistrar g_minedTermKind("mined", &MakeMinedTerm);

}  // namespace

// --- event -----------------------------------------------------------------------------------

void eTerm_event::DDA_Handle() {
  eTerm::DDA_Handle();
  DeclareName("id", id);
}

void eTerm_event::Describe(eTextBuilder& builder) { builder.Word(id.GetText()); }

void eTerm_event::Search(eSearch& search) {
  eTerm::Search(search);
  search.VisitEvent(id);
}

bool eTerm_event::Check(const eCommandContext&) {
  // A null pointer means the event is not declared, which counts the same as a state of 0.
  const Event::eState* state = Events().Find(id);
  return state && *state != 0;
}

// --- trigger ---------------------------------------------------------------------------------

void eTerm_trigger::DDA_Handle() {
  eTerm::DDA_Handle();
  DeclareName("name", name);
}

void eTerm_trigger::Describe(eTextBuilder& builder) {
  if (!name.IsEmpty()) builder.Word("\"" + name.GetText() + "\"");
}

void eTerm_trigger::Search(eSearch& search) {
  eTerm::Search(search);
  search.VisitTrigger(name);
}

bool eTerm_trigger::Check(const eCommandContext&) {
  // Looked up by tag at each check and not kept, so no pointer can outlive its trigger.
  const eTrigger* trigger = Triggers().Find(name.GetTag());
  return trigger && trigger->IsOn();
}

// --- rand ------------------------------------------------------------------------------------

void eTerm_rand::DDA_Handle() {
  eTerm::DDA_Handle();
  DDA::Parameter<float>("value", &value);
  // The draw is the mission's state, saved with a game (files written while
  // play runs): a game loaded and resumed answers as the game that went on.
  // A file block only, never a property to edit.
  switch (DDA::DeclareBlock("drawn", Scene::IsPlayRunning())) {
    // Pack and Unpack must agree on the layout, a single float. Every other operation leaves the
    // draw untouched.
    case DDA::eOperation::Pack:
      DDA::CurrentOperation()->Writer().Stream().WriteFloat(drawn);
      break;
    case DDA::eOperation::Unpack:
      drawn = DDA::CurrentOperation()->Reader().GetFloat();
      break;
    default:
      break;
  }
}

void eTerm_rand::Describe(eTextBuilder& builder) {
  // %g prints at most six significant digits, so the 64 bytes are ample: a value of 0.25 gives "<<
  // 0.25".
  char text[64];
  std::snprintf(text, sizeof(text), "<< %g", static_cast<double>(value));
  builder.Word(text);
}

// Start and Reset are where a new number is drawn; Check just reads it, so repeated checks agree
// until the next Start or Reset.
void eTerm_rand::Start() { drawn = Core::RandomUnit(); }
void eTerm_rand::Reset() { drawn = Core::RandomUnit(); }

// With a value of 0.25 about one draw in four holds. The default of 1 holds for every draw in [0,
// 1), and a value below 0 for none.
bool eTerm_rand::Check(const eCommandContext&) { return drawn <= value; }

// --- task ------------------------------------------------------------------------------------

void eTerm_task::DDA_Handle() {
  eTerm::DDA_Handle();
  DeclareName("name", name);
  DeclareEnum("state", state, kStateTermTaskStates, &ListStateTermTaskStates, state != StateCompleted);
}

void eTerm_task::Describe(eTextBuilder& builder) {
  if (!name.IsEmpty()) builder.Word("\"" + name.GetText() + "\"");
  // StateNone adds no mark, so such a term shows its name alone.
  if (state == StateCompleted) builder.Word("[C]");
  if (state == StateFailed) builder.Word("[F]");
  if (state == StateShown) builder.Word("[S]");
}

bool eTerm_task::Check(const eCommandContext&) {
  if (name.IsEmpty()) return false;
  // Found by name again at each check, so the index is used at once and never stored. A negative
  // index means there is no such task.
  const int index = Tasks().FindByName(name.GetText().c_str());
  if (index < 0) return false;
  const int32_t taskState = Tasks()[static_cast<size_t>(index)]->state;
  // The term's states and the task's are separate enums, so they are matched case by case and not
  // compared as numbers. "Shown" asks for the active state: a task that has since been completed
  // or failed no longer counts as shown.
  switch (state) {
    case StateCompleted:
      return taskState == eTask::StateCompleted;
    case StateFailed:
      return taskState == eTask::StateFailed;
    case StateShown:
      return taskState == eTask::StateActive;
    default:
      return false;
  }
}

// --- cmp_i -----------------------------------------------------------------------------------

void eTerm_cmp_i::DDA_Handle() {
  eTerm::DDA_Handle();
  DDA::eParamHints varHints = StateTermWrittenWhen(!var_.empty());
  varHints.SetListCallback(&eVars::ListVariables, 0);
  DDA::Parameter<std::string>("var", &var_, &varHints);
  // Written in every case, unlike the two texts around it, which are flagged when they are not
  // empty.
  DeclareEnum("op", op, kStateTermCmpOps, &ListStateTermCmpOps, true);
  DDA::eParamHints valueHints = StateTermWrittenWhen(!value_.empty());
  valueHints.SetListCallback(&eVars::ListVariables, 0);
  DDA::Parameter<std::string>("value", &value_, &valueHints);
  // A set or a read may have changed either text.
  Forget();
}

void eTerm_cmp_i::Describe(eTextBuilder& builder) {
  builder.Word(var_);
  const DDA::eEnumEntry* entry = DDA::FindEnumEntry(kStateTermCmpOps, op);
  // An operator value outside the table gives an empty word instead of a null name.
  builder.Word(entry ? entry->name : "");
  builder.Word(value_);
}

void eTerm_cmp_i::Search(eSearch& search) {
  eTerm::Search(search);
  // Visiting may change what the reference names, so the text is rebuilt from it afterwards. Both
  // sides get this, since either may name a variable.
  for (std::string* text : {&var_, &value_}) {
    eVarReference reference(*text);
    reference.Visit(search);
    *text = reference.GetText();
  }
  // The kept lookups belong to the old texts; without this the next check could go on comparing
  // the previous variables.
  Forget();
}

// Starts at the mission's variables so that the version test in Check always has an object to ask.
// The version itself starts as kNoPair, which sends the first check to CheckResolving.
eTerm_cmp_i::eTerm_cmp_i() : pairVars_(&Vars()) {}

bool eTerm_cmp_i::Check(const eCommandContext&) {
  // Both sides known integers (variables or constants): compare them as they
  // are now, as the full path would.
  if (pairVersion_ == pairVars_->GetNamesVersion()) return eVarInt::CompareValues(op, *left_, *right_);
  return CheckResolving();
}

bool eTerm_cmp_i::StartAndEvaluate(const eCommandContext& context) {
  // The start is the base's, empty; the rest is Evaluate's after the cache
  // is cleared, with Check's first answer.
  if (IsTested() && pairVersion_ == pairVars_->GetNamesVersion()) {
    // left_ and right_ are set together with pairVersion_, so equal versions also mean that
    // neither pointer is null. Remember takes the answer as Evaluate would have left it.
    return Remember(eVarInt::CompareValues(op, *left_, *right_));
  }
  return eTerm::StartAndEvaluate(context);
}

// Out of line, so that the test above saves no registers for it.
[[gnu::noinline]] bool eTerm_cmp_i::CheckResolving() {
  // The pair is marked unknown first, so that each early return below leaves the short path in
  // Check closed.
  pairVersion_ = kNoPair;
  int32_t left = 0;
  const eVar* resolved = resolvedVar_.ResolveOwned(var_);
  if (!resolved) return false;
  // Constants and functor values resolve into one shared result each:
  // the left value is kept before the right one is resolved.
  const bool integer = resolvedVar_.IsInteger();
  // For "3" compared with "7", reading the left value after the right side is resolved could find
  // 7 in the shared result and compare 7 with 7.
  if (integer) left = static_cast<const eVarInt*>(resolved)->GetValue();
  const eVar* right = resolvedValue_.ResolveOwned(value_);
  // The right side has to be an integer whatever the left one is. A left side of another type is
  // still allowed and is compared through its own Compare at the end.
  if (!right || !resolvedValue_.IsInteger()) return false;
  // Both found in the same variables and both integers that stay where
  // they are: the next checks read them directly.
  const int32_t* leftWord = resolvedVar_.IntegerWord();
  const int32_t* rightWord = resolvedValue_.IntegerWord();
  // One version stands for both pointers, so both lookups must come from the same variables at the
  // same version. Had the left been found at version 7 and the right at 8, nothing would be kept
  // and the next check would resolve both again.
  if (leftWord && rightWord && resolvedVar_.LookedUpIn() == resolvedValue_.LookedUpIn() &&
      resolvedVar_.LookedUpAt() == resolvedValue_.LookedUpAt()) {
    pairVars_ = resolvedVar_.LookedUpIn();
    pairVersion_ = resolvedVar_.LookedUpAt();
    left_ = leftWord;
    right_ = rightWord;
  }
  return integer ? eVarInt::CompareValues(op, left, static_cast<const eVarInt*>(right)->GetValue())
                 : resolved->Compare(op, right);
}

// --- mined -----------------------------------------------------------------------------------

void eTerm_mined::DDA_Handle() {
  eTerm::DDA_Handle();
  Selection::DeclarePlayer("player", player);
  // Flagged for writing when it is not the default, antitank.
  DeclareEnum("type", type, kStateTermMineTypes, &ListStateTermMineTypes, type != TypeAntitank);
  const DDA::eParamHints zoneHints = Selection::ZoneNameHints(!zone.IsEmpty());
  DDA::Parameter<eRemapableId>("zone", &zone, &zoneHints);
  DDA::NonEmptyStringParameter("infill", &infill);
}

void eTerm_mined::Search(eSearch& search) {
  eTerm::Search(search);
  search.VisitZone(zone);
}

bool eTerm_mined::Check(const eCommandContext&) {
  eZone* found = eZones::Instance().Find(zone);
  if (!found) return false;
  // Any type other than antipersonnel is measured as antitank.
  const int32_t kind =
      type == TypeAntipersonnel ? Mining::eLayingField::KindAntipersonnel : Mining::eLayingField::KindAntitank;
  // The laying field is a temporary measure of the zone, built anew for each check; the reference
  // adopts it and lets go of it on either return.
  tRef<Mining::eLayingField> field(new Mining::eLayingField(player, kind), kAdoptRef);
  field->Fill(found->GetArea(), zone.GetText());
  if (infill.empty()) return field->IsComplete();
  float wanted = 0.0f;
  Core::StringToFloat(wanted, infill.c_str());
  // The ratio is scaled to per cent and must be strictly greater: an infill of "50" fails at a
  // ratio of 0.5 and holds at 0.51.
  return field->GetLaidRatio() * 100.0f > wanted;
}

// --- signal ----------------------------------------------------------------------------------

const char* const eTerm_signal::kSignalNames[] = {"movement",  "shot",   "hit",   "injure",
                                                  "explosion", "mandie", "sound", "ally_info"};

// Kind k sits in bit k, so bit 0 is unused and names are taken at k - 1. A mask of 12 has bits 2
// and 3 and gives "shot hit"; bits above 8 yield no text.
std::string eTerm_signal::MaskText(uint32_t mask) {
  std::string text;
  for (uint32_t kind = 1; kind <= 8; ++kind) {
    if ((mask & (1u << kind)) == 0) continue;
    if (!text.empty()) text += ' ';
    text += kSignalNames[kind - 1];
  }
  return text;
}

uint32_t eTerm_signal::MaskOfText(const std::string& text) {
  uint32_t mask = 0;
  size_t start = 0;
  // The bound includes the size, so an empty text makes one pass with an empty word, which matches
  // no name. Doubled or trailing blanks likewise give empty words that add nothing. For "shot hit"
  // the words start at 0 and 5, the mask becomes 4 | 8 = 12, and the next start, 9, ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view word(text.data() + start, end - start);
    for (uint32_t kind = 1; kind <= 8; ++kind) {
      if (word == kSignalNames[kind - 1]) mask |= 1u << kind;
    }
    start = end + 1;
  }
  return mask;
}

void eTerm_signal::DDA_Handle() {
  eTerm::DDA_Handle();
  const DDA::eParamHints zoneHints = Selection::ZoneNameHints(!zone.IsEmpty());
  DDA::Parameter<eRemapableId>("zone", &zone, &zoneHints);
  std::string text = MaskText(signals);
  const std::string before = text;
  const DDA::eParamHints maskHints = StateTermWrittenWhen(signals != 0);
  DDA::Parameter<std::string>("signals", &text, &maskHints);
  // Parsed again only if the property changed the text. A plain write thus keeps the mask exactly
  // as it is, including bits that have no name.
  if (text != before) signals = MaskOfText(text);
  const DDA::eParamHints resetHints = StateTermWrittenWhen(!resetSignals);
  DDA::Parameter<bool>("reset_signals", &resetSignals, &resetHints);
}

void eTerm_signal::Describe(eTextBuilder& builder) {
  if (signals != 0) builder.Word("[" + MaskText(signals) + "]");
  if (!zone.IsEmpty()) builder.Word("Z:" + zone.GetText());
}

void eTerm_signal::Search(eSearch& search) {
  eTerm::Search(search);
  search.VisitZone(zone);
}

void eTerm_signal::Start() {
  found_ = eZones::Instance().Find(zone);
  // Added with "or", because several terms may listen to one zone and must not drop each other's
  // kinds. A zone that is not found leaves found_ null, and Check then answers false until another
  // Start finds it.
  if (found_) found_->listenMask |= signals;
}

// The kept pointer is only compared, never read, until the lookup has returned the same address. A
// zone that now resolves to another object needs a new Start before it counts.
bool eTerm_signal::Check(const eCommandContext&) {
  // The zone may have gone since the start: look it up again.
  if (!found_ || eZones::Instance().Find(zone) != found_) return false;
  const bool hit = (found_->receivedMask & signals) != 0;
  // Clears every kind, not just the ones asked for. If the term wants shot (4) and the zone has
  // received shot and hit (12), the mask drops to 0, and a term checked later on this zone no
  // longer sees the hit. Without a match the mask is left alone.
  if (hit && resetSignals) found_->receivedMask = 0;
  return hit;
}

// --- difficulty ------------------------------------------------------------------------------

void eTerm_difficulty::DDA_Handle() {
  eTerm::DDA_Handle();
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo);
  hints.SetListMode(DDA::eParamHints::ListText);
  hints.SetListCallback(&ListDifficultyLevels, 0);
  hints.SetFlag(DDA::eParamHints::FlagWrite, !level.IsEmpty());
  DDA::Parameter<eTag>("level", &level, &hints);
}

void eTerm_difficulty::Describe(eTextBuilder& builder) { builder.Word(level.GetText()); }

bool eTerm_difficulty::Check(const eCommandContext&) {
  const Scene::eManager* manager = Scene::GetManager();
  // Without a scene manager no level matches, not even the empty one.
  return manager && manager->GetDifficulty() == level;
}

// --- side ------------------------------------------------------------------------------------

void eTerm_side::DDA_Handle() {
  eTerm::DDA_Handle();
  DeclareEnum("side", side, kStateTermSides, &ListStateTermSides, side != -1);
}

void eTerm_side::Describe(eTextBuilder& builder) {
  if (side == -1) return;
  const DDA::eEnumEntry* entry = DDA::FindEnumEntry(kStateTermSides, side);
  builder.Word(entry ? entry->name : "");
}

bool eTerm_side::Check(const eCommandContext&) {
  const Scene::eManager* manager = Scene::GetManager();
  // The test against -1 comes first so that an unset term cannot match a manager whose side is
  // also -1.
  return side != -1 && manager && manager->GetSide() == side;
}

}  // namespace Helper
