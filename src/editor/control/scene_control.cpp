/*
 * Holds the scene-control modes in a map that owns them and runs the rubber-band drag they
 * inherit. Static registrations form a linked list of names and creators; Get searches the map
 * first, then that list, and stores what the creator makes. A drag goes through OnPress,
 * OnMouseMove and OnRelease, with dragState_ deciding what OnFrame draws. Its corners are kept as
 * ground points and projected again whenever the rectangle is wanted, so the band follows the
 * camera.
 */
#include "editor/control/scene_control.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "editor/control/pick_point.h"
#include "editor/control/scene_view.h"
#include "editor/selection.h"
#include "gui/cursors.h"
#include "gui/device_state.h"
#include "gui/input_root.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "platform/counted_ref.h"
#include "render/camera.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "startup/services.h"
#include "view/shape_area.h"

namespace {

// A function-local static, so registrations made by static initialisers in other source files find
// a valid head whatever order those initialisers run in.
eSceneControl::eRegistration*& RegistrationHead() {
  static eSceneControl::eRegistration* head = nullptr;
  return head;
}

struct eTagLess {
  bool operator()(const eTag& a, const eTag& b) const { return a.GetText() < b.GetText(); }
};

// The map owns the modes; current only borrows one of them, so it must be cleared whenever that
// mode goes away.
struct eModeRegistry {
  std::map<eTag, std::unique_ptr<eSceneControl>, eTagLess> modes;
  eSceneControl* current = nullptr;
  tRef<eSprite> fill;
};

// Never destroyed: modes are eventables, and ShutdownAll ends them while the
// event system still runs.
eModeRegistry& Modes() {
  static auto* registry = new eModeRegistry;
  return *registry;
}

// The rubber band is drawn over everything in the overlay layer.
constexpr int32_t kRubberBandLayer = 19;
// The fill darkens what lies beneath by an eighth.
constexpr uint32_t kBandFillColour = 0xFF000000;
constexpr uint8_t kBandFillAlpha = 0x20;

}  // namespace

eSceneControl::eRegistration::eRegistration(const char* modeName, eCreator modeCreator)
    : name(modeName), creator(modeCreator) {
  // Walks to the last link and writes there, which keeps registration order; with an empty list
  // the link is the head itself. The record is linked in place, not copied, so it must live as
  // long as lookups are made.
  eRegistration** link = &RegistrationHead();
  while (*link) link = &(*link)->next;
  *link = this;
}

eSceneControl::eSceneControl() {
  Subscribe(kEventCameraChanged);
  Subscribe(kEventWorldDestroyed);
}

eSceneControl::~eSceneControl() {
  // Covers every way a mode can be destroyed, so that Current never returns a dead object.
  if (Modes().current == this) Modes().current = nullptr;
}

void eSceneControl::HandleEvent(eEvent& event) {
  if (event.id == kEventCameraChanged) {
    // The band's corners stay on their ground spots while the camera moves:
    // the current corner is picked again under the unmoved mouse.
    tPoint2<int> mouse{0, 0};
    GUI::GetMousePosition(mouse);
    SetDragPoint(mouse);
    hoverCursor_ = nullptr;
  } else if (event.id == kEventWorldDestroyed) {
    // The call is virtual, so a derived mode also clears its own drag state when the world its
    // ground points lie in goes away.
    if (dragState_ != 0) OnRelease();
    hoverCursor_ = nullptr;
  }
}

void eSceneControl::ResetPoints() {
  pressPoint_ = tPoint2<int>(0, 0);
  currentPoint_ = tPoint2<int>(0, 0);
  pressGround_ = Vec3::Zero;
  currentGround_ = Vec3::Zero;
}

void eSceneControl::OnPress() {
  if (eSceneView* view = eSceneView::Instance()) GUI::SetMouseCapture(view);
  dragState_ = 1;
  GUI::GetMousePosition(pressPoint_);
  currentPoint_ = pressPoint_;
  Vec3 ground;
  // When the pick finds no ground, both ground points keep their earlier values although the press
  // still counts.
  if (Scene::PickPoint(pressPoint_, ground)) {
    pressGround_ = ground;
    currentGround_ = ground;
  }
}

void eSceneControl::OnRelease() {
  dragState_ = 0;
  // The points are zeroed here, so an override that needs the finished band must read GetDragRect
  // or GetDragBox before calling this.
  ResetPoints();
  if (eSceneView* view = eSceneView::Instance()) GUI::ReleaseMouseCapture(view);
}

void eSceneControl::OnMouseMove(const tPoint2<int>& point) {
  hoverCursor_ = nullptr;
  // The point is taken before the state is tested, so the threshold below measures the new
  // position. From a press at (100, 100), a move to (120, 120) stays in state 1, while (121, 100)
  // gives state 2. Moving back never returns to 1, and other states pass through unchanged.
  SetDragPoint(point);
  if (dragState_ == 0) {
    ResetPoints();
  } else if (dragState_ == 1) {
    if (std::abs(currentPoint_.x - pressPoint_.x) > kDragThreshold ||
        std::abs(currentPoint_.y - pressPoint_.y) > kDragThreshold) {
      dragState_ = 2;
    }
  }
}

void eSceneControl::SetDragPoint(const tPoint2<int>& point) {
  currentPoint_ = point;
  Vec3 ground;
  if (Scene::PickPoint(point, ground)) currentGround_ = ground;
}

bool eSceneControl::UpdateCursor() {
  if (!hoverCursor_) return false;
  GUI::SetCurrentCursor(hoverCursor_);
  return true;
}

Rect eSceneControl::GetDragRect() const {
  // Sorting the corners lets the drag run in any direction: a press projected to (300, 200) and a
  // current point at (250, 260) give left 250, top 200, right 300, bottom 260.
  const tPoint2<int> a = Scene::WorldToPixel(pressGround_);
  const tPoint2<int> b = Scene::WorldToPixel(currentGround_);
  return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

Box3 eSceneControl::GetDragBox() const {
  Vec3 a;
  Vec3 b;
  const Mat44& viewProjection = eCamera::Perspective().GetViewProjection();
  ProjectPoint(a, pressGround_, viewProjection);
  ProjectPoint(b, currentGround_, viewProjection);
  Box3 box;
  // The corners' own depths are dropped for the whole span, so only x and y limit the box.
  box.min = Vec3(std::min(a.x, b.x), std::min(a.y, b.y), 0.0f);
  box.max = Vec3(std::max(a.x, b.x), std::max(a.y, b.y), 1.0f);
  return box;
}

void eSceneControl::OnFrame(Render::eContext& context) {
  if (dragState_ != 2) return;
  const Rect rect = GetDragRect();
  // A band without width or height draws neither frame nor fill.
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  // A grey frame one pixel right and down under a white one, so the band
  // shows on light and dark ground alike.
  const Rect shadow(rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1);
  eShapeArea::DrawRect(context, shadow, 0xFF7F7F7F, kRubberBandLayer);
  eShapeArea::DrawRect(context, rect, 0xFFFFFFFF, kRubberBandLayer);
  eSprite* fill = Modes().fill.Get();
  if (!FillsDragRect() || !fill) return;
  // The blank sprite's one pixel stretched over the inside, its quad built
  // afresh so that last frame's stretch is not stretched again.
  fill->Invalidate();
  // The vertices are thrown away; the call is made to rebuild the quad, which must precede the
  // scaling below.
  eSpriteVertex scratch[4];
  fill->GetVertices(scratch, nullptr);
  // With left 100 and right 140 the fill starts at 101 and is 38 wide, leaving one pixel free on
  // either side. The height is not reduced.
  fill->ApplyBlockParam(Sprite::ChannelScaleX, static_cast<float>(rect.right - rect.left - 2));
  fill->ApplyBlockParam(Sprite::ChannelScaleY, static_cast<float>(rect.bottom - rect.top));
  fill->SetColor(kBandFillColour);
  fill->SetAlpha(kBandFillAlpha);
  Mat34 at = Mat34::Identity;
  at.T = Vec3(static_cast<float>(rect.left + 1), static_cast<float>(rect.top), 0.0f);
  fill->Draw(context, kRubberBandLayer, at, nullptr);
}

SceneEditor::eSelectionAbstract& eSceneControl::GetSelection() { return SceneEditor::EmptySelection(); }

eSceneControl* eSceneControl::Get(const eTag& name) {
  if (name.GetText().empty()) return nullptr;
  eModeRegistry& registry = Modes();
  auto found = registry.modes.find(name);
  if (found != registry.modes.end()) return found->second.get();
  for (const eRegistration* node = RegistrationHead(); node; node = node->next) {
    if (strcasecmp(node->name, name.GetText().c_str()) != 0) continue;
    // The mode enters the map only once its creator has returned, so a creator that throws leaves
    // no entry behind, and a constructor cannot find its own mode by name.
    eSceneControl* mode = node->creator();
    registry.modes.emplace(name, std::unique_ptr<eSceneControl>(mode));
    return mode;
  }
  // A mode a bar asks for that this program was built without: the caller
  // goes on without it.
  Error::eCustom error;
  error.message = (eFormat("Unknown scene control object - '%1%'") << name.GetText()).GetText();
  throw error;
}

void eSceneControl::SetCurrent(const eTag& name) {
  // Looked up before anything changes: if the name is unknown, the exception leaves the previous
  // mode current and active. Naming the mode that is already current deactivates it and activates
  // it again.
  eSceneControl* mode = Get(name);
  eModeRegistry& registry = Modes();
  if (registry.current) registry.current->Activate(false);
  registry.current = mode;
  if (mode) mode->Activate(true);
}

eSceneControl* eSceneControl::Current() { return Modes().current; }

// Makes nothing and throws nothing, so it can be asked before Get, which throws on an unknown
// name.
bool eSceneControl::IsRegistered(const eTag& name) {
  if (name.GetText().empty()) return false;
  if (Modes().modes.count(name) != 0) return true;
  for (const eRegistration* node = RegistrationHead(); node; node = node->next) {
    if (strcasecmp(node->name, name.GetText().c_str()) == 0) return true;
  }
  return false;
}

void eSceneControl::Remove(const eTag& name) {
  eModeRegistry& registry = Modes();
  auto found = registry.modes.find(name);
  if (found == registry.modes.end()) return;
  // Cleared before the erase, so that Current is already null while the mode's destructors run.
  // The registration stays, and a later Get makes a fresh mode.
  if (registry.current == found->second.get()) registry.current = nullptr;
  registry.modes.erase(found);
}

void eSceneControl::InitAll() {
  eModeRegistry& registry = Modes();
  if (!registry.fill) registry.fill = eSprite::CreateBlank();
}

void eSceneControl::ShutdownAll() {
  eModeRegistry& registry = Modes();
  registry.fill.Reset();
  registry.current = nullptr;
  registry.modes.clear();
}

eSprite* eSceneControl::GetFillSprite() { return Modes().fill.Get(); }

namespace {

const Core::tBinding<void()> g_initSharedSprite(Startup::GameControl().initSharedSprite, &eSceneControl::InitAll);
const Core::tBinding<void()> g_shutdownModes(Startup::GameControl().shutdown, &eSceneControl::ShutdownAll);

}  // namespace
