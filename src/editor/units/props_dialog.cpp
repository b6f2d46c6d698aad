/*
 * Wraps a property tree editor in a titled group and passes its edit notifications on to the
 * parent under the dialog's own code.
 */
#include "editor/units/props_dialog.h"

#include "gui/dda/dda_editor.h"
#include "gui/widgets/group.h"

namespace SceneEditor {

void ePropsDialog::Create() {
  eDialog::Create();
  eGroup* group = GUI::CreateGroup(this, " Properties ", tPoint2<int>(0, 0));
  eDialog* inside = group->client ? group->client : group;
  editor_ = new GUI::eDDAEditor();
  // Editable: no read-only look.
  editor_->GetDesc().look &= static_cast<uint8_t>(~GUI::eDDAEditor::eDesc::kGameLook);
  editor_->Create();
  editor_->SetParent(inside);
  editor_->Resize(230, 320);
  // A value changed in the editor.
  editor_->MapNotify(this, 4, kCommandEdited);
  inside->SetSize(-1, -1);
  group->SetSize(-1, -1);
  SetSize(-1, -1);
}

void ePropsDialog::SetServer(DDA::eServer* server) {
  // Showing the same object again leaves its pending edits as they are.
  if (server == server_) return;
  // Must run while the editor still shows the old object, which therefore has to be alive when
  // another one is set.
  if (editor_->IsModified()) editor_->ApplyChanges();
  server_ = server;
  editor_->SetServer(server);
}

void ePropsDialog::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandEdited) {
    RaiseNotify(kNotifyEdited);
    return;
  }
  eDialog::OnNotify(info);
}

}  // namespace SceneEditor
