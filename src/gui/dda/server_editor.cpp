/*
 * Runs a window that edits one owned reflected object and keeps it in a file. Buttons, bound keys,
 * the property editor and the dialogs it opens all report back as numbered commands, and OnNotify
 * works as the state machine that links them. Questions to the user do not block: each answer is
 * mapped to a further command, and what remains to be done waits in afterSave_, newFilePath and
 * proposedName_. The property editor holds a plain pointer to the object in document_, so it has
 * to let go before that object is deleted and be given the new one afterwards.
 */
#include "gui/dda/server_editor.h"

#include <string>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "device/key_code.h"
#include "gui/dialog_factory.h"
#include "gui/dialog_states.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/standard_boxes.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace GUI {

namespace {

// Sent to every document editor when the editors close (the desktop goes).
constexpr int kEventCloseEditors = 3;
constexpr uint32_t kCtrlKey = Device::Input::kCtrl | Device::Input::kAnyDouble;

// Registered during static initialisation. The text is the same as the tag GetStateClass returns,
// so change both together.
const DialogState::eKindNode g_serverEditorKind("dda_server_editor", &CreateDDAServerEditorState);

// The tag is built on the first call, so its use does not depend on the order in which static
// objects are initialised.
const eTag& ServerEditorStateClass() {
  static const eTag tag("dda_server_editor");
  return tag;
}

// Sets one property of the file dialog; a dialog without it is a fault of
// the program's dialog classes.
void SetDialogProperty(eDialog& dialog, const char* name, const DDA::eValue& value) {
  if (!DDA::Set(dialog, DDA::ePath(name), value, nullptr)) {
    ERROR_REPORT(DDA::FormatNotFound("Property", dialog, name).c_str());
  }
}

// The type travels with the packed text: paths are passed as eResourceName and plain text as
// std::string, to suit the property being set.
DDA::eValue TextValue(const std::string& text, const std::type_info* type) {
  DDA::eValue value;
  value.PackStr(text.c_str(), type);
  return value;
}

// A Save As name must name a file inside the game folder: "/" starts the
// game tree and "//" the working folder, both inside it.
bool IsWritableName(const std::string& name) {
  // At most two slashes are removed: "//maps/a" is checked as "maps/a", while "///a" is checked as
  // "/a". A name of slashes alone, such as "/", becomes empty and is refused.
  std::string_view relative = name;
  for (int slash = 0; slash < 2 && !relative.empty() && relative.front() == '/'; ++slash) relative.remove_prefix(1);
  return !relative.empty() && IO::StaysInsideFolder(relative);
}

}  // namespace

// The signature must directly follow the block start, because ReadDocument opens the file by that
// same signature. The writer stays open, so a caller can add more after the block.
void WriteDocument(DDA::eServer& document, eSDLWriter& writer, const std::string& signature) {
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  writer.Stream().WriteIdent(signature.c_str(), -1);
  DDA::Pack(document, writer);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

void WriteDocument(DDA::eServer& document, const eResourceName& name, const std::string& signature) {
  eSDLWriter writer(name);
  WriteDocument(document, writer, signature);
  writer.Close();
}

// Fills the object in place, and properties the file leaves out are not reset. Pass a newly made
// object, as LoadDocument does.
void ReadDocument(DDA::eServer& document, const eResourceName& name, const std::string& signature) {
  eSDLReader reader(name, signature.c_str());
  DDA::Unpack(document, reader);
  reader.Close();
}

// --- eRsc --------------------------------------------------------------------------------------

void eRsc<eDDAServerBox>::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandApply) {
    ApplyEdits();
    return;
  }
  // The overwrite question's yes and a name that needs no question both arrive here. The write
  // command then goes back through the virtual OnNotify, where the derived editor takes over
  // newFilePath and saves.
  if (info.command == kCommandConfirmed) {
    SendNotify(kCommandWrite, nullptr);
    return;
  }
  eDDAServerBox::OnNotify(info);
}

void eDDAServerEditorState::DDA_Handle() {
  eDialogBoxState::DDA_Handle();
  if (DDA::BeginGroup("editor_state")) {
    editorState.DDA_Handle();
    DDA::EndGroup();
  }
}

DDA::eServer* CreateDDAServerEditorState() { return new eDDAServerEditorState(); }

// --- The document editor ---------------------------------------------------------------------------

eDDAServerEditor::eDDAServerEditor() {
  desc.abilities = 15;
  desc.options |= eDDAEditor::eDesc::kAcceptApply;
  // The complement is computed as an int, so the cast brings it back to the eight bits of the
  // mask.
  desc.options &= static_cast<uint8_t>(~eDDAEditor::eDesc::kEnterEdits);
  desc.boxStyle = 0;
}

eDDAServerEditor::~eDDAServerEditor() = default;

void eDDAServerEditor::HandleEvent(eEvent& event) {
  eDialogBox::HandleEvent(event);
  // Destroy is called directly and not through kCommandClose, so this path does not ask about
  // unsaved changes. It stays the last statement because the window should not be touched after
  // it.
  if (event.id == kEventCloseEditors) Destroy();
}

void eDDAServerEditor::OnTimer(int key) {
  if (key == 1) {
    UpdateTitle();
    return;
  }
  eDDAServerBox::OnTimer(key);
}

// The base Create must run first, since it supplies the editor that is placed below the buttons.
// The size is settled last, once the buttons and the editor have their places.
void eDDAServerEditor::Create() {
  SetCascading(false);
  eDDAServerBox::Create();
  ShowStatusBar();
  flags &= ~kModal;
  OnModalChanged();
  if (GetSize().x != 100 || GetSize().y != 100) Resize(100, 100);
  const Rect client = GetClientRect();
  int32_t x = client.left;
  int32_t height = 0;
  const struct {
    const char* text;
    int32_t command;
  } buttons[] = {
      {"New", kCommandNew}, {"Open...", kCommandOpen}, {"Save", kCommandSave}, {"Save As...", kCommandSaveAs}};
  for (const auto& entry : buttons) {
    eDialog* button = CreateTextButton(this, entry.text, {x, client.top});
    button->MapNotify(this, 3, entry.command);
    // Buttons stand in a row with gaps of 5: with the client area starting at 4 and a first button
    // 40 wide, the second starts at 49. The height kept is the last button's, and the editor is
    // placed 10 below it.
    x += button->GetSize().x + 5;
    height = button->GetSize().y;
  }
  editor->SetLocation({client.left, client.top + height + 10});
  // The editor's notification 4 arrives as kCommandApply, which eRsc turns into a call of
  // ApplyEdits.
  editor->MapNotify(this, 4, kCommandApply);
  SetSize(-1, -1);
  Resize(GetSize().x + 5, GetSize().y + GetStatusBarHeight() + 5);
  // Makes the first document through the derived class's NewDocument. kCommandNewNow is used
  // because there is nothing yet to ask about.
  SendNotify(kCommandNewNow, nullptr);
  // The keys send the same commands as the buttons, so they lead to the same questions about
  // unsaved changes.
  BindKey(24 | kCtrlKey, kCommandOpen, this);
  BindKey(31 | kCtrlKey, kCommandSave, this);
  BindKey(49 | kCtrlKey, kCommandNew, this);
  Subscribe(kEventCloseEditors);
  UpdateTitle();
}

// Composes the whole title anew: with the document name "Particles", no file and unsaved changes
// it gives "Editor - [Particles Untitled] *".
void eDDAServerEditor::UpdateTitle() {
  std::string title = "Editor - [";
  if (!documentName.empty()) title += documentName + " ";
  if (!filePath.empty()) {
    eResourceName name(filePath);
    std::string root = GetRootFolder();
    // The shortened copy only tells whether the root is more than a single "/". With a root of "/"
    // or an empty one the name is left untrimmed; otherwise TrimRoot gets the full root folder.
    if (!root.empty() && root.back() == '/') root.pop_back();
    if (!root.empty()) name.TrimRoot(GetRootFolder());
    title += name.GetPart(eResourceName::PartNoExtension);
  } else {
    title += "Untitled";
  }
  title += "]";
  if (IsModified()) title += " *";
  // This runs on each tick of the timer, so the title is set only when its text differs.
  if (GetTitle() != title) SetTitle(title);
  // Sets the timer again for the next check. The "*" depends on this polling, as no notification
  // from the document updates the title.
  SetTimer(1, 200);
}

bool eDDAServerEditor::IsModified() { return document_ && DDA::IsModified(*document_); }

void eDDAServerEditor::ApplyEdits() {
  if (editor && document_) editor->ApplyModified(document_.get());
}

std::string eDDAServerEditor::GetRootFolder() const {
  eResourceName root("/");
  root.Normalize();
  return root.str();
}

// The editor lets go before reset deletes the old object, or it would keep a dangling pointer. It
// is not pointed at the new object here: the caller does that with SetServer.
void eDDAServerEditor::SetDocument(DDA::eServer* document) {
  if (editor && editor->GetServer() == document_.get()) editor->SetServer(nullptr);
  document_.reset(document);
}

DDA::eServer* eDDAServerEditor::ReleaseDocument() {
  if (editor && editor->GetServer() == document_.get()) editor->SetServer(nullptr);
  return document_.release();
}

bool eDDAServerEditor::LoadDocument() {
  // Reads from filePath, so a caller sets that first and puts the old path back when the result is
  // false. With no document or no path it returns false without a message.
  if (!document_ || filePath.empty()) return false;
  // The file is read into a new document: read into the one shown, the
  // properties the file does not name would keep their old values, and a
  // damaged file would leave a mixture of both. The shown one stays until
  // the read succeeded.
  std::unique_ptr<DDA::eServer> shown = std::move(document_);
  // document_ is empty at this point, so a SetDocument call inside NewDocument neither deletes the
  // shown object nor takes it away from the editor.
  NewDocument();
  if (!document_) {
    SetDocument(shown.release());
    ShowMessage((eFormat("Can't open \"%1%\": no new %2% document") << filePath << documentName).GetText());
    return false;
  }
  try {
    const Error::eQuietScope quiet;
    ReadDocument(*document_, eResourceName(filePath), fileSignature);
  } catch (const Error::eCustom& error) {
    Error::Clear();
    // Through SetDocument: an editor that NewDocument pointed at the new
    // document lets go of it before it is deleted.
    SetDocument(shown.release());
    ShowMessage((eFormat("Can't open \"%1%\": %2% %3%") << filePath << error.message << error.location).GetText());
    return false;
  }
  // The old object is deleted when this function returns, so an editor still showing it must let
  // go now. The caller then gives the editor the new one.
  if (editor && editor->GetServer() == shown.get()) editor->SetServer(nullptr);
  return true;
}

// Turns a write error into false and leaves the message to the kCommandSave case. The modified
// marks are also cleared there, not here.
bool eDDAServerEditor::SaveDocument() {
  if (!document_ || filePath.empty()) return false;
  try {
    const Error::eQuietScope quiet;
    WriteDocument(*document_, eResourceName(filePath), fileSignature);
    return true;
  } catch (const Error::eCustom&) {
    Error::Clear();
    return false;
  }
}

// Returns null when the dialog cannot be created. The caller maps the dialog's notifications,
// since the commands to follow differ between opening and saving.
eDialog* eDDAServerEditor::OpenFileDialog(bool saving) {
  eDialog* dialog = CreateDialogOnDesktop(fileDialogName);
  if (!dialog) return nullptr;
  SetDialogProperty(*dialog, "root_folder", TextValue(GetRootFolder(), &typeid(eResourceName)));
  SetDialogProperty(*dialog, "value", TextValue(filePath, &typeid(eResourceName)));
  SetDialogProperty(*dialog, "exts", TextValue(fileExtension, &typeid(std::string)));
  DDA::eValue mustExist;
  // Opening requires an existing file; saving also accepts a new name.
  mustExist.Set(!saving);
  SetDialogProperty(*dialog, "file_must_exists", mustExist);
  SetDialogProperty(*dialog, "title", TextValue(saving ? saveTitle : openTitle, &typeid(std::string)));
  return dialog;
}

// Only yes and no are mapped to commands, so leaving the question in another way starts nothing
// from here.
void eDDAServerEditor::AskSaveChanges(int32_t yes, int32_t no) {
  eConfirmBox* box = ShowConfirm((eFormat("%1% was changed. Save changes?") << documentName).GetText());
  box->MapNotify(this, eDialogBox::kYes, yes);
  box->MapNotify(this, eDialogBox::kNo, no);
}

void eDDAServerEditor::EndWith(int32_t code) { EndDialog(code); }

// Also forgets the pending step, so a close, New or Open that was waiting for this save does not
// happen after a later, unrelated one.
void eDDAServerEditor::DropSaveAs() {
  afterSave_ = 0;
  // The proposed name was never chosen: the document stays untitled, so a
  // later Save asks again rather than writing there unasked.
  if (proposedName_) filePath.clear();
  proposedName_ = false;
}

void eDDAServerEditor::SaveThen(int32_t then) {
  // Stored before the command is sent, because the save reads it. It survives the detour through
  // Save As for an untitled document, until the file is written or the save is given up.
  afterSave_ = then;
  SendNotify(kCommandSave, nullptr);
}

void eDDAServerEditor::RunAfterSave() {
  const int32_t then = afterSave_;
  // Cleared before acting, so the next plain save does not repeat the step.
  afterSave_ = 0;
  // Closing ends the dialog directly: sending kCommandSaveThenClose again would start another
  // save, which would lead back here without end.
  if (then == kCommandSaveThenClose) {
    EndWith(kCommandSaveThenClose);
  } else if (then != 0) {
    SendNotify(then, nullptr);
  }
}

void eDDAServerEditor::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandClose:
      if (IsModified()) {
        AskSaveChanges(kCommandSaveThenClose, kCommandDiscardAndClose);
      } else {
        EndWith(kCommandClose);
      }
      return;
    case kCommandResized: {
      // The tree state is taken before the base handles the new size and given back afterwards, so
      // the resize does not lose it.
      eDDAEditor::eState kept;
      if (editor) editor->SaveState(&kept);
      eRsc<eDDAServerBox>::OnNotify(info);
      if (editor) editor->Refresh(&kept);
      return;
    }
    case kCommandSaveAs: {
      // An untitled document gets a name to fill the dialog: with the extension ".fx" it is
      // "untitled.fx" before Normalize. proposedName_ marks it as not chosen by the user, so
      // DropSaveAs can clear it again.
      if (filePath.empty()) {
        eResourceName proposed(std::string("untitled") + fileExtension);
        proposed.Normalize();
        filePath = proposed.str();
        proposedName_ = true;
      }
      eDialog* dialog = OpenFileDialog(true);
      if (!dialog) {
        afterSave_ = 0;
        return;
      }
      dialog->MapNotify(this, 3, kCommandSaveAsChosen);
      dialog->MapNotify(this, 4, kCommandSaveAsDropped);
      return;
    }
    case kCommandWrite:
      // Only now does the chosen name become the document's file. With filePath set, the save that
      // follows writes instead of asking for a name.
      filePath = newFilePath;
      proposedName_ = false;
      SendNotify(kCommandSave, nullptr);
      return;
    case kCommandNew:
      if (IsModified()) {
        AskSaveChanges(kCommandSaveThenNew, kCommandNewNow);
      } else {
        SendNotify(kCommandNewNow, nullptr);
      }
      return;
    case kCommandNewNow:
      filePath.clear();
      NewDocument();
      if (editor) editor->SetServer(document_.get());
      return;
    case kCommandOpen:
      if (IsModified()) {
        AskSaveChanges(kCommandSaveThenOpen, kCommandOpenDialog);
      } else {
        SendNotify(kCommandOpenDialog, nullptr);
      }
      return;
    case kCommandOpenDialog:
      if (eDialog* dialog = OpenFileDialog(false)) dialog->MapNotify(this, 3, kCommandOpenChosen);
      return;
    case kCommandOpenChosen: {
      if (!info.source) return;
      DDA::eValue value;
      if (!DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(eResourceName))) {
        ERROR_REPORT(DDA::FormatNotFound("Property", *info.source, "value").c_str());
      }
      std::string name;
      DDA::UnpackResourceName(value, name);
      const std::string shownPath = filePath;
      // LoadDocument reads from filePath, so the new name is put in before it is known to load.
      filePath = name;
      // A file that cannot be read leaves the document shown as it was,
      // with its own file.
      if (!LoadDocument()) filePath = shownPath;
      // Needed after a failure too: restoring the shown document may have taken it away from the
      // editor.
      if (editor) editor->SetServer(document_.get());
      return;
    }
    case kCommandSave:
      // afterSave_ is left alone here, so a pending step still follows once Save As has led back
      // to this command.
      if (filePath.empty()) {
        SendNotify(kCommandSaveAs, nullptr);
        return;
      }
      if (SaveDocument()) {
        if (document_) DDA::ClearModified(*document_);
        RunAfterSave();
      } else {
        // A failed save cancels the pending step; otherwise New, Open or closing would go on and
        // lose the unsaved changes.
        afterSave_ = 0;
        ShowMessage((eFormat("Can't save \"%1%\"") << filePath).GetText());
      }
      return;
    case kCommandSaveThenNew:
      SaveThen(kCommandNewNow);
      return;
    case kCommandSaveThenClose:
      SaveThen(kCommandSaveThenClose);
      return;
    case kCommandSaveThenOpen:
      SaveThen(kCommandOpenDialog);
      return;
    case kCommandDiscardAndClose:
      EndWith(kCommandDiscardAndClose);
      return;
    case kCommandSaveAsChosen: {
      if (!info.source) return;
      DDA::eValue value;
      if (!DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(eResourceName))) {
        ERROR_REPORT(DDA::FormatNotFound("Property", *info.source, "value").c_str());
      }
      std::string name;
      DDA::UnpackResourceName(value, name);
      if (!IsWritableName(name)) {
        DropSaveAs();
        ShowMessage((eFormat("Can't save \"%1%\" outside the game folder") << name).GetText());
        return;
      }
      // The name waits in newFilePath while the overwrite question is open. A no therefore leaves
      // a document that already had a file with that file.
      newFilePath = name;
      if (IO::Repository::Exists(eResourceName(newFilePath))) {
        eConfirmBox* box =
            ShowConfirm((eFormat("File \"%1%\" is already exists. Overwrite?") << newFilePath).GetText());
        box->MapNotify(this, eDialogBox::kYes, kCommandConfirmed);
        box->MapNotify(this, eDialogBox::kNo, kCommandSaveAsDropped);
      } else {
        SendNotify(kCommandConfirmed, nullptr);
      }
      return;
    }
    case kCommandSaveAsDropped:
      DropSaveAs();
      return;
    default:
      eRsc<eDDAServerBox>::OnNotify(info);
      return;
  }
}

// The document goes while the editor can still be told to let go of it, before the base detaches.
void eDDAServerEditor::Detach() {
  SetDocument(nullptr);
  eRsc<eDDAServerBox>::Detach();
}

void eDDAServerEditor::SaveState() {
  eDialogBox::SaveState();
  // When the state found is of another class the cast gives null, and only the base's part is
  // saved.
  if (auto* state = dynamic_cast<eDDAServerEditorState*>(FindState()); state && editor) {
    editor->SaveState(&state->editorState);
  }
}

void eDDAServerEditor::RestoreState() {
  eDialogBox::RestoreState();
  auto* state = dynamic_cast<eDDAServerEditorState*>(FindState());
  // A size of 0 by 0 is taken to mean that nothing was saved, so the window keeps what Create gave
  // it.
  if (!state || (state->size.x == 0 && state->size.y == 0)) return;
  // Refreshed before the resize command, whose handler saves the editor's current tree state and
  // puts it back; the restored state is then the one it keeps.
  if (editor) editor->Refresh(&state->editorState);
  SendNotify(kCommandResized, nullptr);
}

void eDDAServerEditor::MakeResizable() {
  eDialogBox::MakeResizable();
  if (GetLayout() && editor) GetLayout()->AddStretching(editor, 3);
}

eTag eDDAServerEditor::GetStateClass() const { return ServerEditorStateClass(); }

}  // namespace GUI
