// The property group ("property_browser"): a captioned frame inside the
// editor bars that shows, in one property editor, the properties of what
// the current editing mode has selected (merged: a property several objects
// share is one row), and writes an edit back to every selected object after
// recording one "Props" operation in the undo history for the editor's
// selection (GetEditorSelection), so that undo restores the values.
//
// The group keeps no copy of the objects: its owner rebuilds it (command 4,
// or Rebuild) whenever the selection may have changed. A write that an
// object refuses leaves the marks of the changed values and rebuilds, so
// the editor shows the object's actual values.
//
// Notify code 3 after every edit it applied.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/group.h"

namespace DDA {
class eServer;
}
namespace GUI {
class eDDAEditor;
}

namespace SceneEditor {

class ePropertyBrowser : public eGroup {
 public:
  // The editor's code 5 (an edit waits to be applied) and code 3.
  static constexpr int32_t kCommandEdited = 3;
  static constexpr int32_t kCommandRebuild = 4;
  static constexpr int32_t kNotifyApplied = 3;

  void Create() override;
  // The editor takes the client panel's size.
  void OnSize() override;
  void OnNotify(eNotifyInfo& info) override;

  // Lists the selected objects' properties again and sets the caption.
  void Rebuild();
  // The current mode's selected objects that have a property object, then,
  // under game control, its active unit unless already listed.
  static std::vector<DDA::eServer*> SelectedObjects();
  // " Properties ", " Properties for 'x' " or " Properties for n 'x' " (x
  // "objects" when the type names differ).
  static std::string Caption(const std::vector<DDA::eServer*>& objects);

  GUI::eDDAEditor* editor = nullptr;

 private:
  void ApplyEdit();
};

}  // namespace SceneEditor
