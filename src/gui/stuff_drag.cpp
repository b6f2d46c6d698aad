// The drag of inventory items: its amount chosen by the modifier keys, its
// picture (the item's icon with its amount and description) rendered into a
// shared render target and drawn pulsing under the mouse.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "device/key_code.h"
#include "gui/cursors.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog.h"
#include "gui/drag_drop.h"
#include "gui/draw_context.h"
#include "gui/event_queue.h"
#include "gui/input_root.h"
#include "gui/services.h"
#include "gui/text_functions.h"
#include "platform/clock.h"
#include "render/image/target.h"
#include "render/image/target_manager.h"
#include "render/sprite/sprite.h"

namespace GUI::DragNDrop {
namespace {

// The text style of the picture's amount and description.
constexpr const char* kLabelStyle = "s(8)e(shadow)";

// One picture for every item drag, placed in the shared target page each
// frame it is used.
Render::eTargetManager::eHandle& PictureTarget() {
  Render::eTargetManager::Get();  // made first, so that it outlives the handle
  static Render::eTargetManager::eHandle handle({eStuffInfo::kPictureWidth, eStuffInfo::kPictureHeight}, false);
  return handle;
}

// The dragged amount a location holds: a negative one counts as 1.
int32_t DraggedAmount(const eItemLocation& location) { return location.amount < 0 ? 1 : location.amount; }

// The text drawn into the desktop's label sprite, then copied into the
// picture with its top-left corner at the point.
void CopyLabel(Render::eTarget& picture, const std::string& text, const tPoint2<int>& at) {
  eDesktop* desktop = GetDesktop();
  eSprite* label = desktop ? desktop->GetDragLabel() : nullptr;
  if (!label) return;
  label->Fill(0);
  tPoint2<int> size;
  MeasureText(size, text, kLabelStyle);
  {
    eDrawContext context = eDrawContext::ForSurface(*label);
    context.DrawText(text, kLabelStyle);
  }
  const Rect& frame = label->GetFrame().rect;
  label->SetVisible(Rect(frame.left, frame.top, frame.left + std::min(size.x, frame.right - frame.left),
                         frame.top + std::min(size.y, frame.bottom - frame.top)));
  label->Blit(picture, at);
  label->SetVisible(frame);
}

}  // namespace

// The class's kind id is drawn at start-up, before any generic drag takes
// a number.
const int32_t g_stuffKindId = eStuffInfo::KindId();

uint8_t PulseAlpha(int64_t ms) {
  const int64_t s = (ms / 2) % 512;
  return static_cast<uint8_t>(std::clamp<int64_t>(std::abs(256 - s), 20, 255));
}

int32_t eStuffInfo::KindId() {
  static const int32_t id = eGenericInfo().kindId;
  return id;
}

eStuffInfo::eStuffInfo(eDialog* from, const eItemLocation& location) : eGenericInfo(KindId()), location_(location) {
  const tPoint2<int> area = CellArea();
  pictureOffset = {-area.x / 2, -area.y / 2};
  SetAmount(Services::Items().itemFacts(location_).amount);
  SetTimer(kKeysTimer, 1);
  source.Set(from);
}

eStuffInfo::~eStuffInfo() = default;

tPoint2<int> eStuffInfo::CellArea() const {
  const eItemFacts facts = Services::Items().itemFacts(location_);
  const tPoint2<int> cell = Services::Items().cellSize();
  return {facts.cells.x * cell.x, facts.cells.y * cell.y};
}

int32_t eStuffInfo::GetAmount() const { return DraggedAmount(location_); }

void eStuffInfo::SetAmount(int32_t amount) {
  const int32_t whole = Services::Items().itemFacts(location_).amount;
  amount = std::clamp(amount, 0, std::max(whole, 0));
  if (amount == GetAmount()) return;
  location_.amount = amount;
  dirty = true;
  // The source may end the drag from its OnDrag: nothing of it is touched
  // after that call.
  if (eDialog* from = source.Get()) from->OnDrag(7);
}

int32_t eStuffInfo::GetWantedAmount() const {
  const eItemFacts facts = Services::Items().itemFacts(location_);
  if (!facts.item || facts.amount <= 0) return 0;
  if (lastModifiers != kNoModifiersSeen) {
    if (lastModifiers & Device::Input::kCtrl) return std::min(facts.block, facts.amount);
    if (lastModifiers & Device::Input::kShift) return 1;
  }
  return facts.amount;
}

void eStuffInfo::OnTimer(int key) {
  if (key != kKeysTimer) return;
  SetTimer(kKeysTimer, kKeysPeriodMs);
  const uint32_t modifiers = GetKeyModifiers();
  if (modifiers == lastModifiers) return;
  lastModifiers = modifiers;
  const int32_t wanted = GetWantedAmount();
  if (wanted != GetAmount()) {
    SetAmount(wanted);
    RequestUpdate(true);
  }
}

bool eStuffInfo::OnPhase(int phase) {
  if (phase == 2) {
    // What a target changed lasts while the mouse is over it.
    cursor = nullptr;
    SetAmount(GetWantedAmount());
  }
  return false;
}

bool eStuffInfo::UpdateCursor(eDrawContext& context) {
  const std::weak_ptr<int> alive = alive_;
  eGenericInfo::UpdateCursor(context);
  if (alive.expired()) return true;
  if (dirty) {
    dirty = false;
    RenderPicture();
  }
  if (accepted == 1) {
    if (cursor) {
      SetCurrentCursor(cursor);
    } else {
      SelectCursor(2);
    }
  } else if (eSprite* refusing = Services::GameControl().disableCursor()) {
    SetCurrentCursor(refusing);
  } else {
    SelectCursor(0);
  }
  Render::eTarget* picture = PictureTarget().GetTarget();
  if (!picture) return true;
  // The quad is built first: the alpha lasts until the quad is built again.
  eSpriteVertex quad[4];
  picture->GetVertices(quad, nullptr);
  picture->SetAlpha(PulseAlpha(Platform::ProcessMilliseconds()));
  tPoint2<int> mouse;
  GetMousePosition(mouse);
  context.DrawSprite(*picture, {mouse.x + pictureOffset.x, mouse.y + pictureOffset.y});
  return true;
}

std::vector<eStuffInfo::eLabel> eStuffInfo::PictureLabels() const {
  std::vector<eLabel> labels;
  const eItemFacts facts = Services::Items().itemFacts(location_);
  if (!facts.item || GetAmount() <= 0) return labels;
  const tPoint2<int> area = CellArea();
  tPoint2<int> size;
  if (GetAmount() > 1) {
    const std::string amount = std::to_string(GetAmount());
    MeasureText(size, amount, kLabelStyle);
    labels.push_back({amount, {area.x - size.x, 0}});
  }
  if (!facts.description.empty()) {
    MeasureText(size, facts.description, kLabelStyle);
    labels.push_back({facts.description, {0, area.y - size.y}});
  }
  return labels;
}

void eStuffInfo::RenderPicture() {
  const eItemFacts facts = Services::Items().itemFacts(location_);
  if (!facts.item || GetAmount() <= 0) return;
  Render::eTarget* picture = PictureTarget().GetTarget();
  if (!picture) return;
  picture->Clear(0, 1.0f, 0);
  const tPoint2<int> area = CellArea();
  if (eSprite* icon = Services::Items().icon(location_)) {
    const eSprite::eFrameRecord& frame = icon->GetFrame();
    const tPoint2<int> size(frame.rect.right - frame.rect.left, frame.rect.bottom - frame.rect.top);
    icon->Blit(*picture, {(area.x - size.x) / 2 + frame.origin.x, (area.y - size.y) / 2 + frame.origin.y});
  }
  for (const eLabel& label : PictureLabels()) CopyLabel(*picture, label.text, label.at);
}

eItemLocation eStuffInfo::GetLocation() const {
  const eItemFacts facts = Services::Items().itemFacts(location_);
  eItemLocation result;
  if (!location_.owner && facts.item) {
    result = location_;
    result.amount = GetAmount();
  } else if (facts.box && !facts.holder) {
    result.kind = eItemLocation::kBoxCell;
    result.box = facts.box;
    result.cell = facts.cell;
    result.amount = GetAmount();
  } else if (facts.holder) {
    result.kind = eItemLocation::kItem;
    result.item = facts.item;
    result.amount = GetAmount();
  }
  return result;
}

const void* eStuffInfo::GetItem() const { return Services::Items().itemFacts(location_).item; }

}  // namespace GUI::DragNDrop
