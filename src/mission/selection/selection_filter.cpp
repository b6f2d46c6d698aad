/*
 * Decides whether a candidate entity passes a group's filter, and loads, saves and describes the
 * terms that make up that filter. A term is created from its block's keyword, fills its own fields
 * in DDA_Handle, and then answers Matches by asking the entity itself or one of the actor,
 * chassis, brain, inventory, component or cover services. Matching keeps no state between calls,
 * so each answer reflects the world at that moment. A new kind needs its keyword in the editor's
 * list, in Create and in its own GetName, spelled the same in all three.
 */
#include "mission/selection/selection_filter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/format.h"
#include "dda/handlers.h"
#include "dda/value_list.h"
#include "entity/game_entity/game_entity.h"
#include "io/resource_name.h"
#include "mission/objects/zones.h"
#include "mission/remapable_id_parameter.h"
#include "mission/selection/selection_engine.h"
#include "mission/selection/selection_properties.h"
#include "mission/squad_services.h"
#include "mission/text_builder.h"
#include "mission/unit_services.h"
#include "scene/actor_services.h"
#include "scene/players.h"

namespace Helper::Selection {

namespace {

// The keywords in the order the editor offers them.
const char* const kFilterTermKinds[] = {"zone",
                                        "mids",
                                        "tag",
                                        "player",
                                        "relation",
                                        "prop",
                                        "discovered",
                                        "state",
                                        "with_item",
                                        "broken_components",
                                        "destroyed_components",
                                        "movement_type",
                                        "entity_stuff",
                                        "cover",
                                        "team",
                                        "order"};

// Each value is one more than the relation the scene reports, which leaves 0 free for "no relation
// chosen". The null name ends the table, and NameOf relies on it.
const Core::eNamedEntry<int32_t> kRelationNames[] = {{"-", 0}, {"neutral", 1}, {"enemy", 2}, {"ally", 3}, {nullptr, 0}};

const Core::eNamedEntry<int32_t> kWithItemTypes[] = {{"-", eSF_WithItem::TypeNone},
                                                     {"using", eSF_WithItem::TypeUsing},
                                                     {"existance", eSF_WithItem::TypeExistance},
                                                     {"amount", eSF_WithItem::TypeAmount},
                                                     {nullptr, 0}};

const Core::eNamedEntry<int32_t> kMovementTypes[] = {{"normal", 0}, {"crawl", 1}, {"squat", 2},
                                                     {"swim", 3},   {"none", -1}, {nullptr, 0}};

// The position in this table is the bit number of eStateId, so both have to change together:
// "user_control" stands at 7 because UserControl is 7.
const char* const kStateNames[eSF_State::StateCount] = {
    "dead",         "operatable", "moveable", "chassis_work", "inhabited", "inactive", "linked",
    "user_control", "fallen",     "examined", "discovered",   "in_squad",  "commander"};

// Walks the table until the entry with a null name; a value that is not listed gives an empty
// text.
const char* NameOf(const Core::eNamedEntry<int32_t>* table, int32_t value) {
  for (; table->name; ++table) {
    if (table->value == value) return table->name;
  }
  return "";
}

std::string JoinMids(const eMids& mids) {
  std::string text;
  for (uint16_t id : mids) text += (text.empty() ? "" : " ") + std::to_string(id);
  return text;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    // The test looks at the text so far, not at the position, so empty leading parts add no
    // separator: "", "a", "b" with ";" give "a;b".
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

uint16_t MidOf(eActor* actor) { return Scene::ActorCalls().getId(actor); }

}  // namespace

// --- Base, list and filter ---------------------------------------------------------

bool eFilterTerm::Matches(eGameEntity*) const { return false; }
// Kinds that do not override this are passed over by a search, as eSF_Prop and eSF_Player are.
void eFilterTerm::VisitNames(eSearch&) {}

eFilterTerms::eFilterTerms() {
  SetCapabilities(CapExpanded | CapAdd | CapDelete);
  SetOptions(OptAddFromList | OptMove | OptBareNames);
}

eFilterTerm* eFilterTerms::Create(const char* keyword) {
  // A string_view must not be built from a null pointer, so a null keyword becomes an empty one,
  // matches no kind and ends in the null return. Otherwise the caller gets a new object; the lists
  // obtain theirs through CreateItem.
  const std::string_view kind(keyword ? keyword : "");
  if (kind == "zone") return new eSF_Zone();
  if (kind == "mids") return new eSF_Mids();
  if (kind == "tag") return new eSF_Tag();
  if (kind == "player") return new eSF_Player();
  if (kind == "relation") return new eSF_Relation();
  if (kind == "prop") return new eSF_Prop();
  if (kind == "discovered") return new eSF_Discovered();
  if (kind == "state") return new eSF_State();
  if (kind == "with_item") return new eSF_WithItem();
  if (kind == "broken_components") return new eSF_ComponentsBroken();
  if (kind == "destroyed_components") return new eSF_ComponentsDestroyed();
  if (kind == "movement_type") return new eSF_MovementType();
  if (kind == "entity_stuff") return new eSF_EntityStuff();
  if (kind == "cover") return new eSF_Cover();
  if (kind == "team") return new eSF_Team();
  if (kind == "order") return new eSF_Order();
  return nullptr;
}

void eFilterTerms::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  // The unchecked cast holds because CreateItem makes nothing but filter terms.
  name.Assign(static_cast<eFilterTerm*>(item)->GetName());
}

void eFilterTerms::ListNewItemNames(DDA::eBrowseItems& names) {
  for (const char* kind : kFilterTermKinds) names.Add(kind);
}

bool eFilter::Matches(eGameEntity* entity) const {
  // Exclusion wins over inclusion, and the first deciding term ends the test. With include "player
  // 1" and exclude "dead", a dead unit of player 1 fails before its player is looked at.
  for (const eFilterTerm* term : exclude) {
    if (term->Matches(entity)) return false;
  }
  for (const eFilterTerm* term : include) {
    if (!term->Matches(entity)) return false;
  }
  return true;
}

void eFilter::Describe(eTextBuilder& builder) const {
  for (const eFilterTerm* term : include) builder.Prefix("+").Word(term->Describe());
  for (const eFilterTerm* term : exclude) builder.Prefix("-").Word(term->Describe());
}

void eFilter::VisitNames(eSearch& search) {
  for (eFilterTerm* term : include) term->VisitNames(search);
  for (eFilterTerm* term : exclude) term->VisitNames(search);
}

void eFilter::DDA_Handle() {
  // EndGroup belongs only to a group that was opened, so it stays inside the condition.
  if (DDA::BeginGroup("include")) {
    include.DDA_Handle();
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("exclude")) {
    exclude.DDA_Handle();
    DDA::EndGroup();
  }
}

// --- Kinds ---------------------------------------------------------------------------

void eSF_Zone::DDA_Handle() {
  const DDA::eParamHints hints = ZoneNameHints(!zone.IsEmpty());
  DDA::Parameter<eRemapableId>("zone", &zone, &hints);
}

bool eSF_Zone::Matches(eGameEntity* entity) const {
  // The zone is looked up on each test rather than kept as a pointer, so the term holds nothing
  // that could outlive the zone.
  eZone* found = eZones::Instance().Find(zone);
  if (!found) return false;
  // An actor is handed to the zone as a whole; for anything else only its position is tested
  // against the zone's area.
  if (IsActorEntity(entity)) return found->Contains(entity);
  return found->GetArea().Contains(entity->GetPosition());
}

void eSF_Zone::VisitNames(eSearch& search) { search.VisitZone(zone); }

std::string eSF_Zone::Describe() const { return (eFormat("Z:%1%") << zone.GetText()).GetText(); }

void eSF_Mids::DDA_Handle() { DeclareMids("mids", mids); }

bool eSF_Mids::Matches(eGameEntity* entity) const {
  eActor* actor = ActorOf(entity);
  // Mission ids are compared for actors only, so with an empty list or an entity that is no actor
  // the term matches nothing.
  return actor && std::find(mids.begin(), mids.end(), MidOf(actor)) != mids.end();
}

void eSF_Mids::VisitNames(eSearch& search) { search.VisitMids(mids); }

std::string eSF_Mids::Describe() const { return JoinMids(mids); }

void eSF_Tag::DDA_Handle() {
  const DDA::eParamHints hints = TagNameHints(!tag.IsEmpty());
  DDA::Parameter<eTag>("tag", &tag, &hints);
}

bool eSF_Tag::Matches(eGameEntity* entity) const { return entity->GetTags().Contains(tag); }

void eSF_Tag::VisitNames(eSearch& search) { search.VisitTag(tag); }

std::string eSF_Tag::Describe() const { return (eFormat("\"%1%\"") << tag.GetText()).GetText(); }

void eSF_Player::DDA_Handle() { DeclarePlayer("player", player); }

bool eSF_Player::Matches(eGameEntity* entity) const {
  eActor* actor = ActorOf(entity);
  // 255 is the value of a term with no player chosen. Testing it first keeps such a term from
  // matching an actor whose own player is 255.
  return actor && player != 255 && Scene::ActorCalls().getPlayer(actor) == player;
}

std::string eSF_Player::Describe() const {
  return (eFormat("<c(%1%)>P%2%</c>") << PlayerColourName(player) << static_cast<int>(player)).GetText();
}

void eSF_Relation::DDA_Handle() {
  DeclareNamedValue("relation", relation, kRelationNames, relation != 0);
  DeclarePlayer("player", player);
}

bool eSF_Relation::Matches(eGameEntity* entity) const {
  eActor* actor = ActorOf(entity);
  if (!actor) return false;
  // The scene's result is shifted by one to fit the stored value: a result of 1 becomes 2 and
  // matches "enemy". With relation 0 no result of 0 or more can match.
  return Scene::GetPlayerActorRelation(Scene::ePlayerId(player), actor, false) + 1 == relation;
}

std::string eSF_Relation::Describe() const {
  switch (relation) {
    case 1:
      return "Neutral";
    case 2:
      return "Enemy";
    case 3:
      return "Ally";
    default:
      return std::string();
  }
}

void eSF_Prop::DDA_Handle() {
  const DDA::eParamHints hints = PropTagHints(!prop.IsEmpty());
  DDA::Parameter<eTag>("prop", &prop, &hints);
}

bool eSF_Prop::HasProp(const eGameEntity* entity, const eTag& prop) {
  const eGameEntity::eGeneric* generic = entity->GetGeneric();
  // An entity without generic data has no props and so fails, whatever the tag.
  return generic && generic->props.Contains(prop);
}

bool eSF_Prop::Matches(eGameEntity* entity) const { return HasProp(entity, prop); }

std::string eSF_Prop::Describe() const { return (eFormat("P:%1%") << prop.GetText()).GetText(); }

bool eSF_Discovered::Matches(eGameEntity* entity) const { return entity->HasFlag(eGameEntity::FlagDiscovered); }

void eSF_State::DDA_Handle() {
  // The bit set travels as text: it is turned into names, declared, and parsed back. Dead and
  // UserControl give "dead user_control", which parses to 1 + 128 = 129, so a write leaves the
  // states as they were.
  std::string names = Describe();
  const DDA::eParamHints hints = DDA::eParamHints(DDA::eParamHints::FlagWrite, states != 0);
  // A set and a read from a file both change the copy.
  DDA::Parameter<std::string>("state", &names, &hints);
  unsigned long read = 0;
  size_t start = 0;
  while (start < names.size()) {
    size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    const std::string word = names.substr(start, end - start);
    for (int bit = 0; bit < StateCount; ++bit) {
      // Case is ignored. Unknown words set no bit, and the empty words that doubled spaces produce
      // are skipped.
      if (!word.empty() && Core::NamesEqualNoCase(word.c_str(), kStateNames[bit])) read |= 1ul << bit;
    }
    start = end + 1;
  }
  // Replaces the whole set, so a state missing from the text is cleared.
  states = read;
}

bool eSF_State::Matches(eGameEntity* entity) const {
  // Without any state chosen the term accepts every entity. Otherwise all chosen states must hold
  // at once, each line below rejecting on one that does not.
  if (states == 0) return true;
  if (Has(Inhabited) && !IsInhabited(entity)) return false;
  if (Has(Inactive) && !entity->HasState(eEntity::StateHidden)) return false;
  if (Has(Linked) && !entity->IsLinked()) return false;
  if (Has(Fallen) && !entity->HasFlag(eGameEntity::FlagPillarFallen)) return false;
  if (Has(Examined) && !entity->HasFlag(eGameEntity::FlagExamined)) return false;
  if (Has(Discovered) && !entity->HasFlag(eGameEntity::FlagDiscovered)) return false;
  // The states that can only be asked of an actor. A new state tested below the actor lookup must
  // be added here too, or the early return would accept an entity without testing it.
  const unsigned long actorBits = (1ul << Dead) | (1ul << Operatable) | (1ul << Moveable) | (1ul << ChassisWork) |
                                  (1ul << UserControl) | (1ul << InSquad) | (1ul << Commander);
  if ((states & actorBits) == 0) return true;
  eActor* actor = ActorOf(entity);
  if (!actor) return false;
  if (Has(Dead) && !VitalityCalls().isDeadOrDying(entity)) return false;
  if (Has(Operatable) && !Scene::ActorCalls().isOperatable(actor)) return false;
  if (Has(Moveable) && !ChassisCalls().canDrive(entity)) return false;
  // The state means a working chassis, so this test rejects on a true answer, unlike its
  // neighbours.
  if (Has(ChassisWork) && ChassisCalls().isBroken(entity)) return false;
  if (Has(UserControl) && BrainCalls().getControlMode(entity) != 1) return false;
  if (Has(InSquad) && BrainCalls().getSquad(entity) == nullptr) return false;
  if (Has(Commander)) {
    Actor::eSquad* squad = BrainCalls().getSquad(entity);
    // The squad is checked first because an actor without one cannot command, and getCommander
    // needs a squad to ask about.
    if (!squad || BrainCalls().getCommander(squad) != actor) return false;
  }
  return true;
}

std::string eSF_State::Describe() const {
  std::string text;
  for (int bit = 0; bit < StateCount; ++bit) {
    if (states & (1ul << bit)) text += (text.empty() ? "" : " ") + std::string(kStateNames[bit]);
  }
  return text;
}

void eSF_WithItem::DDA_Handle() {
  // The type comes first because it decides which fields follow: a type just read from a file
  // already selects between "filled" and "min" below.
  DeclareNamedValue("type", type, kWithItemTypes, type != TypeNone);
  if (type == TypeNone) return;
  DeclareTagList("item", item);
  if (type == TypeExistance) {
    const DDA::eParamHints hints = DDA::eParamHints(DDA::eParamHints::FlagWrite, filled);
    DDA::Parameter<bool>("filled", &filled, &hints);
  }
  if (type == TypeAmount) {
    int value = min;
    DDA::Parameter<int>("min", &value);
    min = value;
  }
}

bool eSF_WithItem::Matches(eGameEntity* entity) const {
  const std::vector<eBoxItem> box = InventoryCalls().getBoxItems(entity);
  auto found =
      std::find_if(box.begin(), box.end(), [this](const eBoxItem& it) { return it.stuffTags.ContainsAll(item); });
  if (found == box.end()) return false;
  switch (type) {
    case TypeUsing:
      return found->mounted;
    case TypeExistance: {
      // Unless "filled" is asked for, having the item is enough. An item with nothing in it still
      // passes when something in the same box carries all the tags of its filling, such as spare
      // rounds for an empty gun.
      if (!filled || found->filling != 0) return true;
      const eTags& filling = found->fillingTags;
      return std::any_of(box.begin(), box.end(),
                         [&filling](const eBoxItem& it) { return it.stuffTags.ContainsAll(filling); });
    }
    case TypeAmount:
      // A negative amount counts as a single piece: -1 passes a minimum of 1 but fails a minimum
      // of 2.
      return (found->amount < 0 ? 1 : found->amount) >= min;
    default:
      return false;
  }
}

std::string eSF_WithItem::Describe() const {
  // An unset type is shown as nothing rather than as the table's "-", so the text then begins with
  // the colon.
  const char* name = type == TypeNone ? "" : NameOf(kWithItemTypes, type);
  return std::string(name) + ":" + item.ToString(' ');
}

void eSF_Components::DDA_Handle() { DeclareStrings("masks", masks); }

std::string eSF_Components::Describe() const { return Join(masks, ";"); }

bool eSF_Components::MatchesState(const eGameEntity* entity, int32_t worst) const {
  if (!IsActorEntity(entity)) return false;
  // Without masks the components are not looked at, so even an undamaged actor matches.
  if (masks.empty()) return true;
  for (const eComponentState& component : ComponentCalls().getComponents(entity)) {
    // For worst 1 only state 0 is skipped, so states 1 and 2 both count as broken; for worst 2
    // nothing but state 2 counts. One component that passes and fits one mask is enough.
    if (worst == 1 ? component.state == 0 : component.state != 2) continue;
    // Names and masks compare as they stand, case included: a resource name
    // would lower-case the name but not the mask.
    for (const std::string& mask : masks) {
      if (eResourceName::MatchMaskOf(component.name, mask)) return true;
    }
  }
  return false;
}

std::string eSF_ComponentsBroken::Describe() const { return "broken " + eSF_Components::Describe(); }

std::string eSF_ComponentsDestroyed::Describe() const { return "destroyed " + eSF_Components::Describe(); }

void eSF_MovementType::DDA_Handle() {
  // The editor offers "-" in place of "none".
  DeclareNamedValue("type", movementType, kMovementTypes, movementType != -1);
}

bool eSF_MovementType::Matches(eGameEntity* entity) const {
  // An unset type has to fail here, or it would match an actor whose chassis reports -1.
  if (movementType == -1 || !IsActorEntity(entity)) return false;
  return ChassisCalls().getMovementType(entity) == movementType;
}

std::string eSF_MovementType::Describe() const {
  return (eFormat("Mt:%1%") << NameOf(kMovementTypes, movementType)).GetText();
}

void eSF_EntityStuff::DDA_Handle() { DeclareTagList("id", stuff); }

bool eSF_EntityStuff::Matches(eGameEntity* entity) const {
  eTags tags;
  // The call fills the tags, so it has to come before they are compared; an entity that is no
  // ground item fails without a comparison.
  return InventoryCalls().getGroundItem(entity, tags) && tags.ContainsAll(stuff);
}

std::string eSF_EntityStuff::Describe() const { return stuff.ToString(' '); }

void eSF_Cover::DDA_Handle() {
  const DDA::eParamHints hints = CoverNameHints(!cover.IsEmpty());
  DDA::Parameter<eTag>("name", &cover, &hints);
}

bool eSF_Cover::Matches(eGameEntity* entity) const {
  if (!IsActorEntity(entity) || !CoverCalls().isInCover(entity)) return false;
  // An empty name accepts any cover, as long as the actor is in one; otherwise the names must be
  // equal.
  return cover.IsEmpty() || CoverCalls().getCoverName(entity) == cover;
}

void eSF_Team::DDA_Handle() {
  const DDA::eParamHints hints = DDA::eParamHints(DDA::eParamHints::FlagWrite, !team.empty());
  DDA::Parameter<std::string>("team", &team, &hints);
}

void eSF_Order::DDA_Handle() {
  const DDA::eParamHints hints = DDA::eParamHints(DDA::eParamHints::FlagWrite, !order.empty());
  DDA::Parameter<std::string>("", &order, &hints);
}

bool eSF_Order::Matches(eGameEntity* entity) const {
  // The actor test comes first, so the brain service is never asked about an entity that is no
  // actor.
  return IsActorEntity(entity) && BrainCalls().isRunningOrder(entity, order);
}

}  // namespace Helper::Selection
