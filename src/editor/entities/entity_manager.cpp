/*
 * Turns keys and mouse moves into changes of the selected entities, with most gestures run as a
 * sub-state that SetState enters and leaves. OnInputDown starts a gesture, OnMouseMove or Nudge
 * applies it, and OnInputUp ends it; lastMouse_, referenceHeading_, tumbleStart_ and saved_ carry
 * the starting values between them. Undo operations are recorded before a change, except for
 * spawned and pasted entities, which are recorded once they exist. Choose puts a type on hold with
 * a preview, and a left click then spawns it instead of picking.
 */
#include "editor/entities/entity_manager.h"

#include <cctype>
#include <cmath>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "editor/control/pick_point.h"
#include "editor/control/scene_view.h"
#include "editor/entities/entity_text.h"
#include "editor/entity_operations.h"
#include "editor/history.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/extenders/railway.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_extender.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "gui/clipboard.h"
#include "gui/cursors.h"
#include "gui/device_state.h"
#include "gui/input_root.h"
#include "io/key_tree.h"
#include "math/mat34.h"
#include "math/rotation.h"
#include "math/rotation_scale.h"
#include "render/camera.h"
#include "scene/actor_services.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/terrain/territory.h"

namespace SceneEditor {

namespace {

eSceneControl* CreateEntityManager() { return new eEntityManager(); }
const eSceneControl::eRegistration g_registration(eEntityManager::kModeName, &CreateEntityManager);

constexpr float kEntityMinTurn = 0.00001f;
constexpr float kEntityScalePerPixel = 0.0033333334f;
constexpr float kEntityLiftPerPixel = 0.5f;
constexpr float kEntityTumblePerPixel = 0.02f;
// The document kinds of the editor shells.
constexpr int32_t kEntityMapDocument = 1;
constexpr int32_t kEntityMissionDocument = 2;
// Pick flags (editor/selection_entity.h).
constexpr int kEntityPickCtrl = 0x18;
constexpr int kEntityPickPlain = 0x418;
// The breed parts a spawned human gets.
constexpr int32_t kSpawnBreedMask = 14;

// Half away from zero.
float RoundLockSteps(float x) { return x >= 0.0f ? std::floor(x + 0.5f) : std::ceil(x - 0.5f); }

uint32_t EntityManagerModifiers() {
  return GUI::GetKeyModifiers() & (eEntityManager::kModShift | eEntityManager::kModCtrl | eEntityManager::kModAlt);
}

// The terrain effect of the entity's land extender and of the entities it
// holds, recursively, off or back on.
void SetTerrainEffectOf(eEntity* entity, bool on) {
  if (Entity::eLandExtender* land = Entity::eLandExtender::Find(entity)) {
    if (on) {
      land->Apply();
    } else {
      land->Remove();
    }
  }
  auto* game = dynamic_cast<eGameEntity*>(entity);
  if (!game) return;
  for (eGameEntity* held : game->GetLinker().GetChildren()) SetTerrainEffectOf(held, on);
}

// When to call this depends on the operation: placement, props, selection and delete operations
// must be given the entities before they change, a spawn operation only after they exist.
template <class Operation>
void RecordEntityOperation(const std::vector<eEntity*>& entities) {
  auto* operation = new Operation();
  operation->Init(entities);
  History::Add(operation);
}

// --- The seams the entities and placement ask through -------------------------------------

// The entities ask often (every obstacle update): they get the mode that
// exists and never make one.
eEntityManager* g_instance = nullptr;

std::vector<eEntity*> ModeSelection() {
  return g_instance ? g_instance->Selection().GetEntities() : std::vector<eEntity*>();
}
bool ModeDragging() { return g_instance && g_instance->IsDragging(); }

const Core::tBinding g_getSelection(Entity::EditorCalls().getSelection, &ModeSelection);
const Core::tBinding g_isDragging(Entity::EditorCalls().isDragging, &ModeDragging);
const Core::tBinding g_holdsPublishing(Entity::EditorCalls().holdsPublishing, &ModeDragging);
const Core::tBinding g_editorSelection(Entity::SelectionCalls().getEditorSelection, &ModeSelection);

}  // namespace

eEntityManager* EntityManager() {
  static const eTag name(eEntityManager::kModeName);
  if (!eSceneControl::IsRegistered(name)) return nullptr;
  return dynamic_cast<eEntityManager*>(eSceneControl::Get(name));
}

eEntityManager::eEntityManager() {
  Subscribe(kEventSceneInitialised);
  Subscribe(kEventSpawnedInEditor);
  g_instance = this;
}

eEntityManager::~eEntityManager() {
  // The test keeps the end of an older mode object from clearing the pointer after a newer one has
  // taken it.
  if (g_instance == this) g_instance = nullptr;
}

tPoint2<int> eEntityManager::Mouse() const {
  tPoint2<int> mouse{0, 0};
  GUI::GetMousePosition(mouse);
  return mouse;
}

void eEntityManager::HandleEvent(eEvent& event) {
  eSceneEditor::HandleEvent(event);
  if (event.id == kEventSceneInitialised) {
    // A new scene: nothing of the old one can be undone, and neither
    // document is modified.
    History::Clear(6);
  } else if (event.id == kEventSpawnedInEditor) {
    History::OnEntitySpawned(reinterpret_cast<eEntity*>(event.param));
  }
}

void eEntityManager::Activate(bool active) {
  eSceneEditor::Activate(active);
  if (!active) return;
  eEvent event;
  event.id = kEventRelayout;
  eEvent::Post(event);
}

void eEntityManager::CancelHold() {
  eSceneEditor::CancelHold();
  preview_ = tRef<eBone>();
}

eBone* eEntityManager::GetHeldModel() { return preview_.Get(); }

// --- Choosing and spawning --------------------------------------------------------------------

void eEntityManager::Choose(const std::string& typeName, const eTag& breed) {
  breed_ = breed;
  typeName_ = typeName;
  // CancelHold also drops the preview, so it has to run before the new one is built. An empty or
  // unknown type name thus leaves nothing held, and the next left click picks again.
  CancelHold();
  if (typeName.empty()) return;
  const GUI::eBusyCursor busy;
  eEntity* prototype = Entity::Raw::GetPrototype(typeName);
  eSkeleton* skeleton = prototype ? prototype->GetSkeleton() : nullptr;
  if (!prototype) {
    ERROR_WARNING_FMT(eFormat("Can't spawn entity %1%") << typeName);
    return;
  }
  // The preview is a copy: drawing it at the mouse must not move the
  // prototype's own model.
  tRef<eResource> copy = skeleton ? skeleton->New() : tRef<eResource>();
  if (copy) copy->CopyFrom(*skeleton, 0);
  auto* model = dynamic_cast<eBone*>(copy.Get());
  preview_ = model ? tRef<eBone>(model) : tRef<eBone>(skeleton);
  if (preview_) preview_->BindViews();
  // Reached without a preview too: an entity that has no skeleton shows nothing at the mouse but
  // can still be held and spawned.
  BeginHold();
}

eEntity* eEntityManager::SpawnAtCursor() {
  Vec3 ground;
  if (!Scene::PickPoint(Mouse(), ground)) return nullptr;
  Entity::eSpawn request;
  request.SetName(typeName_).SetPosition(ground);
  tRef<eEntity> entity = request.Spawn();
  if (!entity) return nullptr;
  if (eActor* actor = Scene::ActorCalls().fromEntity(entity.Get())) {
    Services::Actors().changePlayer(actor, Scene::GetCurrentPlayer().Get());
  }
  if (!breed_.GetText().empty()) Services::Humans().setBreed(entity.Get(), breed_.GetText(), kSpawnBreedMask);
  ApplySeason(entity.Get());
  if (Entity::eRailway* railway = Entity::eRailway::Find(entity.Get())) railway->SnapToNeighbours();
  if (focusTarget_) GUI::SetKeyboardFocus(focusTarget_);
  // Recorded last, when the entity already has its player, breed, season and place on the track.
  // The early returns above leave no history entry.
  RecordEntityOperation<History::eOperationSpawn>({entity.Get()});
  return entity.Get();
}

void eEntityManager::ApplySeason(eEntity* entity) {
  eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
  if (!skeleton) return;
  eRegistry::eKey seasonKey("scene/map/season");
  const std::string season =
      seasonKey.Exists() && !seasonKey.GetNode()->value.empty() ? seasonKey.GetNode()->value : "default";
  eRegistry::eKey seasons("editor/seasons");
  if (!seasons.Exists()) return;
  const eRegistry::eNode* list = seasons.GetNode()->FindChild(season);
  if (!list) return;
  // The order of the list is a priority. Each name is tried in lower case and read back; the first
  // one the skeleton reports as its own ends the loop. If the first of two names does not stick
  // and the second does, the second is kept and later ones are not tried.
  for (const auto& child : list->children) {
    std::string name = child->name;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const eTag modifier(name);
    skeleton->SetTexMod(modifier, false);
    if (skeleton->GetTexMod() == modifier) break;
  }
}

// --- Input --------------------------------------------------------------------------------------

int eEntityManager::SelectionFlags() {
  const uint32_t modifiers = EntityManagerModifiers();
  // Because of this side effect the flags must be taken before PickAt or SelectInBox fills the
  // selection, and once per click. With Shift the old selection stays for the pick to build on.
  if ((modifiers & kModShift) == 0) selection_.Clear();
  return SelectionFlagsFor(modifiers, Entity::EditorCalls().getDocumentKind());
}

// Ctrl chooses the base flags, then the document kind and Alt add theirs. A plain click in the
// mission editor gives 0x418 | 0x106 = 0x51E; Ctrl+Alt in the map editor gives 0x18 | 0x81 = 0x99.
// Without a document the base flags stand alone.
int eEntityManager::SelectionFlagsFor(uint32_t modifiers, int32_t documentKind) {
  int flags = (modifiers & kModCtrl) ? kEntityPickCtrl : kEntityPickPlain;
  const bool alt = (modifiers & kModAlt) != 0;
  switch (documentKind) {
    case kEntityMapDocument:
      flags |= alt ? 0x81 : 0x01;
      break;
    case kEntityMissionDocument:
      flags |= alt ? 0x102 : 0x106;
      break;
    default:
      break;
  }
  return flags;
}

bool eEntityManager::OnInputDown(const eInputEvent& event) {
  const uint32_t modifiers = EntityManagerModifiers();
  const bool none = modifiers == 0;
  const bool ctrl = (modifiers & kModCtrl) != 0;
  const bool shift = (modifiers & kModShift) != 0;
  switch (event.key) {
    case kKeyA:
    case kKeyS:
      if (!none) return false;
      SetState(event.key == kKeyA ? kStateLift : kStateScale);
      lastMouse_ = Mouse();
      return true;
    case kKeyZ:
      if (!none) return false;
      SetState(kStateTurnEach);
      referenceHeading_ = GetMouseHeading();
      return true;
    case kKeyX:
      if (!none) return false;
      lastMouse_ = Mouse();
      tumbleStart_ = lastMouse_;
      saved_.clear();
      // Tumbling needs whole world matrices, not the constraint offsets SetState keeps for moving
      // states. They survive the SetState call below because 262 is 0x106, which lacks the bit
      // 0x10, and is not the group turn, so saved_ is not refilled there.
      for (eEntity* entity : Entities()) saved_.push_back(entity->GetWorldMatrix());
      SetState(kStateTumble);
      return true;
    case kKeyC:
      if (ctrl) {
        CopySelection();
        return true;
      }
      if (!none) return false;
      SetState(kStateTurnGroup);
      referenceHeading_ = GetMouseHeading();
      return true;
    case kKeyV:
      if (!ctrl) return false;
      PasteClipboard();
      return true;
    case kKeyUp:
      Nudge(0, -1);
      return true;
    case kKeyLeft:
      Nudge(-1, 0);
      return true;
    case kKeyRight:
      Nudge(1, 0);
      return true;
    case kKeyDown:
      Nudge(0, 1);
      return true;
    case kKeyInsert:
      if (ctrl) {
        CopySelection();
        return true;
      }
      if (shift) {
        PasteClipboard();
        return true;
      }
      return false;
    case kKeyDelete:
      // Shift+Delete is a cut, and the copy must read the selection before the next call removes
      // it.
      if (shift) CopySelection();
      DeleteSelection();
      return true;
    case kLeftButton:
      if (GetDragState() != 0) return false;
      // The release may replace the selection, so the present one is recorded at the press. An
      // empty selection makes no entry.
      if (selection_.GetCount() > 0) RecordEntityOperation<History::eOperationSelection>(Entities());
      OnPress();
      return false;
    case kRightButton:
      if (GetDragState() != 0) return false;
      PressRightButton();
      return false;
    default:
      return false;
  }
}

bool eEntityManager::OnInputUp(const eInputEvent& event) {
  switch (event.key) {
    case kKeyA:
    case kKeyS:
    case kKeyZ:
    case kKeyX:
    case kKeyC:
      // Pressed and dragging belong to the mouse, so letting go of a letter key in the middle of a
      // drag must not end it.
      if (subState_ != kStateNone && subState_ != kStatePressed && subState_ != kStateDragging) SetState(kStateNone);
      return false;
    case kKeyUp:
    case kKeyLeft:
    case kKeyRight:
    case kKeyDown:
      // Undoes the flag that Nudge set on the scene view, so that key repeats are taken only while
      // an arrow moves the selection.
      if (eSceneView* view = eSceneView::Instance()) {
        view->flags2 = static_cast<uint16_t>(view->flags2 & ~eDialog::kTakesRepeats);
      }
      if (subState_ == kStateNudge) SetState(kStateNone);
      return false;
    case kLeftButton:
      // Drag state 2 selects by box; 1 is a click, which spawns while a type is held and picks
      // otherwise. Both must be read before OnRelease ends the gesture.
      if (GetDragState() == 2) {
        const int flags = SelectionFlags();
        selection_.SelectInBox(GetDragBox(), flags);
      } else if (GetDragState() == 1) {
        if (IsHolding()) {
          (void)SpawnAtCursor();
        } else {
          const int flags = SelectionFlags();
          selection_.PickAt(Scene::PixelToView(Mouse()), flags);
        }
      }
      OnRelease();
      return false;
    case kRightButton:
      // A press without a drag sends the selection to the ground point under the mouse; after a
      // drag it is already in place and only the track needs refreshing. In other states the click
      // drops the held type. Move gets a point with 1 here, while Nudge passes a step with 0.
      if (subState_ == kStatePressed) {
        Vec3 ground;
        if (Scene::PickPoint(Mouse(), ground)) selection_.Move(ground, 1);
        RefreshRailways();
      } else if (subState_ == kStateDragging) {
        RefreshRailways();
      } else {
        ResetDrag();
      }
      OnRelease();
      return false;
    default:
      return false;
  }
}

// --- States ---------------------------------------------------------------------------------

void eEntityManager::SetTerrainEffect(bool on) {
  for (eEntity* entity : Entities()) SetTerrainEffectOf(entity, on);
}

void eEntityManager::SetState(int state) {
  if (state == kStateNone) {
    if (subState_ == kStateNone) return;
    const int old = subState_;
    // Idle first: what the entities do when told below (publishing their
    // obstacles, re-applying land) must see the mode at rest.
    subState_ = kStateNone;
    eEvent event;
    event.id = kEventRelayout;
    eEvent::Post(event);
    SetTerrainEffect(true);
    // The bits of the state just left say what to report: lift, 19 or 0x13, has 0x10 and reports a
    // position; turn each, 261 or 0x105, has 0x100 and reports a rotation. Scale, 7, has neither,
    // so no entity is told.
    const int kind = (old & 0x10) ? eEntity::ChangedPosition : (old & 0x100) ? eEntity::ChangedRotation : 0;
    if (kind != 0) {
      for (eEntity* entity : Entities()) entity->OnTransformChanged(kind, 0);
    }
    selection_.SetOffsets(nullptr);
    return;
  }
  const std::vector<eEntity*> entities = Entities();
  // Dragging grows out of the pressed state, whose entry has recorded the placement already;
  // recording again would split one gesture into two undo steps.
  if (!entities.empty() && state != kStateDragging) {
    if (state == kStateScale) {
      RecordEntityOperation<History::eOperationProps>(entities);
    } else {
      RecordEntityOperation<History::eOperationPlacement>(entities);
    }
  }
  // The effect has to come off while the entities still stand where it was applied; leaving the
  // state applies it again where they ended up.
  SetTerrainEffect(false);
  // Refills saved_ in the order of the selection, so the selection must not change while the state
  // lasts. Scale, turn each and tumble skip this and leave saved_ as it was.
  if ((state & 0x10) || state == kStateTurnGroup) {
    saved_.clear();
    for (eEntity* entity : entities) {
      Mat34 offset = Mat34::Identity;
      entity->GetPlacementOffset(offset);
      saved_.push_back(offset);
    }
    selection_.SetOffsets(&saved_);
  }
  subState_ = state;
}

// --- Mouse ----------------------------------------------------------------------------------

float eEntityManager::Snap(float d) const {
  // A lock angle near zero counts as no lock, which also avoids dividing by it. With the default
  // of 0.1745 radians, a turn of 0.10 is 0.57 steps and becomes 0.1745, one of 0.08 is 0.46 steps
  // and becomes 0, and -0.10 becomes -0.1745.
  if (!lockEnabled_ || std::fabs(lockAngle_) < kEntityMinTurn) return d;
  return RoundLockSteps(d / lockAngle_) * lockAngle_;
}

void eEntityManager::TurnEach(float d) {
  const int count = selection_.GetCount();
  for (int i = 0; i < count; ++i) selection_.Rotate(i, d);
}

void eEntityManager::Tumble(const tPoint2<int>& point) {
  Vec3 start;
  Vec3 now;
  if (!Scene::PickPoint(tumbleStart_, start) || !Scene::PickPoint(point, now)) return;
  constexpr float kEpsilon = 1.1920929e-7f;
  const Vec3 up(0.0f, 0.0f, 1.0f);
  Vec3 n(now.x - start.x, now.y - start.y, now.z - start.z);
  float squared = n.x * n.x + n.y * n.y + n.z * n.z;
  // n is the drag direction and the axis is n crossed with up, so a drag along +x turns about -y.
  // When the two points coincide n falls back to up, the cross product vanishes and the axis
  // becomes up as well, which avoids dividing by zero.
  n = squared > kEpsilon ? Vec3(n.x / std::sqrt(squared), n.y / std::sqrt(squared), n.z / std::sqrt(squared)) : up;
  Vec3 axis(n.y * up.z - n.z * up.y, n.z * up.x - n.x * up.z, n.x * up.y - n.y * up.x);
  squared = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
  axis = squared > kEpsilon
             ? Vec3(axis.x / std::sqrt(squared), axis.y / std::sqrt(squared), axis.z / std::sqrt(squared))
             : up;
  const float dx = static_cast<float>(point.x - tumbleStart_.x);
  const float dy = static_cast<float>(point.y - tumbleStart_.y);
  const float angle = std::sqrt(dx * dx + dy * dy) * kEntityTumblePerPixel;
  Mat34 turn = Mat34::Identity;
  MakeAxisAngleRotation(turn, axis, angle);
  const std::vector<eEntity*> entities = Entities();
  // Each move starts again from the matrices saved at the key press and applies the whole angle,
  // 0.02 radians per pixel of drag, so rounding and snapping do not build up. The size check
  // guards against a selection that has grown since.
  for (size_t i = 0; i < entities.size() && i < saved_.size(); ++i) {
    Mat34 linear = saved_[i];
    // Without the translation the turn is about the entity's own origin; its current position is
    // put back below.
    linear.T = Vec3::Zero;
    Mat34 rotated;
    MultiplyMat34(rotated, linear, turn);
    RotationScale split;
    if (Mat3::GetRotationScale(rotated, split) && lockEnabled_ && std::fabs(lockAngle_) >= kEntityMinTurn) {
      split.angle1 = Snap(split.angle1);
      split.angle2 = Snap(split.angle2);
      split.angle3 = Snap(split.angle3);
      rotated.SetRotationScale(split);
    }
    Mat34& world = entities[i]->WorldMatrix();
    const Vec3 position = world.T;
    static_cast<Mat3&>(world) = rotated;
    world.T = position;
    entities[i]->OnTransformChanged(eEntity::ChangedPosition | eEntity::ChangedRotation, 0);
  }
}

void eEntityManager::OnMouseMove(const tPoint2<int>& point) {
  eSceneEditor::OnMouseMove(point);
  const float a = GetMouseHeading();
  const float d = Snap(a - referenceHeading_);
  switch (subState_) {
    case kStateTurnGroup:
      // Returning here leaves referenceHeading_ alone, so small moves add up instead of being
      // lost. With a lock of 10 degrees, a heading change of 4 degrees snaps to 0 and returns; at
      // 8 degrees in total it snaps to 10, the selection turns and the reference moves on.
      if (std::fabs(d) < kEntityMinTurn) return;
      selection_.RotateAround(d);
      RefreshRailways();
      break;
    case kStateTurnEach:
      if (std::fabs(d) < kEntityMinTurn) return;
      TurnEach(d);
      RefreshRailways();
      break;
    case kStateTumble:
      Tumble(point);
      break;
    case kStateScale: {
      // Moving up or left enlarges, by 1 for every 300 pixels: from (100,100) to (90,80) the sums
      // differ by 30, which adds 0.1 to each entity's own scale.
      const float step = static_cast<float>((lastMouse_.x + lastMouse_.y) - (point.x + point.y)) * kEntityScalePerPixel;
      for (eEntity* entity : Entities()) entity->SetScale(entity->GetScale() + step);
      break;
    }
    case kStateLift: {
      const float rise = static_cast<float>(lastMouse_.y - point.y) * kEntityLiftPerPixel;
      for (eEntity* entity : Entities()) {
        // Writing the matrix directly tells nobody, so the call below must follow each change. Ten
        // pixels upward raise an entity by 5.
        entity->WorldMatrix().T.z += rise;
        entity->OnTransformChanged(eEntity::ChangedPosition, 0);
      }
      break;
    }
    default:
      break;
  }
  referenceHeading_ = a;
  lastMouse_ = point;
}

void eEntityManager::Nudge(int dx, int dy) {
  // Only the first step enters the state, so a held arrow, which arrives as key repeats, makes one
  // undo entry for the whole series.
  if (subState_ != kStateNudge) {
    if (eSceneView* view = eSceneView::Instance()) view->flags2 |= eDialog::kTakesRepeats;
    SetState(kStateNudge);
  }
  const eCamera& camera = eCamera::Perspective();
  const Vec3& eye = camera.GetEye();
  const Vec3& target = camera.GetTarget();
  const float theta = std::atan2(target.y - eye.y, target.x - eye.x);
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  const float fx = static_cast<float>(dx);
  const float fy = static_cast<float>(dy);
  // The step is turned by the camera's heading and keeps its length of 1. With the camera looking
  // along +x, s is 0 and c is 1: Up (0,-1) gives (1,0,0) and Right (1,0) gives (0,1,0). Height is
  // left alone.
  selection_.Move(Vec3(-(fx * s + fy * c), fx * c - fy * s, 0.0f), 0);
}

void eEntityManager::RefreshRailways() {
  if (selection_.GetCount() != 1) return;
  auto* game = dynamic_cast<eGameEntity*>(selection_.GetEntity(0));
  if (game && Entity::eRailway::Find(game)) {
    game->SendExtenderEvent(Entity::eExtender::EventTransform, eEntity::ChangedPosition | eEntity::ChangedRotation);
  }
}

void eEntityManager::OnFrame(Render::eContext& context) { eSceneEditor::OnFrame(context); }

// --- Clipboard and deletion -------------------------------------------------------------------

void eEntityManager::CopySelection() {
  const std::vector<eEntity*> entities = Entities();
  GUI::CopyToClipboard(SerializeEntities(entities, kCopyWriterMode, kCopySaveFlags));
  Core::eLogMessage(Core::eLogMessage::Message)
      .Append((eFormat("Clipboard copy: %1% entities\n") << static_cast<int32_t>(entities.size())).GetText());
}

void eEntityManager::PasteClipboard() { (void)PasteText(GUI::PasteFromClipboard()); }

size_t eEntityManager::PasteText(const std::string& text) {
  std::vector<tRef<eGameEntity>> created;
  if (text.size() > kMaxPasteBytes) {
    Core::eLogMessage(Core::eLogMessage::Error)
        .Append((eFormat("Entities deserialization error: the clipboard holds %1% bytes, more than %2%\n")
                 << static_cast<int64_t>(text.size()) << static_cast<int64_t>(kMaxPasteBytes))
                    .GetText());
  } else {
    created = DeserializeEntities(text);
  }
  Core::eLogMessage(Core::eLogMessage::Message)
      .Append((eFormat("Clipboard paste: %1% entities\n") << static_cast<int32_t>(created.size())).GetText());
  // A refused or empty text leaves everything as it was: no selection
  // change, no history entry, no drag.
  if (created.empty()) return 0;
  selection_.Clear();
  Scene::SpawnEntities(created);
  Vec3 sum = Vec3::Zero;
  std::vector<float> heights;
  for (const tRef<eGameEntity>& entity : created) {
    // Held entities move with their holders.
    if (entity->IsLinked()) continue;
    const Vec3& at = entity->GetPosition();
    sum = Vec3(sum.x + at.x, sum.y + at.y, sum.z + at.z);
    if (!selection_.Contains(entity.Get())) selection_.Select(static_cast<eResource*>(entity.Get()), true);
    // Taken before the shift, one for each free entity and in the order they are selected, because
    // the loop below pairs heights with the selection by index.
    heights.push_back(Scene::GetTerrainHeight(at));
  }
  const std::vector<eEntity*> entities = Entities();
  Vec3 ground;
  // Without a free entity there is no centre to move (the sum would be
  // divided by zero).
  if (!entities.empty() && Scene::PickPoint(Mouse(), ground)) {
    const float count = static_cast<float>(entities.size());
    const Vec3 centre(sum.x / count, sum.y / count, sum.z / count);
    // Every free entity gets the same shift, so the group keeps its layout. Two entities at (0,0)
    // and (10,0) have the centre (5,0); with the mouse over (105,50) they land at (100,50) and
    // (110,50).
    for (size_t i = 0; i < entities.size(); ++i) {
      eEntity* entity = entities[i];
      Vec3& at = entity->WorldMatrix().T;
      at.x += ground.x - centre.x;
      at.y += ground.y - centre.y;
      const int constraint = entity->GetConstraint();
      // For these constraints the height above the terrain is kept. An entity at z 3 over terrain
      // at 2 that lands where the terrain is 7 rises by 5 to 8. The new height must be read after
      // x and y have changed.
      if ((constraint == 1 || constraint == 4) && i < heights.size()) {
        at.z += Scene::GetTerrainHeight(at) - heights[i];
      }
      entity->OnTransformChanged(eEntity::ChangedPosition, 0);
    }
  }
  // Recorded after the shift and given only the selected, free entities. If the mouse was over no
  // ground they are still where the text placed them.
  RecordEntityOperation<History::eOperationSpawn>(entities);
  // The pasted group follows the mouse until the next release.
  SetDragState(kDragPressOnly);
  SetState(kStatePressed);
  return created.size();
}

void eEntityManager::DeleteSelection() {
  const std::vector<eEntity*> entities = Entities();
  if (entities.empty()) return;
  // The operation must see the entities before DeleteItems removes them.
  RecordEntityOperation<History::eOperationDelete>(entities);
  selection_.DeleteItems();
}

}  // namespace SceneEditor
