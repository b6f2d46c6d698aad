// The colour tool ("color", tool 1): paints the vertex colours of the
// land's big mesh. Each step pulls the red, green and blue of every vertex
// inside the brush toward the tool's colour (left button) or its complement
// (right button) by at most 3 per channel, scaled by the brush falloff, so a
// stroke tints gradually whatever the frame rate; alpha (the texture blend
// weight) is left alone. CTRL+click takes the colour of the land under the
// mouse, weighted over the three corners of the face there.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/land/land_tool.h"

namespace SceneEditor {

class eLE_ColorTool : public eLandEditorTool {
 public:
  static constexpr uint32_t kDefaultColor = 0xFF7F7F7F;
  static constexpr int32_t kMaxStep = 3;

  void Pick(const Vec3& point) override;
  void ApplyBrush(const Vec3& point, const eBrushParams& params) override;
  int32_t ChangeKinds() override { return 1; }
  bool UsesBrush() override { return true; }
  // Colours the vertices of the faces of the cells under the brush.
  bool ChangesWithinBrush() override { return true; }

  // 0xAARRGGBB: bytes blue, green, red, alpha in memory, as the vertices
  // hold their diffuse colour.
  uint32_t color = kDefaultColor;
};

}  // namespace SceneEditor
