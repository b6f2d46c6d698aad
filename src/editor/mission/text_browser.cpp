/*
 * Runs the dialog in which a designer picks, adds, renames, deletes and edits the mission's texts.
 * MissionTexts changes the shared text table, the browser list shows its keys, and the box ties
 * both to the preview and the edit line. Control enters through OnNotify, which turns button, list
 * and message box commands into calls such as AddTag, StoreEdited or Save. Text flows from the
 * table through UpdateView into the controls, and back through Apply and StoreEdited. The box's
 * caption holds the chosen tag, and the modified flag decides whether closing must first ask about
 * saving.
 */
#include "editor/mission/text_browser.h"

#include <algorithm>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/string_helpers.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "device/input_event.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "io/file_system.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/char_table.h"
#include "render/text/rich_text.h"
#include "scene/files/scene_manager.h"

namespace SceneEditor {

namespace {

// The factory only constructs and names the box. Its controls are made in Create, so the list and
// other control pointers are null until then.
const GUI::eDialogRegistrar g_textBrowser("text_browser", []() -> eDialog* {
  auto* box = new eTextBrowserBox();
  box->SetName("text_browser");
  return box;
});

constexpr int32_t kWidth = 620;
constexpr int32_t kHeight = 320;
// The preview spans 220 to 600 of the 620 wide box, which leaves 20 at the right and clears the
// 180 wide list at the left.
constexpr int32_t kPreviewLeft = 220;
constexpr int32_t kPreviewWidth = 380;
constexpr int32_t kPreviewHeight = 160;
using eMessage = Device::Input::eInputEvent;

constexpr uint32_t kRightButton = 0x200;  // the second mouse button
constexpr const char* kSubstitution = "$/";

// Plain ASCII ranges are compared on the unsigned value, so accented letters and other bytes from
// 0x80 up are refused whatever the locale.
bool IsTagCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '.' ||
         c == '-' || c == '/';
}

void RefuseTag(const std::string& typed) {
  GUI::ShowMessage(
      (eFormat("Invalid tag \"%1%\": use letters, digits, '_', '.', '-' and '/' only") << typed).GetText());
}

}  // namespace

// --- The table ----------------------------------------------------------------------------

namespace MissionTexts {

// Slashes may only separate non-empty names: "intro/00" passes, while "", "/00", "intro/" and
// "intro//00" fail.
bool IsValidTag(const std::string& typed) {
  if (typed.empty() || typed.front() == '/' || typed.back() == '/') return false;
  if (typed.find("//") != std::string::npos) return false;
  return std::all_of(typed.begin(), typed.end(), IsTagCharacter);
}

eResult Add(const std::string& folder, const std::string& typed, std::string& tag) {
  if (!IsValidTag(typed)) return eResult::Refused;
  // Set before the lookup, so that on Exists the caller still gets the full tag and can select the
  // entry already there.
  tag = Platform::ToLowerCopy(folder + typed);
  if (Core::FindText(tag.c_str())) return eResult::Exists;
  Core::SetText(tag, std::string());
  return eResult::Done;
}

// The typed text is the whole path below the prefix, so a rename can also move a text to another
// folder. The old tag is still in the table during the check, so typing the same name again, or
// changing only its case, gives Exists.
eResult Rename(const std::string& prefix, const std::string& old, const std::string& typed, std::string& tag) {
  if (!IsValidTag(typed)) return eResult::Refused;
  tag = Platform::ToLowerCopy(prefix + typed);
  if (Core::FindText(tag.c_str())) return eResult::Exists;
  // Copied before the erase, since the text must outlive its old entry.
  const std::string text = Core::GetText(old.c_str());
  (void)Core::EraseText(old);
  Core::SetText(tag, text);
  return eResult::Done;
}

}  // namespace MissionTexts

// --- The list -----------------------------------------------------------------------------

void eTextBrowser::FillItems() {
  for (const std::string& key : Core::TextKeys(root)) AddPath(key);
}

// --- The box ------------------------------------------------------------------------------

eTextBrowserBox::eTextBrowserBox() : GUI::eRsc<eDialogBox>(true) {}

// For a mission named "Harbor" this gives "mission/harbor/". Added and renamed tags are
// lower-cased too, so the prefix must be as well to match them.
std::string eTextBrowserBox::MissionPrefix() {
  return Platform::ToLowerCopy("mission/" + Scene::GetLevelLocation().missionName + "/");
}

std::string eTextBrowserBox::ProposeTag() {
  const std::string prefix = MissionPrefix();
  for (int i = 0; i < 100; ++i) {
    // Padded to two digits, and gaps are used first: with "00" and "02" taken, the proposal is
    // "01".
    const std::string tag = (eFormat("%02d") << static_cast<int32_t>(i)).GetText();
    if (!Core::FindText((prefix + tag).c_str())) return tag;
  }
  return std::string();
}

// Builds the controls from top to bottom, each placed by the size and position of the one before.
// Filling the list and the first UpdateTitle and UpdateView come last, because they work on the
// finished controls.
void eTextBrowserBox::Create() {
  modified = false;
  GUI::eRsc<eDialogBox>::Create();
  ShowStatusBar();
  SetSize(kWidth, GetStatusBarHeight() + kHeight);
  const Rect client = GetClientRect();
  const int32_t height = GetSize().y;

  list = new eTextBrowser();
  list->Create();
  list->SetParent(this);
  list->SetName("texts");
  list->SetLocation({client.left, client.top});
  // The 80 left below the list make room for the row with Add, Delete and Rename.
  list->Resize(180, height - 80);
  list->MapNotify(this, eBrowser::kSelectionChanged, kCommandSelection);
  list->MapNotify(this, eBrowser::kFolderChanged, kCommandSelection);
  list->MapNotify(this, eBrowser::kItemActivated, kCommandActivated);
  list->Init("", "");

  const int32_t buttonTop = list->GetLocation().y + list->GetSize().y + 10;
  eDialog* add = GUI::CreateTextButton(this, "Add", tPoint2<int>(client.left, buttonTop));
  add->SetName("add");
  add->MapNotify(this, 3, kCommandAdd);
  deleteButton = GUI::CreateTextButton(
      this, "Delete", tPoint2<int>(add->GetLocation().x + add->GetSize().x + 10, buttonTop));
  deleteButton->SetName("delete");
  deleteButton->MapNotify(this, 3, kCommandDelete);
  renameButton = GUI::CreateTextButton(
      this, "Rename", tPoint2<int>(deleteButton->GetLocation().x + deleteButton->GetSize().x + 10, buttonTop));
  renameButton->SetName("rename");
  renameButton->MapNotify(this, 3, kCommandRename);

  preview = GUI::CreateStaticText(this, "", tPoint2<int>(kPreviewLeft, client.top + 3));
  preview->SetName("preview");
  preview->Resize(kPreviewWidth, kPreviewHeight);
  GUI::CreateFrameAround(preview, 5);
  // Single presses are mapped as well, because a right click counts; OnNotify drops the other
  // single presses.
  preview->MapMouse(this, kCommandEditText, eMessage::kDoublePress | eMessage::kPress);

  editLine = GUI::CreateInputLine(this, kPreviewWidth, tPoint2<int>(kPreviewLeft, client.top + kPreviewHeight + 15));
  editLine->SetName("text");
  editLine->inputFlags |= eInputLine::kModalEdit;
  editLine->MapNotify(this, 3, kCommandApply);
  editLine->MapNotify(this, 7, kCommandEnter);
  editLine->MapNotify(this, 8, kCommandEscape);
  eInputLine::CreateFrame(editLine, -1);

  const int32_t rowTop = editLine->GetLocation().y + editLine->GetSize().y + 20;
  // Made at x 0 first, because its width is needed to align it: its right edge ends at 610, and
  // Undo then goes 10 to the left of it.
  saveButton = GUI::CreateTextButton(this, "Save", tPoint2<int>(0, rowTop));
  saveButton->SetLocation({kWidth - 10 - saveButton->GetSize().x, rowTop});
  saveButton->SetName("save");
  saveButton->MapNotify(this, 3, kCommandSave);
  undoButton = GUI::CreateTextButton(this, "Undo", tPoint2<int>(0, rowTop));
  undoButton->SetLocation({saveButton->GetLocation().x - 10 - undoButton->GetSize().x, rowTop});
  undoButton->SetName("undo");
  undoButton->MapNotify(this, 3, kCommandUndo);

  // Must come before UpdateView, which looks up the "ok" child to enable or disable it.
  AddButtons(kButtonOk | kButtonCancel);

  // The root has to be set before Fill, as FillItems lists only the keys below it.
  list->root = MissionPrefix();
  list->Fill(list->root, false);
  GUI::CreateFrameAround(list, -1);
  // Called directly, because SetModified(false) would return early with the flag already false and
  // leave the title and buttons unset.
  UpdateTitle();
  UpdateView();
}

std::string eTextBrowserBox::GetFileName() const {
  std::string prefix = MissionPrefix();
  // Drops the trailing slash, so the path is asked for "mission/harbor" and not "mission/harbor/".
  prefix.pop_back();
  return Core::TextFilePath(prefix);
}

std::string eTextBrowserBox::SelectedTag() const {
  const eBrowser::eEntry* entry = list ? list->SelectedEntry() : nullptr;
  if (!entry || entry->folder) return std::string();
  return Platform::ToLowerCopy(list->folder + entry->name);
}

// Keeps the unwrapped text in previewText, which is what StoreEdited later writes to the table;
// the line breaks added by wrapping reach only the widget.
void eTextBrowserBox::SetPreview(const std::string& text) {
  previewText = text;
  if (!preview) return;
  const std::string& style = preview->GetSkinParameter(2)->text;
  // Each line the designer typed stays a line: the rich-text wrapper alone
  // would join a line break followed by a word into one paragraph.
  std::string wrapped;
  bool first = true;
  for (const std::string& line : Render::SplitLines(text)) {
    if (!first) wrapped += '\n';
    first = false;
    wrapped += Render::WrapRichText(line, style.c_str(), preview->GetSize().x, 0, false);
  }
  preview->SetText(wrapped);
}

// Reads the selected text from the table again, so anything typed but not stored is dropped;
// Escape relies on this. With a folder or nothing selected, the caption and so the "value" keep
// the last tag.
void eTextBrowserBox::UpdateView() {
  if (!list) return;
  const std::string tag = SelectedTag();
  if (tag.empty()) {
    SetPreview(std::string());
    // While muted, Apply does nothing, so filling the edit line from here can't feed back into the
    // preview.
    muted_ = true;
    editLine->SetText(std::string());
    muted_ = false;
    editLine->SetEnabled(false);
  } else {
    // The caption is the dialog's value: DDA_Handle reads it and SetValue compares against it.
    SetText(tag);
    SetPreview(Core::GetText(tag.c_str()));
    // Escaping works on a copy, since previewText must stay raw.
    std::string escaped = previewText;
    Core::EscapeText(escaped, true);
    muted_ = true;
    editLine->SetText(escaped);
    muted_ = false;
    editLine->SetEnabled(true);
  }
  const bool item = !tag.empty();
  deleteButton->SetEnabled(item);
  renameButton->SetEnabled(item);
  if (eDialog* ok = FindByPath("ok")) ok->SetEnabled(item);
}

void eTextBrowserBox::UpdateTitle() {
  SetTitle(modified ? "Text browser [changed]" : "Text browser");
  if (saveButton) saveButton->SetEnabled(modified);
  if (undoButton) undoButton->SetEnabled(modified);
}

void eTextBrowserBox::SetModified(bool flag) {
  if (modified == flag) return;
  modified = flag;
  UpdateTitle();
}

// Fills the current folder again, not the root, so the designer stays in place after a delete or
// an undo.
void eTextBrowserBox::RefillList() {
  if (!list) return;
  list->Fill(list->folder, false);
  UpdateView();
}

void eTextBrowserBox::Reload() {
  Core::ReloadTexts();
  SetModified(false);
  RefillList();
}

// Follows the typing in the preview only. The table and the modified flag stay as they are until
// StoreEdited.
void eTextBrowserBox::Apply() {
  if (muted_ || !editLine) return;
  std::string raw = editLine->GetCaption();
  Core::EscapeText(raw, false);
  SetPreview(raw);
}

bool eTextBrowserBox::AddTag(const std::string& typed) {
  std::string tag;
  const MissionTexts::eResult result = MissionTexts::Add(list->folder, typed, tag);
  if (result == MissionTexts::eResult::Refused) {
    RefuseTag(typed);
    return false;
  }
  // An existing tag counts as success but changes nothing: it is selected and opened for editing
  // like a new one.
  if (result == MissionTexts::eResult::Done) SetModified(true);
  list->Select(tag, true);
  UpdateView();
  SendNotify(kCommandEditText, nullptr);
  return true;
}

bool eTextBrowserBox::RenameTag(const std::string& typed) {
  const std::string old = SelectedTag();
  if (old.empty()) return false;
  std::string tag;
  // Takes the mission prefix, not the current folder, because the rename box offers the tag with
  // just that prefix cut off.
  const MissionTexts::eResult result = MissionTexts::Rename(MissionPrefix(), old, typed, tag);
  if (result == MissionTexts::eResult::Refused) {
    RefuseTag(typed);
    return false;
  }
  if (result == MissionTexts::eResult::Exists) {
    GUI::ShowMessage("Can't rename, path already exists.");
    return false;
  }
  SetModified(true);
  list->Select(tag, true);
  UpdateView();
  return true;
}

void eTextBrowserBox::DeleteSelected() {
  const std::string tag = SelectedTag();
  // The selection is read anew after the confirmation, so the tag is checked once more before the
  // table is touched.
  if (tag.empty() || !Core::FindText(tag.c_str())) return;
  SetModified(true);
  (void)Core::EraseText(tag);
  RefillList();
}

void eTextBrowserBox::StoreEdited() {
  const std::string tag = SelectedTag();
  if (tag.empty()) return;
  SetModified(true);
  // Writes what the last Apply left in previewText, not the edit line itself, so Apply must have
  // run for the latest typing.
  Core::SetText(tag, previewText);
  UpdateView();
}

// On either failure the modified flag stays set, so the changes remain in the table and saving can
// be tried again.
bool eTextBrowserBox::Save() {
  const std::string name = GetFileName();
  if (!IO::IsWritable(IO::Repository::GetDiskPath(eResourceName(name)))) {
    Core::eLogMessage(Core::eLogMessage::Error) << (eFormat("Can't write to %1%\n") << name).GetText();
    return false;
  }
  try {
    const Error::eQuietScope quiet;
    Core::SaveTexts(MissionPrefix().c_str());
  } catch (const Error::eCustom& error) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << (eFormat("Can't write to %1%\n") << name).GetText() << error.message << "\n";
    Error::Clear();
    return false;
  }
  SetModified(false);
  return true;
}

void eTextBrowserBox::SetValue(const std::string& value) {
  std::string tag = value;
  // In the mission "Harbor", "$/intro/00" becomes "mission/harbor/intro/00".
  if (tag.starts_with(kSubstitution)) tag = MissionPrefix() + tag.substr(std::string_view(kSubstitution).size());
  if (tag == GetCaption()) return;
  SetText(tag);
  // Before Create there is no list yet, and the tag is just kept in the caption.
  if (!list) return;
  if (Core::FindText(tag.c_str())) {
    list->Select(Platform::ToLowerCopy(tag), true);
  } else {
    // A tag without a text has no row to select, so the list goes back to the mission's root.
    list->Fill(list->root, true);
  }
  UpdateView();
}

void eTextBrowserBox::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandSelection:
    case kCommandEscape:
      UpdateView();
      return;
    case kCommandAdd:
      GUI::ShowInput("Enter tag:", ProposeTag())->MapNotify(this, 3, kCommandTagEntered);
      return;
    case kCommandTagEntered:
      if (info.source) (void)AddTag(info.source->GetCaption());
      return;
    case kCommandDelete: {
      const std::string tag = SelectedTag();
      if (tag.empty()) return;
      GUI::ShowConfirm((eFormat("Do you wish to delete \"%s\"") << tag).GetText())
          ->MapNotify(this, kYes, kCommandDeleteConfirmed);
      return;
    }
    case kCommandDeleteConfirmed:
      DeleteSelected();
      return;
    case kCommandRename: {
      const std::string tag = SelectedTag();
      if (tag.empty()) return;
      // For "mission/harbor/intro/00" the box offers "intro/00". The min keeps substr from
      // throwing should the tag be shorter than the prefix.
      GUI::ShowInput("Rename", tag.substr(std::min(tag.size(), MissionPrefix().size())))
          ->MapNotify(this, 3, kCommandRenameEntered);
      return;
    }
    case kCommandRenameEntered:
      if (info.source) (void)RenameTag(info.source->GetCaption());
      return;
    case kCommandActivated:
      if (!SelectedTag().empty()) SendNotify(kOk, nullptr);
      return;
    case kCommandEditText:
      if (info.kind == kMouseBinding) {
        // Only a double click or a right click opens the text for editing.
        const uint32_t flags = static_cast<uint32_t>(info.code) >> 16;
        // The code packs the event flags in its upper 16 bits and the key in the lower 16.
        const uint32_t key = static_cast<uint32_t>(info.code) & 0xFFFF;
        if ((flags & eMessage::kDoublePress) == 0 && key != kRightButton) return;
      }
      if (!SelectedTag().empty() && editLine) GUI::SetKeyboardFocus(editLine);
      return;
    case kCommandEnter:
      StoreEdited();
      return;
    case kCommandSave:
      (void)Save();
      return;
    case kCommandUndo:
      Reload();
      return;
    case kCommandSaveConfirmed:
      // Sends kOk a second time; with the modified flag now cleared it passes the question and
      // closes the box if a tag is selected. A failed save leaves the box open.
      if (Save()) SendNotify(kOk, nullptr);
      return;
    case kOk:
      if (modified) {
        eConfirmBox* box = GUI::ShowConfirm("Save the changes?");
        box->MapNotify(this, kYes, kCommandSaveConfirmed);
        // "No" goes the way of cancel: the changes are thrown away by Reload and the dialog ends
        // without a choice.
        box->MapNotify(this, kNo, kCancel);
        return;
      }
      if (SelectedTag().empty()) return;
      GUI::eRsc<eDialogBox>::OnNotify(info);
      return;
    case kCancel:
      if (modified) Reload();
      EndDialog(kCancel);
      return;
    default:
      GUI::eRsc<eDialogBox>::OnNotify(info);
      return;
  }
}

void eTextBrowserBox::DDA_Handle() {
  GUI::eRsc<eDialogBox>::DDA_Handle();
  std::string value = GetCaption();
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, !value.empty());
  if (DDA::Parameter<std::string>("value", &value, &hints)) SetValue(value);
}

}  // namespace SceneEditor
