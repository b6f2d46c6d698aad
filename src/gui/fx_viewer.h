// The effect viewer: the pictures of a dialog. It holds a small list of
// numbered slots, each a sprite (a picture or an animated effect) showing
// one frame of its picture, of which one is current and is the dialog's
// content. Widgets keep their looks in slots that show successive frames of
// one picture strip and make one of them current; pages keep backgrounds.
//
// Sprites loaded by name are cached per viewer: several slots naming the
// same picture share one sprite, and a slot applies its frame (and
// animator) to that sprite when it becomes current. The viewer draws the
// current slot as it is, stretched, tiled or centred, and tinted with its
// colour; with hit masks on, the dialog takes the mouse only over the
// opaque pixels of the current slot's frame (hit_mask.h).
//
// A dialog with pictures is an eFXDialog<T> (fx_dialog.h): the dialog class
// first, the viewer second, the viewer's owner the dialog itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/rect.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite_animation.h"

class eDialog;
class eSprite;

namespace GUI {

class eDrawContext;
struct eHitMask;

class eFXViewer {
 public:
  // Display flags.
  static constexpr uint8_t kStretch = 0x01;   // the frame fills the drawing rectangle
  static constexpr uint8_t kTile = 0x02;      // the current picture repeats over the rectangle
  static constexpr uint8_t kCentre = 0x04;    // animated, pivot and position at the centre
  static constexpr uint8_t kHitMasks = 0x08;  // every slot gets a mask; hit tests use the current one
  static constexpr uint8_t kSmooth = 0x10;    // filtered sampling; point sampling when clear

  // SetFX's flag word: 0x800000 selects the frame in the low 16 bits;
  // 0x1000000 loads the sprite without the half-pixel shift 0x100000.
  static constexpr uint32_t kSelectFrame = 0x800000;
  static constexpr uint32_t kPlainSprite = 0x1000000;

  struct eSlot {
    eSprite* sprite = nullptr;
    int32_t id = 0;
    tRef<Sprite::eFXAnimator> animator;
    int32_t frame = 0;
    tRef<eSprite> owned;  // the slot's own reference (SetSprite); empty for cached sprites
    eHitMask* hitMask = nullptr;

    // Attaches the animator (or none) and shows the slot's frame.
    void Apply();
    // Finds the mask of the slot's frame of its texture and fills it.
    void BuildHitMask();
  };

  eFXViewer();
  virtual ~eFXViewer();
  eFXViewer(const eFXViewer&) = delete;
  eFXViewer& operator=(const eFXViewer&) = delete;

  // With kHitMasks, builds the mask of every slot.
  virtual void BuildHitMasks();

  void SetOwner(eDialog* owner) { owner_ = owner; }
  eDialog* GetOwner() const { return owner_; }

  // --- Slots (each first removes the slot of that id) ------------------------------
  // The cached sprite of the name, one frame of it; false (slot removed) for
  // an empty name or a frame the picture does not have.
  bool SetFX(int32_t id, const std::string& name, uint32_t flagWord);
  // SetFX(ids[f], name, kSelectFrame | f) for each frame f below the
  // count, the sprite found once.
  void SetFXFrames(const int32_t* ids, uint32_t count, const std::string& name);
  // A loaded sprite, one more reference to it; frame 0, not checked.
  void SetSprite(int32_t id, eSprite* sprite);
  // The cached sprite (frame 0) with an animator read from the file, whose
  // signature is "Animator"; false (slot removed) for an empty name.
  bool SetFXAnimated(int32_t id, const std::string& name, const std::string& animatorFile);
  // Unknown ids are ignored; removing the current slot leaves none current.
  void RemoveFX(int32_t id);
  // Loads the sprite of the name unless the cache holds it; the key is the
  // name alone.
  eSprite* GetCachedSprite(const std::string& name, bool halfPixel);

  eSlot* Find(int32_t id);
  bool HasFX(int32_t id) const;
  const eSlot* GetFX(int32_t id) const;
  const std::vector<eSlot>& GetSlots() const { return slots_; }

  // An id without a slot makes none current. A change marks the owner for
  // redraw.
  void SetCurrent(int32_t id);
  int32_t GetCurrent() const { return current_; }
  // (0, 0) with no current slot; else the largest frame width and height
  // over the slots.
  tPoint2<int> GetPreferredSize() const;
  // The current slot's mask at the point; true without one.
  bool HitTest(const tPoint2<int>& point) const;

  // --- Drawing ----------------------------------------------------------------------
  // The current slot over the context's current clip frame (tiled with
  // kTile); nothing without a current slot.
  void Draw(eDrawContext& context);
  // The slot's sprite at (x, y), scaled to width and height (0 or less
  // keeps the frame's size on that axis), in the viewer's colour or the
  // given one. The slot must exist.
  void DrawSlot(eDrawContext& context, int x, int y, int width, int height, int32_t id);
  void DrawSlotTinted(eDrawContext& context, int x, int y, int width, int height, int32_t id, uint32_t colour);
  void DrawSprite(eDrawContext& context, eSprite& sprite, const Rect& rect);
  // The slot's frame repeated over the rectangle, columns left to right,
  // each top to bottom; the last column and row show the left or top part
  // of the frame. A frame without width or height draws nothing. Into a
  // buffer the tiles covering one frame's width and height are blitted and
  // the rest copied from what they drew: the same pixels for a few blits
  // instead of one per tile.
  void DrawTiled(eDrawContext& context, int x, int y, int width, int height, int32_t id);

  // The display flags above (a dialog's own flags are another word).
  uint8_t displayFlags = kSmooth;
  uint32_t Color = 0xFFFFFFFFu;  // the tint; white is none

 private:
  void AddSlot(eSlot slot);
  void ApplySmoothing(eSprite& sprite) const;

  eDialog* owner_ = nullptr;
  int32_t current_ = -1;
  std::vector<eSlot> slots_;
  std::map<std::string, tRef<eSprite>> cache_;
  eHitMask* currentMask_ = nullptr;
};

}  // namespace GUI
