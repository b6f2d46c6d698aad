/*
 * Keeps the set of chassis an actor can move by and decides which one drives it. Normally each
 * chassis is asked whether it applies to the terrain; a kind read from a description or saved game
 * is used once instead, and an actor leaving water may keep another choice for a while. These
 * choices go through SwitchTo, which installs the chassis and places the actor anew. The current
 * chassis is read from the actor, not stored here. Set-up runs on a refresh, or from Start if none
 * came before. The last function adds a manager when an actor needs a second kind.
 */
#include "chassis/chassis_manager.h"

#include "actor/actor.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_registry.h"
#include "core/error.h"
#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/game_entity/game_entity.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "scene/terrain/territory.h"

namespace Actor {

namespace {

eSDLKeyword* g_managerKeywords = nullptr;
const eSDLKeyword g_managerChassis(g_managerKeywords, "Chassis", eChassisManager::kManagerChassis);
const eSDLKeyword g_managerBlock(g_managerKeywords, "ChassisManager", eChassisManager::kManagerBlock);
const eSDLKeyword g_managerCurrent(g_managerKeywords, "Current", eChassisManager::kManagerCurrent);

// A function's static is built at the first call, so these tags don't depend on the order in which
// files initialise their globals.
const eTag& ManagerAirborneKind() {
  static const eTag kind("airborne");
  return kind;
}

const eTag& ManagerWheelKind() {
  static const eTag kind("wheel");
  return kind;
}

// The choices of the "current" property.
const char* const kManagerCurrentChoices[] = {"airborne", "wheel", nullptr};

// The ground under the actor, 0 without a heightmap.
float ManagerGroundHeight(const eActor& actor) {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetHeight(actor.GetPosition()) : 0.0f;
}

tRef<Entity::eExtender> MakeChassisManager() {
  tRef<Entity::eExtender> manager = Entity::MakeExtender<eChassisManager>();
  // The quant event is not among these: BeginExitFromWater asks for quants and Evaluate gives them
  // up again.
  for (const int32_t kind : {Entity::eExtender::EventLoadEnd, Entity::eExtender::EventRefresh,
                             Entity::eExtender::EventShutdown, Entity::eExtender::EventActor}) {
    manager->Subscribe(kind, true);
  }
  return manager;
}

const Entity::eExtenderRegistrar g_chassisManagerKind("chassis_manager", &MakeChassisManager);

// A new chassis of the kind moving the owner; a kind nobody registered is
// fatal (kind names come from the descriptions).
tRef<eChassis> MakeChassisOfKind(eActor* owner, const std::string& kind) {
  tRef<eChassis> chassis = CreateChassisByName(kind);
  if (!chassis) Error::Raise("eChassisManager", __LINE__, eFormat("Unknown chassis '%1%'") << kind);
  if (chassis->GetOwner() != owner) {
    chassis->SetOwner(owner);
    chassis->Activate();
  }
  return chassis;
}

}  // namespace

const eTag& eChassisManager::ExtenderName() {
  static const eTag name("chassis_manager");
  return name;
}

eChassisManager::~eChassisManager() {
  // The owner may be half destroyed already (its extender list goes with
  // the game entity's part): it is not touched. The actor's own handle
  // keeps its current chassis until the actor lets it go.
  set_.clear();
}

eActor* eChassisManager::GetActor() const { return Actor::FromEntity(GetOwner()); }

eChassis* eChassisManager::GetCurrent() const {
  const eActor* actor = GetActor();
  return actor ? eChassis::From(actor->GetChassis()) : nullptr;
}

// --- The extender ---------------------------------------------------------------------

void eChassisManager::OnAttach() {
  eActor* actor = GetActor();
  if (!actor) return;  // not an actor: the loaded event says so
  // The copies made by CopyFrom come without this owner, so it is set here, before Activate.
  for (const tRef<eChassis>& chassis : set_) {
    if (chassis->GetOwner() == actor) continue;
    chassis->SetOwner(actor);
    chassis->Activate();
  }
  // A provisional choice, the last of the set, until set-up picks one. A manager with an empty set
  // leaves the actor's chassis alone, which GetOrCreateChassis relies on when it adds a manager to
  // an actor that already has a chassis.
  if (!set_.empty()) actor->SetChassis(set_.back());
}

void eChassisManager::HandleEvent(const Entity::eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
      SetUp();
      break;
    case EventLoadEnd:
      if (!GetActor()) Error::Report("eChassisManager", __LINE__, "Use chassis_manager with eActor");
      break;
    case EventShutdown:
      for (const tRef<eChassis>& chassis : set_) chassis->RemoveCollisionTrackIfAny();
      break;
    case EventActor:
    case EventQuant:
      Evaluate();
      break;
    default:
      break;
  }
}

void eChassisManager::ApplySavedCurrent() {
  // Applied once: a later refresh chooses by the terrain again.
  const eTag kind = savedCurrent_;
  savedCurrent_ = eTag();
  eChassis* chassis = Find(kind);
  if (!chassis) {
    // A saved game of an older description: the terrain decides.
    Error::WarningFmt("eChassisManager", __LINE__, eFormat("Chassis manager: no chassis '%1%'") << kind.GetText());
    Evaluate();
    return;
  }
  // No parameters are copied, so the chosen chassis keeps the values it holds instead of taking
  // those of the chassis installed before.
  SwitchTo(chassis, false);
  const eChassis* current = GetCurrent();
  // Taken from what is installed now, so that the property handler and SwitchAirGround start from
  // the actual state and not from an earlier wish.
  airborneWanted_ = current && current->GetKindTag() == ManagerAirborneKind();
}

void eChassisManager::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) return;
  reader.PushKeywordList(g_managerKeywords);
  const int32_t keyword = reader.GetKeywordId();
  if (keyword != kManagerCurrent) {
    reader.PopKeywordList();
    Error::Report("eChassisManager", __LINE__, "unexpected token");
  }
  // Only remembered here; SetUp does the switch.
  savedCurrent_ = eTag(reader.GetString());
  reader.PopKeywordList();
}

bool eChassisManager::WantsCopy(uint32_t flags) const { return (flags & CopyFlag) != 0; }

tRef<eResource> eChassisManager::New() const { return tRef<eResource>(new eChassisManager(), kAdoptRef); }

eResource* eChassisManager::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eChassisManager*>(&source);
  if (!other || other == this) return this;
  set_.clear();
  // A deep copy: each clone is a new object, so the copy shares no chassis with its source. The
  // order stays the same, as SaveChassis pairs the two sets by index.
  for (const tRef<eChassis>& chassis : other->set_) {
    tRef<eChassis> clone = chassis->CreateNew();
    if (!clone) continue;  // a kind that makes no copies
    clone->CopyFrom(*chassis, flags);
    set_.push_back(std::move(clone));
  }
  savedCurrent_ = other->savedCurrent_;
  return this;
}

void eChassisManager::DDA_Handle() {
  if (HasAirborne()) {
    const eChassis* current = GetCurrent();
    const eTag before = current ? current->GetKindTag() : eTag();
    eTag value = before;
    DDA::eParamHints hints;
    hints.SetEditor(DDA::eParamHints::EditorCombo);
    hints.SetListMode(DDA::eParamHints::ListText);
    hints.SetStringTable(kManagerCurrentChoices);
    hints.SetFlag(DDA::eParamHints::FlagBound, true);
    hints.SetFlag(DDA::eParamHints::FlagFreeText, false);
    // An unpacked value reaches the field without the handler answering
    // true: a change is seen by comparing.
    const bool set = DDA::Parameter<eTag>("current", &value, &hints);
    if (set || !(value == before)) {
      const bool wanted = value == ManagerAirborneKind();
      if (wanted != airborneWanted_) {
        airborneWanted_ = wanted;
        SwitchAirGround();
      }
    }
  }
  for (const tRef<eChassis>& chassis : set_) {
    if (!DDA::BeginGroup(chassis->GetKindTag().GetText().c_str())) continue;
    chassis->HandleProperties();
    DDA::EndGroup();
  }
}

// --- The set ----------------------------------------------------------------------------

eChassis* eChassisManager::Find(const eTag& kind) const {
  for (const tRef<eChassis>& chassis : set_) {
    if (chassis->GetKindTag() == kind) return chassis.Get();
  }
  return nullptr;
}

eChassis* eChassisManager::GetOrCreate(const std::string& kind) {
  if (eChassis* found = Find(eTag(kind))) return found;
  tRef<eChassis> chassis = MakeChassisOfKind(GetActor(), kind);
  set_.push_back(chassis);
  return chassis.Get();
}

void eChassisManager::AdoptCurrent() {
  eChassis* current = GetCurrent();
  if (!current) return;
  // Searched first so that a chassis is not held twice, which would have it evaluated, saved and
  // set up twice.
  for (const tRef<eChassis>& chassis : set_) {
    if (chassis.Get() == current) return;
  }
  set_.emplace_back(current);
}

bool eChassisManager::HasAirborne() const { return Find(ManagerAirborneKind()) != nullptr; }

// --- Switching ------------------------------------------------------------------------

void eChassisManager::SwitchTo(eChassis* chassis, bool copy) {
  eActor* actor = GetActor();
  if (!chassis || !actor) return;
  eChassis* current = GetCurrent();
  if (chassis == current) return;
  bool held = false;
  // Only members may be installed, as the manager's references keep them alive for later switches.
  for (const tRef<eChassis>& member : set_) held = held || member.Get() == chassis;
  if (!held) return;
  // Parameters go over before the old chassis is deactivated. Without copying, the old one is not
  // deactivated here either.
  if (copy && current) {
    chassis->CopyParams(*current);
    current->Deactivate();
  }
  actor->SetChassis(tRef<eResource>(chassis));
  // A broken chassis is installed but doesn't place the actor or raise the events below.
  if (chassis->IsBroken()) return;
  // The new chassis puts the actor on the ground its own way.
  const Vec3 position = actor->GetPosition();
  actor->Constrain(actor->GetTransform(), &position, nullptr);
  actor->SendEvent(eEntity::EventRefresh);
  actor->SendEvent(eActor::EventSelectionChanged);
  actor->OnTransformChanged(3, 0);
}

void eChassisManager::Evaluate() {
  const eActor* actor = GetActor();
  if (!actor) return;
  eChassis* terrainChoice = nullptr;
  eChassis* exitChoice = nullptr;
  for (const tRef<eChassis>& chassis : set_) {
    // The first member that applies wins, so the order of the set is the priority.
    if (!terrainChoice && chassis->SwitchApplies(false)) terrainChoice = chassis.Get();
    if (exitWatch_ && !exitChoice && chassis->SwitchApplies(true)) exitChoice = chassis.Get();
  }
  // While the actor leaves water, the exit choice holds as long as it differs from the terrain's
  // and the ground hasn't sunk more than kExitDrop below the exit height. With an exit height of
  // 12, and if the drop were 5, ground at 7 still holds it and ground at 6 ends the watch. Without
  // an exit choice the terrain's is used, but the watch goes on.
  if (exitWatch_ && exitChoice != terrainChoice && ManagerGroundHeight(*actor) >= exitHeight_ - kExitDrop) {
    SwitchTo(exitChoice ? exitChoice : terrainChoice, true);
    return;
  }
  if (exitWatch_) {
    exitWatch_ = false;
    SetQuantable(false);
  }
  // Null when no member applies; SwitchTo then leaves the current chassis in place.
  SwitchTo(terrainChoice, true);
}

void eChassisManager::BeginExitFromWater() {
  exitWatch_ = true;
  exitHeight_ = kNoExitHeight;
  SetQuantable(true);
  // So low an exit height takes the exit choice at once.
  Evaluate();
  // The real height is set only after that first choice; from here on later evaluations measure
  // the drop from where the exit began.
  const eActor* actor = GetActor();
  exitHeight_ = actor ? ManagerGroundHeight(*actor) : 0.0f;
}

void eChassisManager::SetUp() {
  // Places are locked on every member, not just the chosen one, since a later switch can install a
  // different one.
  for (const tRef<eChassis>& chassis : set_) chassis->LockDriverPlaces();
  if (savedCurrent_.IsEmpty()) {
    Evaluate();
  } else {
    ApplySavedCurrent();
  }
  setUp_ = true;
}

void eChassisManager::Start() {
  if (!setUp_) SetUp();
}

void eChassisManager::SwitchAirGround() {
  // A missing kind gives null, and SwitchTo then changes nothing.
  SwitchTo(Find(airborneWanted_ ? ManagerAirborneKind() : ManagerWheelKind()), true);
}

// --- Saving -------------------------------------------------------------------------------

const eTag& eChassisManager::CurrentKind() const {
  // A kind that was read but not yet applied comes first, so saving before set-up doesn't lose it.
  if (!savedCurrent_.IsEmpty()) return savedCurrent_;
  const eChassis* current = GetCurrent();
  return current ? current->GetKindTag() : eTag::Empty();
}

void eChassisManager::SaveChassis(eSDLWriter& writer, const eChassisManager* reference) const {
  writer.PushKeywordList(g_managerKeywords);
  for (size_t i = 0; i < set_.size(); ++i) {
    const eChassis& chassis = *set_[i];
    // Against a chassis of another kind a field could be left out that the
    // reader would then miss: such a chassis is written against a default
    // object of its own class.
    const eChassis* base = reference && i < reference->set_.size() ? reference->set_[i].Get() : nullptr;
    tRef<eChassis> fresh;
    if (!base || !(base->GetKindTag() == chassis.GetKindTag())) {
      fresh = chassis.CreateNew();
      base = fresh.Get();
    }
    writer.OpenBlock(kManagerChassis).WriteString(chassis.GetKindTag().GetText());
    chassis.Write(writer, *base);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  const eTag& current = CurrentKind();
  const eTag& described = reference ? reference->savedCurrent_ : eTag::Empty();
  // Written when it differs from the description's choice, or from none: with a description saying
  // "wheel", a current "wheel" adds nothing and "airborne" is written.
  if (HasAirborne() && !(current == described)) {
    writer.OpenBlock(kManagerBlock);
    writer.OpenBlock(kManagerCurrent).WriteString(current.GetText());
    writer << eSDLWriter::EndBlock << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

// --- The actor's side ---------------------------------------------------------------------

eChassisManager* GetChassisManager(const eEntity* entity) {
  const auto* game = dynamic_cast<const eGameEntity*>(entity);
  if (!game) return nullptr;
  return dynamic_cast<eChassisManager*>(game->FindExtender(eChassisManager::ExtenderName()));
}

tRef<eChassis> GetOrCreateChassis(eActor& actor, const std::string& kind) {
  eChassis* current = eChassis::From(actor.GetChassis());
  if (current && current->GetKindTag() == eTag(kind)) return tRef<eChassis>(current);
  eChassisManager* manager = GetChassisManager(&actor);
  // A single chassis needs no manager: with no current one, or one without an owner, the new
  // chassis takes its place directly.
  if (!manager && (!current || !current->GetOwner())) {
    tRef<eChassis> chassis = MakeChassisOfKind(&actor, kind);
    actor.SetChassis(chassis);
    return chassis;
  }
  if (!manager) {
    (void)actor.GetOrCreateExtender(eChassisManager::ExtenderName());
    manager = GetChassisManager(&actor);
    if (!manager) Error::Report("eChassisManager", __LINE__, "Can't create chassis manager");
    // Brings the chassis in use into the new set, so it survives the SetChassis below and can be
    // switched back to.
    manager->AdoptCurrent();
  }
  tRef<eChassis> chassis(manager->GetOrCreate(kind));
  // Installed straight on the actor, without the copying, placing and events of SwitchTo.
  actor.SetChassis(chassis);
  return chassis;
}

}  // namespace Actor
