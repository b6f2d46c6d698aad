// The scene's frame: what eScene::Draw works with besides the scene object
// (scene_object.h holds Draw, GatherVisibleViews and the frame counter).
//
// A frame gathers the models the camera sees from the view pyramid, the
// models the water reflection sees and the shadow casters into one draw
// list of (model, pass bits) entries; the list is sorted by the models'
// serial numbers so that the entries of one model stand together, and each
// model is drawn once with the OR of its pass bits: a model that both the
// camera and the shadow pass want draws once with PASS_NORMAL | PASS_SHADOW.
// Reflected models draw with PASS_NORMAL: while the water reflection is
// active, every producer hands its normal primitives to the reflection too.
//
// Before an entity draws, the frame decides its highlight colour and its
// opacity (HighlightFor, ApplyOpacity), which the entity's own draw then
// reads. Everything here runs on the render step under the render lock.
#pragma once

#include <cstdint>
#include <vector>

class eClipper;
class eEntity;
class eGameEntity;
class eSkeleton;
class eView;

namespace Render {
class eContext;
}

namespace Scene {

// Highlight colours (ARGB).
inline constexpr uint32_t kHighlightSelected = 0xFF00FFFF;  // cyan
inline constexpr uint32_t kHighlightOwn = 0xFFFFFF00;       // yellow
inline constexpr uint32_t kHighlightOther = 0xFFFF0000;     // red

// One model of the frame and the passes it draws in.
struct eDrawEntry {
  eSkeleton* model = nullptr;
  uint32_t passes = 0;
};

// The frame's draw list.
class eDrawList {
 public:
  // Appends the model with the pass bits (null models are ignored).
  void Add(eSkeleton* model, uint32_t passes);
  // The model a view hangs in (the skeleton at the root of its bone), with
  // the pass bits; nothing for a view on no skeleton.
  void AddView(eView* view, uint32_t passes);
  // Sorts by the models' serial numbers (stable) and merges the entries of
  // one model into one, OR-ing their pass bits.
  void SortAndMerge();
  void Clear() { entries_.clear(); }
  const std::vector<eDrawEntry>& GetEntries() const { return entries_; }

 private:
  std::vector<eDrawEntry> entries_;
};

// The highlight colour the entity draws with under the two highlight
// switches (0: none): cyan for the selected unit, yellow for a unit of the
// current player's side and red for any other unit; red for an entity that
// holds an item. `selected` is the game control's selected unit, read once
// per frame.
uint32_t HighlightFor(eGameEntity& entity, bool unitSwitch, bool itemSwitch, const eEntity* selected);

// Sets the entity's opacity from the actor that holds it outermost (the
// actor's own alpha in its opacity mode 1; in mode 2, 255 unless the fog of
// war is on and the entity is in the seen state, then the actor's attitude
// to the current player); nothing with "r_preserveEntityOpacity" in mode 2.
void ApplyOpacity(eGameEntity& entity, bool fogOfWar);

// The current scene's frame number (0 without a scene).
int32_t GetFrameNumber();

// The outlines of a set of camera clip regions: boxes of the pather,
// camera, margin-grown world and world rectangles, and flat outlines of
// the pather, camera and world rectangles.
void DrawClipRegions(Render::eContext& context, const eClipper& regions);

}  // namespace Scene
