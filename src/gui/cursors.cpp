/*
 * Picks the sprite that serves as the pointer and hands its pixels to the window layer, keeping
 * one shared state for the slots, the current sprite, the override and the shapes already made.
 * RefreshCursor lets a running drag or the hovered dialog choose, and ApplyCursor then selects the
 * override or slot 0 if neither did, advances the sprite and shows it through ShowShape. Pixels
 * are read only for a sprite and frame without a cached shape. ReleaseCursors calls the window
 * layer, so it must run while that still exists.
 */
#include "gui/cursors.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "device/window_system.h"
#include "gui/device_state.h"
#include "gui/dialog.h"
#include "gui/drag_drop.h"
#include "gui/input_root.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"

namespace GUI {
namespace {

constexpr uint32_t kSpriteKind = 145;
constexpr uint32_t kSpriteLoadFlags = 0x90;
constexpr uint8_t kRestartTimers = 0x40;

struct eCursorState {
  std::array<tRef<eSprite>, 4> slots;
  // Holds no reference, so code that replaces or releases the sprite must change this pointer too.
  eSprite* current = nullptr;
  int override = -1;
  // The window layer's shape of each sprite frame shown so far; the sprites
  // are held so that no other sprite can take an address the cache knows.
  std::map<std::pair<const eSprite*, int16_t>, uint64_t> shapes;
  std::vector<tRef<eSprite>> shapeSprites;
  // Starts at 1 because 0 in shown means no shape; it keeps rising across ReleaseCursors, so keys
  // are not used twice.
  uint64_t nextKey = 1;
  uint64_t shown = 0;  // the shape chosen last in the window layer
};

eCursorState& State() {
  static eCursorState state;
  return state;
}

// The frame's pixels as ARGB, the pivot as the hot spot; false without a
// readable surface.
bool ReadCursorImage(eSprite& sprite, Platform::Window::eCursorImage& image) {
  Render::eSurface* surface = sprite.GetSurface();
  if (!surface) return false;
  tRef<Render::eSurface> readable = surface->GetTrueColor();
  if (!readable || readable->GetBytesPerPixel() != 4) return false;
  const Rect rect = sprite.GetFrame().rect;
  const tPoint2<int>& size = readable->GetSize();
  // Clips the frame to the surface: columns -4 to 28 on a surface 24 wide become 0 to 24.
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, size.x);
  const int bottom = std::min(rect.bottom, size.y);
  if (right <= left || bottom <= top || readable->Lock() < 0) return false;
  image.width = right - left;
  image.height = bottom - top;
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    // The surface advances by its pitch, which may exceed the row's bytes, while the image's rows
    // are packed without gaps.
    std::memcpy(&image.pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width)],
                readable->GetPixels() + static_cast<ptrdiff_t>(top + y) * readable->GetPitch() + left * 4,
                static_cast<size_t>(image.width) * 4);
  }
  readable->Unlock();
  const tPoint2<int32_t>& pivot = sprite.GetFrame().origin;
  // The hot spot must lie inside the image: a pivot of 32 in an image 32 wide becomes 31.
  image.hotSpot = {std::clamp(pivot.x, 0, image.width - 1), std::clamp(pivot.y, 0, image.height - 1)};
  return true;
}

// Shows the sprite's current frame as the pointer; false when it has none.
bool ShowShape(eSprite& sprite) {
  eCursorState& state = State();
  Platform::Window::eWindowSystem& windows = Device::WindowSystem();
  const auto key = std::make_pair(static_cast<const eSprite*>(&sprite), sprite.GetCurrentFrame());
  const auto found = state.shapes.find(key);
  if (found != state.shapes.end()) {
    if (found->second == state.shown) return true;
    if (!windows.SetColorCursor(found->second, nullptr)) return false;
    state.shown = found->second;
    return true;
  }
  Platform::Window::eCursorImage image;
  if (!ReadCursorImage(sprite, image)) return false;
  // A refused shape uses up its key but enters no cache, so that frame is read again on the next
  // attempt.
  const uint64_t shape = state.nextKey++;
  if (!windows.SetColorCursor(shape, &image)) return false;
  state.shapes.emplace(key, shape);
  state.shown = shape;
  state.shapeSprites.emplace_back(&sprite);
  return true;
}

// May return null, as for slot 3 until SetCursorSlot fills it.
eSprite* SlotSprite(int id) {
  eCursorState& state = State();
  if (id < 0) id = 0;
  if (id > 3) id = 3;
  return state.slots[static_cast<size_t>(id)].Get();
}

}  // namespace

tRef<eSprite> CreateSprite(const std::string& name) {
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->Load(name, kSpriteKind, kSpriteLoadFlags);
  if (Render::eMaterial* material = sprite->GetMaterial()) material->flags &= ~Render::eMaterial::FlagFiltered;
  return sprite;
}

void InitCursors() {
  eCursorState& state = State();
  state.slots[0] = CreateSprite("/interface/cursor/default");
  state.slots[2] = CreateSprite("/interface/cursor/hold");
  state.slots[1] = CreateSprite("/interface/cursor/busy");
  SelectCursor(0);
  ApplyCursor(false);
}

void ReleaseCursors() {
  eCursorState& state = State();
  for (tRef<eSprite>& slot : state.slots) slot.Reset();
  state.current = nullptr;
  state.override = -1;
  // The cached shapes go together with the references that keep their sprites' addresses taken.
  state.shapes.clear();
  state.shapeSprites.clear();
  state.shown = 0;
  Device::WindowSystem().ClearColorCursors();
}

void SetCursorSlot(int index, const std::string& name) {
  if (index < 0 || index > 3) ERROR_REPORT("Invalid _id of cursor");
  eCursorState& state = State();
  tRef<eSprite>& slot = state.slots[static_cast<size_t>(index)];
  // Tested before the assignment, which may destroy the old sprite and leave current pointing at
  // it.
  const bool wasCurrent = slot && state.current == slot.Get();
  slot = CreateSprite(name);
  if (wasCurrent) state.current = slot.Get();
}

void SetCurrentCursor(eSprite* sprite) { State().current = sprite; }

void SelectCursor(int id) { State().current = SlotSprite(id); }

void SetCursorOverride(int id) {
  State().override = id;
  ApplyCursor(true);
}

void ResetCursorOverride() {
  State().override = -1;
  ApplyCursor(true);
}

void ApplyCursor(bool select) {
  eCursorState& state = State();
  if (select) state.current = SlotSprite(state.override < 0 ? 0 : state.override);
  // The selection above holds even while the window is inactive; only showing it is put off.
  if (!IsMainWindowActive()) return;
  Platform::Window::eWindowSystem& windows = Device::WindowSystem();
  bool shown = false;
  if (eSprite* current = state.current) {
    current->UpdateFrame();
    shown = ShowShape(*current);
  }
  windows.SetCursor(shown ? Platform::Window::eCursor::Color : Platform::Window::eCursor::None);
}

void RefreshCursor(eDrawContext& context) {
  bool handled = false;
  // An override keeps the drag and the hovered dialog from being asked. If one of them does
  // choose, select is false below, so its sprite stays current.
  if (State().override < 0) {
    if (IsDragRunning()) {
      handled = UpdateDragCursor(context);
    } else if (eDialog* hover = GetHover()) {
      handled = hover->UpdateCursor();
    }
  }
  ApplyCursor(!handled);
}

void RestartCursorAnimations() {
  // Only sprites in slots are restarted, not one given to SetCurrentCursor alone.
  for (const tRef<eSprite>& slot : State().slots) {
    if (slot) slot->ControlTimers(kRestartTimers);
  }
}

eSprite* GetCurrentCursor() { return State().current; }
eSprite* GetCursorSlot(int index) {
  return index >= 0 && index <= 3 ? State().slots[static_cast<size_t>(index)].Get() : nullptr;
}
int GetCursorOverride() { return State().override; }

}  // namespace GUI
