// The new landscape's setup on the land editor bar: the property window
// over the program's create info, its checks, and the question when it is
// cancelled. Each failed check or "No" opens the window again.
#include <string>

#include "editor/land/land_bars.h"
#include "editor/land/land_create_info.h"
#include "gui/cursors.h"
#include "gui/dda/server_box.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/standard_boxes.h"
#include "io/key_tree.h"
#include "io/resource_name.h"

namespace SceneEditor {

namespace {

constexpr int32_t kSetupWidth = 350;
constexpr int32_t kSetupHeight = 236;
constexpr int32_t kSetupConfirmNo = 6;

}  // namespace

void eLandEditorBar::HandleEvent(eEvent& event) {
  if (event.id == kEventNewMap) {
    eNotifyInfo info;
    info.command = kCommandSetup;
    OnNotify(info);
  }
  eSceneControlBar<eLandEditor>::HandleEvent(event);
}

void eLandEditorBar::OpenLandSetup() {
  eLandCreateInfo& info = LandCreateInfo();
  // A missing node is the key tree's fatal error: the editor's keys ship
  // with the game.
  info.bitmap = eResourceName(eRegistry::eKey("editor/ground_texture").GetNode()->value).str();
  auto* box = new GUI::eDDAServerBox();
  // The size is the property list's: the box is made around it, with its
  // title and its OK and Cancel below the list.
  box->desc.width = kSetupWidth;
  box->desc.height = kSetupHeight;
  box->desc.title = "Setup landscape";
  box->Create();
  box->SetServer(&info);
  box->MapNotify(this, eDialogBox::kOk, kCommandSetupOk);
  box->MapNotify(this, eDialogBox::kCancel, kCommandSetupCancel);
  box->Activate();
}

void eLandEditorBar::AcceptLandSetup() {
  const eLandCreateInfo& info = LandCreateInfo();
  const std::string failure = CheckLandCreateInfo(info);
  if (!failure.empty()) {
    eMessageBox* message = GUI::ShowMessage(failure);
    if (message) message->MapNotify(this, eDialogBox::kOk, kCommandSetup);
    return;
  }
  if (!mode) return;
  GUI::SetCursorOverride(1);  // busy
  mode->CreateLand(info);
  GUI::ResetCursorOverride();
}

void eLandEditorBar::CancelLandSetup() {
  eConfirmBox* confirm = GUI::ShowConfirm("Do you want to work with an empty landscape?");
  if (confirm) confirm->MapNotify(this, kSetupConfirmNo, kCommandSetup);
}

}  // namespace SceneEditor
