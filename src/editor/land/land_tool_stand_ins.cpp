// The tools whose brushes are not built yet: each answers its change kinds
// and whether the brush sliders apply, so that the mode keeps its six tools
// in their fixed order, and its brush does nothing (said once in the log).
#include <cstdint>

#include "core/format.h"
#include "core/log_message.h"
#include "editor/land/land_tool.h"

namespace SceneEditor {

namespace {

template <int32_t Kinds, bool Brush>
class eStandInTool : public eLandEditorTool {
 public:
  void BeginStroke() override {
    static bool said = false;
    if (said) return;
    said = true;
    Core::eLogMessage(Core::eLogMessage::Debug)
        << (eFormat("LandEditor: the \"%s\" tool is not built yet; its brush changes nothing\n") << GetName().GetText())
               .GetText();
  }
  int32_t ChangeKinds() override { return Kinds; }
  bool UsesBrush() override { return Brush; }
};

template <int32_t Kinds, bool Brush>
eLandEditorTool* CreateStandInTool() {
  return new eStandInTool<Kinds, Brush>();
}

const eLandToolRegistration s_color("color", &CreateStandInTool<1, true>);
const eLandToolRegistration s_texture("texture", &CreateStandInTool<1, true>);
const eLandToolRegistration s_terrain("terrain", &CreateStandInTool<2, false>);

}  // namespace

}  // namespace SceneEditor
