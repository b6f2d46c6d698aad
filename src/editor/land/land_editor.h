// The terrain editing mode ("land_manager"): the designer reshapes the map's
// land with brush strokes of six tools (made in a fixed order, so that bars
// address them by index: 0 "height", 1 "color", 2 "polygon", 3 "texture",
// 4 "terrain", 5 "grass").
//
// A stroke runs from a button press to its release (left: sign +1, right:
// -1; the other button restarts it with the other sign). Every mouse move
// while it runs is one step whose amount is the time since the previous step
// at 0.01 per millisecond, signed, so the brush's strength does not depend on
// how often the mouse reports: a still mouse makes no step. A step counts a
// quarter of a second at most (kMaxStepMs), so a stall or a long still spell
// is no jump, while every frame rate from 4 a second up raises as much a
// second. Y, X and Space
// during a stroke hold the brush on a line: Y keeps x, X keeps y (through the
// ground point where the key was pressed), Space the line from the stroke's
// start point towards the mouse.
//
// Tools report what their steps changed (MarkChanged: 0 the mesh's extent,
// 1 mesh heights); the stroke's end runs the updates of each kind once
// (ApplyChangeKind) and raises "cmUpdateLMBar" (all tools, code 6 + kind).
//
// The land context is bound when a scene has been set up (event 1011) and
// cleared when it is torn down (1013) or the program exits (4). A map
// without land takes no strokes and no picks: nothing could receive them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/control/scene_editor.h"
#include "editor/land/land_tool.h"
#include "geometry/bounding_area.h"
#include "math/mat34.h"
#include "math/vec2.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"

class eHeightmap;

namespace SceneEditor {

namespace History {
class eOperationLand;
}

class eLandContext;

class eLandEditor : public eSceneEditor {
 public:
  static constexpr const char* kModeName = "land_manager";
  static constexpr const char* kUpdateEventName = "cmUpdateLMBar";
  // Events the mode hears beside the base's.
  static constexpr int kEventShutdown = 4;
  static constexpr int kEventSceneReady = 1011;
  static constexpr int kEventPlayStarts = 1055;
  static constexpr int kEventEditorRestored = 1056;
  // Stroke state (the drag state of the scene control).
  static constexpr int kStroking = 2;
  // Tool indices.
  enum : int32_t { kToolHeight, kToolColor, kToolPolygon, kToolTexture, kToolTerrain, kToolGrass, kToolCount };
  // "cmUpdateLMBar": tool mask 255 is every tool; the codes.
  static constexpr int32_t kAllTools = 255;
  enum : int32_t {
    kCodePicked = 1,
    kCodeBound = 2,
    kCodeUndone = 3,
    kCodeBarShown = 4,
    kCodeBarHidden = 5,
    kCodeMeshChanged = 6,
    kCodeHeightsChanged = 7
  };
  // Input codes from the scene view.
  static constexpr int32_t kKeyY = 21;
  static constexpr int32_t kKeyX = 45;
  static constexpr int32_t kKeySpace = 57;
  static constexpr int32_t kLeftButton = 256;
  static constexpr int32_t kRightButton = 512;
  static constexpr uint32_t kModCtrl = 0x2000000;
  // Stroke amount per tick of the 10000-per-millisecond step clock.
  static constexpr float kAmountPerStep = 0.000001f;
  // The most stroke time one step counts (a frame at 4 frames a second).
  static constexpr int64_t kMaxStepMs = 250;

  // Binds the land context and makes the six tools.
  eLandEditor();
  ~eLandEditor() override;

  void HandleEvent(eEvent& event) override;
  // Current outside play, the mode takes the scene's land patches off (the
  // designer shapes the map's own land, and a save writes the map's own
  // files); they are put back when another mode becomes current and while
  // play runs.
  void Activate(bool active) override;
  // Outside a stroke the base's; during one a step only.
  void OnMouseMove(const tPoint2<int>& point) override;
  bool OnInputDown(const eInputEvent& event) override;
  bool OnInputUp(const eInputEvent& event) override;
  // The default cursor with exactly CTRL held, else cursor slot 3.
  bool UpdateCursor() override;
  // The base's drawing, then the brush outline while the mouse is over the
  // scene view and the modifiers are not exactly CTRL.
  void OnFrame(Render::eContext& context) override;
  // A ring of brush-border sprites, one a metre, around the point at the
  // current tool's radius on the land; the ring turns a little each call.
  void DrawBrushOutline(Render::eContext& context, const Vec3& centre);
  // The angle at which the next ring's first picture stands.
  static float GetOutlinePhase();

  // Makes the tool current; a running stroke ends.
  void SelectTool(int32_t index);
  // The current tool's Pick at the ground under the mouse, then
  // "cmUpdateLMBar" (the tool, code 1). Nothing without land.
  void PickWithTool();
  void MarkChanged(int32_t kind) { changedKinds_ |= 1u << kind; }
  // Nothing without land.
  void BeginStroke();
  void StrokeStep();
  // Only while a stroke runs.
  void EndStroke();
  // The updates after a stroke that changed kind k (0 mesh, 1 heights).
  virtual void ApplyChangeKind(int32_t kind);
  // Mesh heights into the heightmap's level-0 cells over the box (world):
  // every grid node inside a mesh face that reaches into the box (in x and
  // y, edges included; faces of the other winding hold nothing; faces off
  // the box leave their cells as they are) takes the face's height there,
  // truncated toward zero, and loses its exclusion mark; nodes outside the
  // grid are skipped, so the border keeps its cells. The height range
  // widens to the heights written and the slopes of the box follow.
  // `placement` places the heightmap in the world.
  void HeightmapFromMesh(eHeightmap& heightmap, const Mat34& placement, const eBoundingBox2& box);
  // The normals of the vertices within 120 units of the dirty box, from the
  // territory's ground around each (itself and eight points a metre away).
  void UpdateMeshNormals();
  // Binds the land context, then "cmUpdateLMBar" (tools 2 and 3, code 2).
  void BindLand();
  // Every decal view of the scene's entities is projected onto the land
  // again at its next update: its placed flag goes and the root bone of its
  // tree is flagged for an update.
  void RefreshDecals();
  // Applies (1) or removes (0) the land patches of every entity of the
  // current scene and of the entities linked to them.
  static void ApplyLandPatches(int32_t mode);
  // Writes the land files beside the map (the level's folder): "map.grs"
  // with force or changed grass; "map.ply" and "map.net" with force,
  // changed mesh or heights, a missing file or a map saved under a new
  // name. A land some patch is applied to is not written: its files are
  // copied from the source level when one other than the current is named,
  // else the designer is told it is NOT SAVED and the flags stay. A file
  // that cannot be stored keeps the old one and its flag; false then.
  [[nodiscard]] bool Save(bool force, const std::string& sourceLevel, bool renamed = false);
  // Grows the heightmap (placed in the world by `placement`) by whole cells
  // of the fill value until its grid covers the box (world).
  static void GrowHeightmapToBox(eHeightmap& heightmap, const Mat34& placement, const eBoundingBox2& box);
  // Builds the landscape of a new map from the setup's parameters: a flat
  // textured lattice mesh of the map size centred on the origin, the
  // heightmaps under it, the terrain type over it, the grass grid, the
  // camera clip region and target, and the path networks. A mesh that has
  // faces already is only laid out on the new lattice again. Nothing
  // without land.
  void CreateLand(const eLandCreateInfo& info);
  // The texture tool's fill as one stroke (ApplyOnce).
  void ApplyTextureOnce();
  // One application of the tool over the area as a stroke of its own: one
  // undoable operation of the tool's change kinds, the tool's stroke start
  // and end and the end-of-stroke updates over the area's box, whichever
  // tool is current (it stays current). Nothing without land.
  void ApplyOnce(int32_t index, const eBoundingArea& area, const eBrushParams& params);

  // The ground under a desktop pixel: the land heightmap's when it has one
  // (the view ray between its highest and lowest heights), else the
  // scene's general pick. Over no ground: the last ground point found.
  Vec3 GetGroundPoint(const tPoint2<int>& pixel);
  // The ground under the mouse.
  Vec3 GetMouseGroundPoint();
  // The land heightmap's height at a world point plus the land entity's
  // height (the entity's height alone without a heightmap).
  float GetLandHeight(const Vec3& point);
  // Raises "cmUpdateLMBar" with a tool mask and a code.
  void RaiseUpdate(int32_t toolMask, int32_t code);

  eLandEditorTool* GetTool(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(tools_.size()) ? tools_[static_cast<size_t>(index)] : nullptr;
  }
  eLandEditorTool* GetCurrentTool() const { return GetTool(currentTool_); }
  int32_t GetCurrentToolIndex() const { return currentTool_; }
  int32_t GetToolCount() const { return static_cast<int32_t>(tools_.size()); }
  int32_t GetSign() const { return sign_; }
  float GetAmount() const { return amount_; }
  const eBoundingBox2& GetDirtyBox() const { return dirtyBox_; }
  uint32_t GetChangedKinds() const { return changedKinds_; }
  bool IsLineConstrained() const { return lineConstrained_; }
  const Vec2& GetLineAnchor() const { return lineAnchor_; }
  const Vec2& GetLineDirection() const { return lineDirection_; }
  const Vec2& GetStrokeStart() const { return strokeStart_; }
  // Where the last step applied the brush (after the line constraint).
  const Vec3& GetLastStepPoint() const { return lastStepPoint_; }
  int GetUpdateEventId() const { return updateEvent_; }
  eLandContext& GetLand() const { return *land_; }

  // The running stroke's operation, or null (none, or the history let it
  // go).
  History::eOperationLand* GetStroke() const;
  // For the running stroke's history: the places a brush of radius r at the
  // world point may write (the mesh cells under its square unless `mesh` is
  // false, the land heightmap's cells under it); the land heightmap's cells
  // under a world box, grown by `margin` cells (and one for the rounding of
  // the box).
  void TouchBrush(const Vec3& point, float r, bool mesh);
  void TouchHeights(const eBoundingBox2& world, int32_t margin);

 private:
  // The dirty box grown by the circle of the current tool's radius there.
  void GrowDirtyBox(const Vec3& point);
  void ConstrainToLine(int32_t key);

  int32_t sign_ = 0;
  float amount_ = 1.0f;
  std::vector<eLandEditorTool*> tools_;
  int32_t currentTool_ = 0;
  eBoundingBox2 dirtyBox_;
  int64_t previousStep_ = 0;
  bool lineConstrained_ = false;
  Vec2 lineAnchor_;
  Vec2 lineDirection_;
  // Where the stroke began: Space measures from here even after X or Y.
  Vec2 strokeStart_;
  Vec3 lastStepPoint_ = Vec3::Zero;
  Vec3 lastGround_ = Vec3::Zero;
  int updateEvent_ = 0;
  uint32_t changedKinds_ = 0;
  eLandContext* land_ = nullptr;
  // The running stroke's operation (owned by the history).
  History::eOperationLand* stroke_ = nullptr;
  // "/interface/editor/brushBorder", loaded at the first outline.
  tRef<eSprite> brushBorder_;
};

}  // namespace SceneEditor
