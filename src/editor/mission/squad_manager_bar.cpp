/*
 * Lists the named squads in one tree and the chosen squad's properties and members in a second,
 * and passes edits on to the actor services. The rows are views that hold squad and actor
 * pointers; the squads themselves stay with the services. Choosing a squad refills the units view,
 * and activating one selects its units and centres the camera. Changes to the squad list come back
 * as events that lead to Refresh, which uses the squads view's busy counter and its created and
 * deleted flags to tell the bar's own edits from outside ones.
 */
#include "editor/mission/squad_manager_bar.h"

#include <algorithm>
#include <sstream>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "core/tag.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/value_list.h"
#include "editor/history.h"
#include "editor/selection.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "mission/mine_services.h"
#include "render/camera.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"

namespace SceneEditor {

namespace {

Services::eActorServices& Squads() { return Services::Actors(); }

// Null passes through, so callers can hand in an actor without testing it first.
eEntity* EntityOf(eActor* actor) { return actor ? Scene::ActorCalls().toEntity(actor) : nullptr; }

// The squads are stored with the mission; no operation records their edits.
void SquadsChanged() { History::MarkChangedOutside(History::kKindMission); }

// The entities selected in the entity manager mode (none while that mode is
// not registered).
std::vector<eEntity*> EntityManagerSelection() {
  std::vector<eEntity*> out;
  static const eTag entityManager("entity_manager");
  if (!eSceneControl::IsRegistered(entityManager)) return out;
  if (eSceneControl* mode = eSceneControl::Get(entityManager)) {
    eSelectionAbstract& selection = mode->GetSelection();
    for (int i = 0; i < selection.GetCount(); ++i) {
      if (eEntity* entity = selection.GetEntity(i)) out.push_back(entity);
    }
  }
  return out;
}

// Actors without an entity are dropped, so the result can be shorter than the input.
std::vector<eEntity*> EntitiesOf(const std::vector<eActor*>& actors) {
  std::vector<eEntity*> entities;
  for (eActor* actor : actors) {
    if (eEntity* entity = EntityOf(actor)) entities.push_back(entity);
  }
  return entities;
}

// Ids are parted by single spaces, the form eUnits::CreateItem splits again: units 12 and 15 give
// "12 15".
std::string JoinedIds(const std::vector<eActor*>& actors) {
  std::string text;
  for (const eActor* actor : actors) {
    if (!text.empty()) text += ' ';
    text += std::to_string(UnitId(actor));
  }
  return text;
}

// The browser "add_actors_to_squad": an input box over the unit ids of the
// active unit's squad when that unit commands one, else of the entity
// manager's selection.
class eAddActorsBox : public eInputBox {
 public:
  void Create() override {
    eInputBox::Create();
    SetTitle("Add actors to squad");
    std::vector<eActor*> actors;
    eEntity* unit = Helper::GameControlSelectionCalls().getActiveUnit();
    eActor* active = unit ? Scene::ActorCalls().fromEntity(unit) : nullptr;
    Actor::eSquad* squad = active ? Squads().squadOf(active) : nullptr;
    // Being a member is not enough: an active unit that does not command its squad falls through
    // to the entity manager's selection.
    if (squad && Squads().commander(squad) == active) {
      actors = Squads().squadMembers(squad);
    } else {
      for (eEntity* entity : EntityManagerSelection()) {
        if (eActor* actor = Scene::ActorCalls().fromEntity(entity)) actors.push_back(actor);
      }
    }
    const int32_t labelWidth = GUI::CreateStaticText(this, "Mids: ", {30, 50})->GetSize().x;
    eInputLine* line = GUI::CreateInputLine(this, 200, {30 + labelWidth + 10, 50});
    line->SetName("name");
    line->SetText(JoinedIds(actors));
    eInputLine::CreateFrame(line, 4);
    // The width repeats the left margin of 30 on the right: a label of 40 and a line of 200 give
    // 30 + 40 + 10 + 200 + 30 = 310.
    SetSize(30 + labelWidth + 10 + line->GetSize().x + 30, 120);
    AddButtons(eDialogBox::kButtonOk | eDialogBox::kButtonCancel);
    GUI::SetKeyboardFocus(line);
  }
};

const GUI::eDialogRegistrar g_addActorsBox(eUnits::kAddBrowser, []() -> eDialog* {
  auto* box = new eAddActorsBox();
  box->SetName(eUnits::kAddBrowser);
  return box;
});

// The bar starts hidden and disabled, so creating it does not yet put it on screen.
const GUI::eDialogRegistrar g_squadManagerBar("se_squad_manager", []() -> eDialog* {
  auto* bar = new eSquadManagerBar();
  bar->SetName("se_squad_manager");
  bar->SetVisible(false);
  bar->SetEnabled(false);
  return bar;
});

// The commander's list: the empty entry, then the members' unit ids.
void ListCommanders(DDA::eBrowseItems& list, intptr_t argument, int) {
  list.Add("");
  // The argument is the units view that eUnits::DDA_Handle passed as its own address, so that view
  // must outlive the hints.
  const auto* units = reinterpret_cast<const eUnits*>(argument);
  for (const eUnitRow* row : *units) list.Add(std::to_string(UnitId(row->actor)).c_str());
}

}  // namespace

// No actor gives 0, the same type as a real id, so a caller that must tell them apart has to test
// the pointer.
uint16_t UnitId(const eActor* actor) { return actor ? Scene::ActorCalls().getId(actor) : uint16_t{0}; }

// A personal name is used as it stands; the fallback is the entity's name in lower case. Unit 12
// with no personal name and an entity "Truck" reads "12 (truck)".
std::string UnitText(const eActor* actor) {
  std::string name = Services::Humans().personalName(actor);
  if (name.empty()) {
    std::string entityName = Entity::GetName(EntityOf(const_cast<eActor*>(actor)));
    name = Core::ToLower(entityName);
  }
  return (eFormat("%1% (%2%)") << static_cast<int32_t>(UnitId(actor)) << name).GetText();
}

// --- The squads view ---------------------------------------------------------------------

namespace {

// A counter instead of a flag lets scopes nest: the view is free again when the outermost one
// ends. It holds a reference, so the view must outlive the scope.
struct eBusyScope {
  explicit eBusyScope(uint8_t& busy) : busy_(busy) { ++busy_; }
  ~eBusyScope() { --busy_; }
  eBusyScope(const eBusyScope&) = delete;
  eBusyScope& operator=(const eBusyScope&) = delete;
  uint8_t& busy_;
};

}  // namespace

// Names are stored in lower case, which ChosenSquad relies on when it lowers the tree path before
// searching. When the services refuse the squad, nothing is marked or flagged and the caller gets
// null.
DDA::eServer* eSquads::CreateItem(const char* name) {
  std::string lower(name ? name : "");
  Core::ToLower(lower);
  const eBusyScope busy(busy_);
  Actor::eSquad* squad = Squads().createSquad(lower);
  if (!squad) return nullptr;
  SquadsChanged();
  // Tells the next idle Refresh that the new row is already in the list, so it fills the squad
  // instead of rebuilding the tree.
  created = 1;
  return new eSquadRow(squad, lower);
}

void eSquads::DeleteItem(DDA::eServer* item) {
  auto* row = static_cast<eSquadRow*>(item);
  {
    // The block ends the busy state before the row is deleted. A refresh arriving during the
    // dissolve would otherwise rebuild the list and free this row while it is still in use.
    const eBusyScope busy(busy_);
    Squads().dissolveSquad(row->squad);
  }
  SquadsChanged();
  deleted = 1;
  delete row;
}

bool eSquads::SetItemName(DDA::eServer* item, const char* name) {
  auto* row = static_cast<eSquadRow*>(item);
  std::string lower(name ? name : "");
  Core::ToLower(lower);
  const eBusyScope busy(busy_);
  // The old name must be compared before the rename; the mission is marked changed only when the
  // lower-case names differ.
  if (Squads().squadName(row->squad) != lower) SquadsChanged();
  Squads().renameSquad(row->squad, lower);
  row->SetName(lower.c_str());
  return true;
}

// Frees the rows, not the squads they point to. The list is cleared right after, since its
// pointers are then dangling.
void eSquads::Release() {
  for (eSquadRow* row : *this) delete row;
  ClearItems();
}

void eSquads::Fill() {
  Release();
  for (Actor::eSquad* squad : Squads().squads()) {
    std::string name = Squads().squadName(squad);
    // Unnamed squads are the automatic ones (see TakeMembers) and get no row.
    if (!squad || name.empty()) continue;
    AppendItem(new eSquadRow(squad, std::move(name)));
  }
}

// --- The units view ----------------------------------------------------------------------

eUnits::eUnits() { SetCapabilities(CapAdd | CapDelete); }

void eUnits::Release() {
  for (eUnitRow* row : *this) delete row;
  ClearItems();
}

// A null squad leaves the view empty, and the other methods then take squad_ as "nothing chosen".
void eUnits::Fill(Actor::eSquad* squad) {
  Release();
  squad_ = squad;
  if (!squad) return;
  for (eActor* actor : Squads().squadMembers(squad)) {
    if (actor) AppendItem(new eUnitRow(actor));
  }
}

bool eUnits::Holds(const eActor* actor) const {
  return std::any_of(begin(), end(), [&](const eUnitRow* row) { return row->actor == actor; });
}

// Answers the commander choice, then the member rows, then the squad's own properties. Without a
// squad only the empty member list remains.
void eUnits::DDA_Handle() {
  if (squad_ && DDA::BeginGroup("actors")) {
    std::string commander = ReadCommander();
    DDA::eParamHints hints;
    hints.SetEditor(DDA::eParamHints::EditorCombo);
    hints.SetListMode(DDA::eParamHints::ListText);
    hints.SetListCallback(&ListCommanders, reinterpret_cast<intptr_t>(this));
    // The commander is edited as text, the unit id; WriteCommander runs only when the property
    // reports an edit.
    if (DDA::Parameter<std::string>("commander", &commander, &hints)) WriteCommander(commander);
    DDA::EndGroup();
  }
  eGenericVector::DDA_Handle();
  if (squad_) {
    if (DDA::eServer* own = Squads().squadProperties(squad_)) own->DDA_Handle();
  }
}

void eUnits::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  name.Assign(UnitText(static_cast<eUnitRow*>(item)->actor).c_str());
}

// The member leaves the squad first, then its entity is sent the event, and the row is freed last
// because both steps read its actor.
void eUnits::DeleteItem(DDA::eServer* item) {
  auto* row = static_cast<eUnitRow*>(item);
  if (squad_) {
    Squads().removeMember(squad_, row->actor);
    SquadsChanged();
  }
  if (eEntity* entity = EntityOf(row->actor)) entity->SendEvent(20);
  delete row;
}

// Takes a list of unit ids and adds each one found to the squad. It can return a single row, so
// the earlier new rows are appended here: "12 12 15" skips the second 12, appends the row of 12
// and returns that of 15. Null means nothing was added.
DDA::eServer* eUnits::CreateItem(const char* name) {
  if (!squad_ || !name) return nullptr;
  std::istringstream ids(name);
  std::string word;
  eUnitRow* last = nullptr;
  while (ids >> word) {
    char* end = nullptr;
    const long id = std::strtol(word.c_str(), &end, 10);
    // The whole word must be a number, so "12a" is refused. The range is tested before the cast,
    // which would otherwise turn 65537 into unit 1.
    eActor* actor = (end && *end == '\0' && id >= 0 && id <= 0xFFFF) ? Scene::FindActor(static_cast<uint16_t>(id))
                                                                      : nullptr;
    if (!actor) {
      ERROR_WARNING_FMT(eFormat("Add actor to squad failed: %1% not found") << word);
      continue;
    }
    // Holds knows the listed rows only; the newest row is not in the list yet, so it is compared
    // separately.
    if (Holds(actor) || (last && last->actor == actor)) continue;
    Squads().addMember(squad_, actor);
    SquadsChanged();
    // The previous new row joins the list now; the last one the caller
    // appends.
    if (last) AppendItem(last);
    last = new eUnitRow(actor);
  }
  return last;
}

// An empty string stands for no commander and matches the empty entry of ListCommanders.
std::string eUnits::ReadCommander() const {
  eActor* commander = squad_ ? Squads().commander(squad_) : nullptr;
  return commander ? std::to_string(UnitId(commander)) : std::string();
}

// Sets the commander from a unit id and moves the game selection along: the commander alone, or
// all members when there is none. Empty text, a non-number or the id of a unit outside the squad
// clears the commander.
void eUnits::WriteCommander(const std::string& text) {
  if (!squad_) return;
  eActor* chosen = nullptr;
  char* end = nullptr;
  const long id = std::strtol(text.c_str(), &end, 10);
  if (!text.empty() && end && *end == '\0') {
    for (const eUnitRow* row : *this) {
      if (UnitId(row->actor) == id) chosen = row->actor;
    }
  }
  // Compared before the commander is set, so choosing the same one again does not mark the mission
  // changed.
  if (Squads().commander(squad_) != chosen) SquadsChanged();
  Squads().setCommander(squad_, chosen);
  std::vector<eActor*> selected;
  if (chosen) {
    selected.push_back(chosen);
  } else {
    for (const eUnitRow* row : *this) selected.push_back(row->actor);
  }
  Services::GameControl().setSelection(EntitiesOf(selected));
}

// --- The bar -----------------------------------------------------------------------------

eSquadManagerBar::eSquadManagerBar() : eSceneControlBar<eSceneControl>(kModeName) {}

// The trees are children and go first; the views then forget their rows.
eSquadManagerBar::~eSquadManagerBar() = default;

// Stacks the squad tree, the caption and the unit tree, each placed from the measured bottom of
// the one above. A bar narrower than 200 pixels still gets trees of 200.
void eSquadManagerBar::Create() {
  eSceneControlBar<eSceneControl>::Create();
  const int32_t width = std::max(GetSize().x, 200);
  eStaticText* title = GUI::CreateStaticText(this, "Squads:", tPoint2<int>(0, 0));
  squadTree_ = new GUI::eDDAEditor();
  // The squad tree drops its value column, as the rows serve as names to choose from; the unit
  // tree below keeps its values.
  squadTree_->GetDesc().abilities = static_cast<uint8_t>(
      (squadTree_->GetDesc().abilities & ~GUI::eDDAEditor::eDesc::kValueColumn) |
      GUI::eDDAEditor::eDesc::kItemCommands);
  squadTree_->Create();
  squadTree_->SetParent(this);
  squadTree_->SetName("squad_tree");
  squadTree_->SetLocation(tPoint2<int>(0, title->GetSize().y + 1));
  squadTree_->Resize(width, 250);
  if (eTreeView* rows = squadTree_->GetTree()) {
    rows->MapNotify(this, 3, kCommandChoose);
    rows->MapNotify(this, 5, kCommandActivate);
  }
  const int32_t captionTop = squadTree_->GetLocation().y + squadTree_->GetSize().y + 15;
  caption_ = GUI::CreateStaticText(this, "Properties", tPoint2<int>(0, captionTop));
  caption_->SetName("caption");
  unitTree_ = new GUI::eDDAEditor();
  unitTree_->GetDesc().nameWidth = 140;
  unitTree_->GetDesc().abilities |= GUI::eDDAEditor::eDesc::kItemCommands;
  unitTree_->Create();
  unitTree_->SetParent(this);
  unitTree_->SetName("unit_tree");
  unitTree_->SetLocation(tPoint2<int>(0, captionTop + caption_->GetSize().y + 1));
  unitTree_->Resize(width, 250);
  // The squad's own properties and its members.
  unitTree_->MapNotify(this, 4, kCommandUnitsEdited);
  MapEvent(kEventSceneInitialised, kCommandRefresh);
  MapEvent(kEventSquadsChanged, kCommandRefresh);
  eEvent initialised;
  initialised.id = kEventSceneInitialised;
  // Handling the event by hand fills the squad tree at once. It must follow the mapping above,
  // which turns the event into the refresh command, and the creation of the tree.
  HandleEvent(initialised);
}

void eSquadManagerBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandChoose:
      Choose();
      break;
    case kCommandActivate:
      Activate();
      break;
    case kCommandRefresh:
      Refresh();
      break;
    case kCommandUnitsEdited:
      // The unit tree's edits include the squad's own properties, which the view passes straight
      // to their server without marking the mission itself.
      SquadsChanged();
      break;
    default:
      eSceneControlBar<eSceneControl>::OnNotify(info);
      break;
  }
}

// Brings the squad tree up to date after a squad event. After a creation or deletion made in the
// tree, the list already matches, so one flag is used up and the rows are kept; otherwise they are
// rebuilt.
void eSquadManagerBar::Refresh() {
  // While the view is inside a service call its rows must stay, so the refresh is posted again for
  // later.
  if (squads_.IsBusy()) {
    eEvent again;
    again.id = kEventSquadsChanged;
    PostEvent(again);
    return;
  }
  if (squads_.created) {
    squads_.created = 0;
    if (!squads_.empty()) TakeMembers(*squads_.back());
    return;
  }
  if (squads_.deleted) {
    squads_.deleted = 0;
    return;
  }
  // Fill frees the old rows, so the server is set again to make the tree read the new ones.
  squads_.Fill();
  if (squadTree_) squadTree_->SetServer(&squads_);
}

// Gives a newly created squad its first members: those of the active unit's automatic squad, or
// the entity manager's selection when the active unit has no squad or there is no active unit. A
// squad that already has members is left alone.
void eSquadManagerBar::TakeMembers(eSquadRow& row) {
  Services::eActorServices& squads = Squads();
  if (!squads.squadMembers(row.squad).empty()) return;
  eEntity* unit = Helper::GameControlSelectionCalls().getActiveUnit();
  eActor* active = unit ? Scene::ActorCalls().fromEntity(unit) : nullptr;
  if (Actor::eSquad* automatic = active ? squads.squadOf(active) : nullptr) {
    // Units of another named squad are not taken over; the new squad then stays empty.
    if (!squads.squadName(automatic).empty()) return;
    SquadsChanged();
    // An automatic squad becomes the named one.
    for (eActor* member : squads.squadMembers(automatic)) squads.addMember(row.squad, member);
    if (eActor* commander = squads.commander(automatic)) squads.setCommander(row.squad, commander);
    squads.deleteEmptyUnnamedSquads();
  } else {
    for (eEntity* entity : EntityManagerSelection()) {
      if (eActor* actor = Scene::ActorCalls().fromEntity(entity)) {
        squads.addMember(row.squad, actor);
        SquadsChanged();
      }
    }
  }
  // Fills the unit tree again, so it shows the members just added.
  Choose();
}

// Rebuilds the squad's name from the tree path, since a name with slashes is spread over nested
// rows: the parts "north" and "Scouts" give "north/scouts". No row or an empty name gives null.
Actor::eSquad* eSquadManagerBar::ChosenSquad() const {
  eTreeView* rows = squadTree_ ? squadTree_->GetTree() : nullptr;
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  if (!row) return nullptr;
  std::string name;
  for (size_t i = 0; i < row->path.Size(); ++i) {
    if (i > 0) name += '/';
    name += row->path[i].Name();
  }
  Core::ToLower(name);
  return name.empty() ? nullptr : Squads().findSquad(eTag(name.c_str()).GetText());
}

// Also runs with no squad chosen: the units view is then emptied and the caption falls back to its
// plain text.
void eSquadManagerBar::Choose() {
  Actor::eSquad* squad = ChosenSquad();
  units_.Fill(squad);
  if (unitTree_) unitTree_->SetServer(&units_);
  if (!caption_) return;
  caption_->SetText(squad ? (eFormat("Properties of squad \"%1%\"") << Squads().squadName(squad)).GetText()
                          : std::string("Properties"));
}

void eSquadManagerBar::Activate() {
  Actor::eSquad* squad = ChosenSquad();
  const std::vector<eActor*> members = squad ? Squads().squadMembers(squad) : std::vector<eActor*>();
  std::vector<eEntity*> selected;
  // With no squad or no members the game selection is cleared and the camera stays where it is.
  if (members.empty()) {
    Services::GameControl().setSelection(selected);
    return;
  }
  if (eActor* commander = Squads().commander(squad)) {
    selected = EntitiesOf({commander});
  } else {
    selected = EntitiesOf(members);
  }
  Services::GameControl().setSelection(selected);
  // Every member counts toward the centre, also when only the commander is
  // selected.
  Vec3 sum(0, 0, 0);
  int count = 0;
  for (eActor* member : members) {
    if (const eEntity* entity = EntityOf(member)) {
      const Vec3& position = entity->GetPosition();
      sum = Vec3(sum.x + position.x, sum.y + position.y, sum.z + position.z);
      ++count;
    }
  }
  // Members without an entity are not counted; if none has one, this avoids a division by zero.
  if (count == 0) return;
  eCamera& camera = eCamera::Perspective();
  // The average is used for x and y, while z keeps the camera target's height: members at (0, 0)
  // and (10, 20) give (5, 10).
  const Vec3 target(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count), camera.GetTarget().z);
  camera.SetPosition(target);
  camera.Update("squad manager: centred on a squad");
}

}  // namespace SceneEditor
