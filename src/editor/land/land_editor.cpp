#include "editor/land/land_editor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "core/thread_manager.h"
#include "editor/control/pick_point.h"
#include "editor/land/land_context.h"
#include "editor/land/land_operation.h"
#include "entity/game_entity/game_entity.h"
#include "gui/cursors.h"
#include "gui/device_state.h"
#include "math/mat34.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "scene/play_flag.h"
#include "scene/terrain/heightmap.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

eSceneControl* CreateLandEditor() { return new eLandEditor(); }

const eSceneControl::eRegistration s_landEditorRegistration(eLandEditor::kModeName, &CreateLandEditor);

// The tools in index order.
constexpr const char* kToolNames[eLandEditor::kToolCount] = {"height",  "color",   "polygon",
                                                             "texture", "terrain", "grass"};

}  // namespace

eLandEditor::eLandEditor() : land_(&LandContext()) {
  updateEvent_ = eEvent::Register(kUpdateEventName);
  Subscribe(kEventSceneReady);
  Subscribe(kEventSceneDestroying);
  Subscribe(kEventShutdown);
  Subscribe(kEventPlayStarts);
  Subscribe(kEventEditorRestored);
  land_->Bind();
  tools_.reserve(kToolCount);
  for (const char* name : kToolNames) tools_.push_back(CreateLandTool(name, this));
}

eLandEditor::~eLandEditor() {
  for (eLandEditorTool* tool : tools_) delete tool;
}

void eLandEditor::HandleEvent(eEvent& event) {
  if (event.id == kEventShutdown || event.id == kEventSceneDestroying) {
    // The stroke cannot outlive its land.
    if (GetDragState() != 0) {
      lineConstrained_ = false;
      changedKinds_ = 0;
      SetDragState(0);
    }
    stroke_ = nullptr;
    land_->Clear();
  } else if (event.id == kEventSceneReady) {
    BindLand();
    if (eSceneControl::Current() == this && !Scene::IsPlayRunning()) ApplyLandPatches(0);
  } else if (event.id == kEventPlayStarts && event.data == 0) {
    // Play sees the land with its patches.
    if (eSceneControl::Current() == this) ApplyLandPatches(1);
  } else if (event.id == kEventEditorRestored && event.data == 1) {
    if (eSceneControl::Current() == this && !Scene::IsPlayRunning()) ApplyLandPatches(0);
  }
  eSceneEditor::HandleEvent(event);
}

void eLandEditor::Activate(bool active) {
  eSceneEditor::Activate(active);
  if (!Scene::IsPlayRunning()) ApplyLandPatches(active ? 0 : 1);
}

void eLandEditor::OnMouseMove(const tPoint2<int>& point) {
  // A stroke's step finds its ground in the land heightmap. The base's
  // move (the selection modes' drag: a pick along the whole view ray, and
  // the corner of the rubber band it draws while dragging) has no part in
  // a stroke.
  if (GetDragState() == kStroking) {
    StrokeStep();
    return;
  }
  eSceneEditor::OnMouseMove(point);
}

bool eLandEditor::OnInputDown(const eInputEvent& event) {
  switch (event.key) {
    case kKeyY:
    case kKeyX:
    case kKeySpace:
      if (GetDragState() == kStroking) ConstrainToLine(event.key);
      break;
    case kLeftButton:
      if (event.modifiers == kModCtrl) {
        PickWithTool();
      } else {
        EndStroke();
        sign_ = 1;
        BeginStroke();
      }
      break;
    case kRightButton:
      EndStroke();
      sign_ = -1;
      BeginStroke();
      break;
    default:
      break;
  }
  return false;
}

bool eLandEditor::OnInputUp(const eInputEvent& event) {
  if (event.key == kLeftButton || event.key == kRightButton) EndStroke();
  return false;
}

bool eLandEditor::UpdateCursor() {
  GUI::SelectCursor(GUI::GetKeyModifiers() == kModCtrl ? 0 : 3);
  return true;
}

void eLandEditor::ConstrainToLine(int32_t key) {
  lineConstrained_ = true;
  const Vec3 ground = GetMouseGroundPoint();
  if (key == kKeyY) {
    lineAnchor_ = Vec2(ground.x, ground.y);
    lineDirection_ = Vec2(0.0f, 1.0f);
  } else if (key == kKeyX) {
    lineAnchor_ = Vec2(ground.x, ground.y);
    lineDirection_ = Vec2(1.0f, 0.0f);
  } else {
    // From the stroke's start point towards the mouse, whatever X or Y did
    // to the anchor before.
    lineAnchor_ = strokeStart_;
    Vec2 direction(strokeStart_.x - ground.x, strokeStart_.y - ground.y);
    if (direction.LengthSquared() <= 0.00001f) {
      direction = Vec2(1.0f, 0.0f);
    } else {
      const float length = std::sqrt(direction.LengthSquared());
      direction = Vec2(direction.x / length, direction.y / length);
    }
    lineDirection_ = direction;
  }
}

void eLandEditor::SelectTool(int32_t index) {
  currentTool_ = index;
  EndStroke();
}

void eLandEditor::PickWithTool() {
  eLandEditorTool* tool = GetCurrentTool();
  if (!tool || !land_->IsBound()) return;
  tool->Pick(GetMouseGroundPoint());
  RaiseUpdate(1 << currentTool_, kCodePicked);
}

void eLandEditor::GrowDirtyBox(const Vec3& point) {
  const float r = GetCurrentTool() ? GetCurrentTool()->radius : 0.0f;
  dirtyBox_.min.x = std::min(dirtyBox_.min.x, point.x - r);
  dirtyBox_.min.y = std::min(dirtyBox_.min.y, point.y - r);
  dirtyBox_.max.x = std::max(dirtyBox_.max.x, point.x + r);
  dirtyBox_.max.y = std::max(dirtyBox_.max.y, point.y + r);
}

void eLandEditor::BeginStroke() {
  eLandEditorTool* tool = GetCurrentTool();
  // A map without land has nothing a brush could change.
  if (!tool || !land_->IsBound()) return;
  changedKinds_ = 0;
  const Vec3 ground = GetMouseGroundPoint();
  const float r = tool->radius;
  dirtyBox_.min = Vec2(ground.x - r, ground.y - r);
  dirtyBox_.max = Vec2(ground.x + r, ground.y + r);
  strokeStart_ = Vec2(ground.x, ground.y);
  lineAnchor_ = strokeStart_;
  lineDirection_ = strokeStart_;
  lineConstrained_ = false;
  // Adding the operation takes the land's before snapshot (or starts
  // recording what the stroke touches).
  auto operation = std::make_unique<History::eOperationLand>();
  operation->SetKinds(tool->ChangeKinds());
  operation->SetRegional(tool->ChangesWithinBrush());
  History::eOperationLand* stroke = operation.get();
  History::Add(std::move(operation));
  stroke_ = stroke;
  // The stroke's time starts now: what the history took is no holding.
  previousStep_ = Platform::QueryPerformanceCounter();
  SetDragState(kStroking);
  tool->BeginStroke();
  StrokeStep();
}

void eLandEditor::StrokeStep() {
  eLandEditorTool* tool = GetCurrentTool();
  if (!tool || !land_->IsBound()) return;
  const int64_t now = Platform::QueryPerformanceCounter();
  const int64_t perMs = std::max<int64_t>(Core::GetTicksPerMs(), 1);
  // A step takes at most kMaxStepMs of stroke time: a frame at the lowest
  // rate the editor is used at counts whole, so holding the brush does as
  // much a second at 5 frames a second as at 60; a longer gap (a stall, or
  // a still mouse moved at last) is not a jump of its whole length.
  const int64_t elapsed = std::clamp<int64_t>((now - previousStep_) * 10000 / perMs, 0, kMaxStepMs * 10000);
  amount_ = static_cast<float>(elapsed * sign_) * kAmountPerStep;
  previousStep_ = now;
  Vec3 point = GetMouseGroundPoint();
  if (lineConstrained_) {
    const float s = (point.x - lineAnchor_.x) * lineDirection_.x + (point.y - lineAnchor_.y) * lineDirection_.y;
    point.x = lineAnchor_.x + lineDirection_.x * s;
    point.y = lineAnchor_.y + lineDirection_.y * s;
    point.z = GetLandHeight(point);
  }
  lastStepPoint_ = point;
  TouchBrush(point, tool->radius, !tool->RecordsItsVertices());
  tool->ApplyBrush(point, eBrushParams{sign_, amount_});
  GrowDirtyBox(point);
}

void eLandEditor::EndStroke() {
  if (GetDragState() == 0) return;
  lineConstrained_ = false;
  if (eLandEditorTool* tool = GetCurrentTool()) tool->EndStroke();
  // Consumed lowest kind first; the updates may start nothing new.
  uint32_t kinds = changedKinds_;
  changedKinds_ = 0;
  for (int32_t kind = 0; kinds != 0; ++kind, kinds >>= 1) {
    if (kinds & 1u) ApplyChangeKind(kind);
  }
  if (History::eOperationLand* stroke = GetStroke()) stroke->EndStroke();
  stroke_ = nullptr;
  SetDragState(0);
}

History::eOperationLand* eLandEditor::GetStroke() const {
  // The history may have let the operation go (cleared with its level).
  // While an undo ends the stroke first, the operation is the one to redo.
  const bool held = stroke_ && (History::LastApplied() == stroke_ || History::NextToRedo() == stroke_);
  return held ? stroke_ : nullptr;
}

void eLandEditor::TouchBrush(const Vec3& point, float r, bool mesh) {
  History::eOperationLand* stroke = GetStroke();
  if (!stroke) return;
  if (mesh) {
    const Vec3 c = land_->WorldToLand(point);
    stroke->TouchMesh(Box2(Vec2(c.x - r, c.y - r), Vec2(c.x + r, c.y + r)));
  }
  TouchHeights(eBoundingBox2(Vec2(point.x - r, point.y - r), Vec2(point.x + r, point.y + r)), 0);
}

void eLandEditor::TouchHeights(const eBoundingBox2& world, int32_t margin) {
  History::eOperationLand* stroke = GetStroke();
  const eHeightmap* heights = land_->GetHeightmap();
  if (!stroke || !heights || heights->GetLevelCount() == 0 || !land_->landEntity) return;
  // The box's corners in the heightmap's frame, then its cells.
  const Mat34& placement = land_->landEntity->GetWorldMatrix();
  const int32_t size = heights->GetLevel(0).cellSize;
  tPoint2<int> low(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
  tPoint2<int> high(std::numeric_limits<int>::min(), std::numeric_limits<int>::min());
  for (int corner = 0; corner < 4; ++corner) {
    const Vec3 at((corner & 1) ? world.max.x : world.min.x, (corner & 2) ? world.max.y : world.min.y, 0.0f);
    Vec3 local;
    InverseTransformPoint(local, placement, at);
    const int x = eHeightmap::CellCoord(local.x, heights->offset.x, size);
    const int y = eHeightmap::CellCoord(local.y, heights->offset.y, size);
    low = tPoint2<int>(std::min(low.x, x), std::min(low.y, y));
    high = tPoint2<int>(std::max(high.x, x), std::max(high.y, y));
  }
  stroke->TouchHeights(tPoint2<int>(low.x - margin - 1, low.y - margin - 1),
                       tPoint2<int>(high.x + margin + 1, high.y + margin + 1));
}

void eLandEditor::BindLand() {
  land_->Bind();
  RaiseUpdate(12, kCodeBound);
}

void eLandEditor::ApplyTextureOnce() {
  ApplyOnce(kToolTexture, eBoundingCircle2(Vec2(0.0f, 0.0f), 0.0f), eBrushParams{1, 1.0f, true});
}

void eLandEditor::ApplyOnce(int32_t index, const eBoundingArea& area, const eBrushParams& params) {
  eLandEditorTool* tool = GetTool(index);
  if (!tool || !land_->IsBound()) return;
  EndStroke();
  // A stroke of that tool whatever tool is current: its operation keeps
  // what that tool changes, and no brush step runs under the mouse.
  const int32_t current = currentTool_;
  currentTool_ = index;
  changedKinds_ = 0;
  lineConstrained_ = false;
  area.GetBoundingRect(dirtyBox_);
  auto operation = std::make_unique<History::eOperationLand>();
  operation->SetKinds(tool->ChangeKinds());
  // A fill is the whole land's.
  operation->SetRegional(tool->ChangesWithinBrush() && !params.fill);
  History::eOperationLand* stroke = operation.get();
  History::Add(std::move(operation));
  stroke_ = stroke;
  SetDragState(kStroking);
  tool->BeginStroke();
  // The area as the tools take it: the mesh tools in the land's frame, the
  // heightmap tools in the world.
  stroke->TouchMesh(Box2(dirtyBox_.min, dirtyBox_.max));
  TouchHeights(dirtyBox_, 0);
  tool->ApplyArea(area, params);
  EndStroke();
  currentTool_ = current;
}

void eLandEditor::RaiseUpdate(int32_t toolMask, int32_t code) {
  eEvent event;
  event.id = updateEvent_;
  event.param = toolMask;
  event.data = code;
  eEvent::Send(event);
}

Vec3 eLandEditor::GetMouseGroundPoint() {
  tPoint2<int> mouse(0, 0);
  GUI::GetMousePosition(mouse);
  return GetGroundPoint(mouse);
}

Vec3 eLandEditor::GetGroundPoint(const tPoint2<int>& pixel) {
  eHeightmap* heightmap = land_->GetHeightmap();
  if (heightmap && land_->landEntity) {
    const Mat34& placement = land_->landEntity->GetWorldMatrix();
    const float z = placement.T.z;
    const Vec3 view = Scene::PixelToView(pixel);
    const eCamera& camera = eCamera::Perspective();
    const Vec3 a = camera.Unproject(Vec2(view.x, view.y), heightmap->maxHeight + z);
    const Vec3 b = camera.Unproject(Vec2(view.x, view.y), heightmap->minHeight + z);
    if (std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f && std::fabs(a.z - b.z) <= 0.00001f) {
      return a;
    }
    Vec3 localA;
    Vec3 localB;
    InverseTransformPoint(localA, placement, a);
    InverseTransformPoint(localB, placement, b);
    Vec3 hit;
    if (heightmap->TraceSegment(localA, localB, &hit)) {
      TransformPoint(lastGround_, hit, placement);
      return lastGround_;
    }
  }
  // Over no ground the brush stays where the ground was last found.
  Vec3 out;
  if (Scene::PickPoint(pixel, out)) lastGround_ = out;
  return lastGround_;
}

float eLandEditor::GetLandHeight(const Vec3& point) {
  if (!land_->landEntity) return 0.0f;
  const Mat34& placement = land_->landEntity->GetWorldMatrix();
  eHeightmap* heightmap = land_->GetHeightmap();
  if (!heightmap) return placement.T.z;
  Vec3 local;
  InverseTransformPoint(local, placement, point);
  return heightmap->GetHeight(local, 0) + placement.T.z;
}

}  // namespace SceneEditor
