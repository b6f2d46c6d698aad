// The properties dialog of the breed editor: the reflected properties of
// the shown object (a human breed) in a property tree editor, editable.
// Showing another object first writes the edits still pending in the
// editor into the one shown so far.
//
// Notify code 3 after an edit in its editor.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "gui/dialog.h"

namespace DDA {
class eServer;
}

namespace GUI {
class eDDAEditor;
}

namespace SceneEditor {

class ePropsDialog : public eDialog {
 public:
  static constexpr int32_t kCommandEdited = 20;
  static constexpr int32_t kNotifyEdited = 3;

  // A group " Properties " holding the 230 x 320 editor.
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // Shows the server (not owned; none: nothing).
  void SetServer(DDA::eServer* server);
  DDA::eServer* GetServer() const { return server_; }
  GUI::eDDAEditor* GetEditor() const { return editor_; }

 private:
  DDA::eServer* server_ = nullptr;
  GUI::eDDAEditor* editor_ = nullptr;
};

}  // namespace SceneEditor
