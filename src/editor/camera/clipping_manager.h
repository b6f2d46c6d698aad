// The map editor's camera clipping mode ("clipping_manager"): the designer
// drags the edges of the current clip preset's three rectangles (camera,
// pather, world) in the 3D view. Its bar ("se_clipping_manager",
// clipping_manager_bar.h) picks the preset and types its camera limits.
//
// Hovering: with P the ground under the mouse, the boxes are tested in the
// order camera, pather, world; a box's edge is taken when P lies within 10
// units of it and between the ends of the edge (left, then bottom, right,
// top). The first box that gets an edge ends the search and the boxes after
// it lose any edge an earlier hover gave them, so a drag moves only the edge
// under the mouse. Pressing the left button while any edge is taken starts a drag
// (the press is the mode's then); releasing it ends the drag. While
// dragging every taken edge follows P but never reaches or passes the
// opposite edge, so a box never turns inside out.
//
// While the mode is current `v_boxWorld` is on, so that the boxes show;
// leaving the mode (or destroying it while current) puts back the value it
// had when the mode was entered.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "editor/control/scene_editor.h"

struct Box2;

namespace Scene {
class eClipper;
}

namespace SceneEditor {

class eClippingManager : public eSceneEditor {
 public:
  static constexpr const char* kModeName = "clipping_manager";
  // The edge selector values.
  static constexpr uint8_t kEdgeNone = 0;
  static constexpr uint8_t kEdgeLeft = 1;
  static constexpr uint8_t kEdgeRight = 2;
  static constexpr uint8_t kEdgeBottom = 3;
  static constexpr uint8_t kEdgeTop = 4;
  // The boxes in test order.
  static constexpr int kBoxCamera = 0;
  static constexpr int kBoxPather = 1;
  static constexpr int kBoxWorld = 2;
  // How near an edge the mouse takes it, in world units.
  static constexpr float kEdgeReach = 10.0f;
  static constexpr uint32_t kLeftButton = 256;
  // The GUI cursor slot shown while an edge is taken or dragged.
  static constexpr int kDragCursor = 2;

  eClippingManager();
  ~eClippingManager() override;

  void Activate(bool active) override;
  void OnMouseMove(const tPoint2<int>& point) override;
  bool OnInputDown(const eInputEvent& event) override;
  bool OnInputUp(const eInputEvent& event) override;
  bool UpdateCursor() override;

  // The hover test and the drag step at a ground point, for the current
  // preset.
  void HoverAt(const Vec3& ground);
  void DragTo(const Vec3& ground);

  // The preset the bar made current (the common one's copy when none).
  static Scene::eClipper& CurrentPreset();
  // The current preset was edited: when it is one of the map's (not the
  // scratch region of no name), the map is marked changed; no operation
  // records preset edits.
  static void PresetEdited();
  // The box of an index (kBoxCamera, kBoxPather, kBoxWorld) of a preset.
  static Box2& BoxOf(Scene::eClipper& preset, int index);

  bool IsDragging() const { return dragging_; }
  uint8_t GetEdge(int box) const { return edges_[static_cast<size_t>(box)]; }
  bool AnyEdge() const;
  bool GetSavedBoxWorld() const { return savedBoxWorld_; }

 private:
  std::array<uint8_t, 3> edges_{};
  bool dragging_ = false;
  bool active_ = false;
  bool savedBoxWorld_ = false;
};

}  // namespace SceneEditor
