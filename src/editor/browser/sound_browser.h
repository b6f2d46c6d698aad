// The sound picker ("sound_browser"): the sound files of the repository
// below "/sound/" (".wav"), one folder at a time, as the browser of the
// sound properties of speakers and mission commands. Its "value" is the
// chosen name relative to "/sound/" without the extension
// ("/sound/weapons/shot.wav" is "weapons/shot"). A single click does not
// open a folder (a double click or Enter does); "ok" is enabled on any row
// but the parent row.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/browser/browser.h"
#include "gui/widgets/dialog_box.h"

namespace SceneEditor {

class eSoundBrowser : public eBrowser {
 public:
  eSoundBrowser();
  void FillItems() override;
  // After a selection change it raises 4 once more, so that its box also
  // hears a selection that became empty.
  void OnNotify(eNotifyInfo& info) override;
};

class eSoundBrowserBox : public eDialogBox {
 public:
  static constexpr int32_t kCommandSelection = 9;
  static constexpr int32_t kCommandActivated = 10;

  eSoundBrowserBox();
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void DDA_Handle() override;

  // The folder shown followed by the selected row; empty without a row.
  std::string GetValue() const;

  eSoundBrowser* list = nullptr;
};

}  // namespace SceneEditor
