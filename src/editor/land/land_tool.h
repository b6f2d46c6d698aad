// The land tools: every brush of the terrain editing mode is an
// eLandEditorTool, made by name from a registry that static initialisers
// fill (CreateLandTool; an unknown name is fatal). A tool keeps the brush
// shared by all of them (sharpness: the strength at the rim relative to the
// centre; intensity: the overall strength; radius in world units) and stores
// it in the editor desktop state under "land_editor/<name>", each value only
// when it differs from its default.
//
// Brush falloff at squared horizontal distance d2 from the centre, radius r:
// (d2 (sharpness - 1) / r2 + 1) intensity, which is intensity at the centre,
// sharpness x intensity on the rim and linear in d2 between.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "editor/desktop_state.h"
#include "math/vec3.h"

class eBoundingArea;

namespace SceneEditor {

class eLandContext;
class eLandEditor;
struct eLandCreateInfo;

// What the mode passes to every brush application: +1 for the left button,
// -1 for the right; the step's signed amount (0.01 per millisecond of stroke,
// 1.0 for one-shot applications).
struct eBrushParams {
  int32_t sign = 1;
  float amount = 1.0f;
  // A one-shot application over the whole land (the texture tool's
  // "Fill"); a brush of any radius never is one.
  bool fill = false;
};

class eLandEditorTool : public State::eSerializer {
 public:
  static constexpr float kDefaultSharpness = 0.5f;
  static constexpr float kDefaultIntensity = 0.5f;
  static constexpr float kDefaultRadius = 100.0f;
  // The radius the keyboard keeps to (0.5 to 150 metres).
  static constexpr float kMinRadius = 10.0f;
  static constexpr float kMaxRadius = 3000.0f;

  eLandEditorTool() = default;

  const char* GetServerName() const override { return "land tool"; }
  // "brushSharpness", "brushIntensity", "brushRadius"; each is written only
  // when it differs from its default. A radius read is kept to
  // [kMinRadius, kMaxRadius] (ClampRadius).
  void DDA_Handle() override;
  // The value within [kMinRadius, kMaxRadius]; not a finite number: the
  // default radius.
  static float ClampRadius(float value);

  virtual void OnNewLand(const eLandCreateInfo& info) { (void)info; }
  // CTRL+click: take the setting under the point.
  virtual void Pick(const Vec3& point) { (void)point; }
  virtual void ApplyArea(const eBoundingArea& area, const eBrushParams& params) {
    (void)area;
    (void)params;
  }
  // One stroke step at a point (world coordinates).
  virtual void ApplyBrush(const Vec3& point, const eBrushParams& params) {
    (void)point;
    (void)params;
  }
  virtual void BeginStroke() {}
  virtual void EndStroke() {}
  // The land-changed bits the tool's strokes cause (1 mesh, 2 heights, 4
  // grass).
  virtual int32_t ChangeKinds() { return 0; }
  // Whether the brush sliders apply.
  virtual bool UsesBrush() { return true; }
  // Whether the stroke about to begin changes only what lies under its
  // brush and keeps the land's layout: each step (and ApplyArea) writes
  // only the faces listed in the mesh cells under the square of the brush
  // radius around its point (as eBigMesh::eCellRange finds them) with
  // their vertices, and the land heightmap's cells under that square, and
  // adds or removes no face, vertex, material or grid cell. Such strokes
  // are kept in the history as what they touch; the others whole.
  virtual bool ChangesWithinBrush() { return false; }
  // Whether the tool hands the running stroke's history each mesh vertex
  // before it writes it (and records the mesh cells itself where it writes
  // face words or cannot tell its vertices), so that the mode need not
  // record the mesh cells under its brush.
  virtual bool RecordsItsVertices() { return false; }

  // Keeps the editor and the land context and joins the desktop state under
  // "land_editor/<name>".
  void Init(eLandEditor* editor);

  float Falloff(float d2) const { return (d2 * (sharpness - 1.0f) / (radius * radius) + 1.0f) * intensity; }

  const eTag& GetName() const { return name_; }
  eLandEditor* GetEditor() const { return editor_; }

  float sharpness = kDefaultSharpness;
  float intensity = kDefaultIntensity;
  float radius = kDefaultRadius;

 protected:
  friend eLandEditorTool* CreateLandTool(const char* name, eLandEditor* editor);

  eTag name_;
  eLandEditor* editor_ = nullptr;
  eLandContext* land_ = nullptr;
};

// One node of the tool registry, appended at the tail by a static
// initialiser beside the tool's class.
struct eLandToolRegistration {
  using eCreator = eLandEditorTool* (*)();
  eLandToolRegistration(const char* toolName, eCreator toolCreator);
  eLandToolRegistration(const eLandToolRegistration&) = delete;
  eLandToolRegistration& operator=(const eLandToolRegistration&) = delete;

  const char* name;
  eCreator creator;
  // Mutable: the records are const objects, and the record registered
  // after one writes this link in it.
  mutable eLandToolRegistration* next = nullptr;
};

// The tool of that name (any letter case), named and initialised; fatal
// "LandEditor tool  \"<name>\" is undefined!" when no tool bears it.
eLandEditorTool* CreateLandTool(const char* name, eLandEditor* editor);

}  // namespace SceneEditor
