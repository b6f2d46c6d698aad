// The mission text browser ("text_browser"): the texts of the current
// mission, taken from the program-wide text table by their tags
// ("mission/<name>/..."), one folder at a time. The designer adds, renames
// and deletes tags, edits a text in one escaped line (a line break shows as
// "\n", a tab as "\t"), saves the mission's texts to its language file or
// throws the changes away, and picks one tag as the value of a text
// property ("value", the full tag; "$/" at its start stands for the
// mission's prefix).
//
// Changes go into the text table at once, so other code sees them before
// they are saved; "Save" writes them, "Undo", "cancel" while modified or
// "no" to "Save the changes?" read every language file again into an
// emptied table, which also drops added tags.
//
// Typed tags are lower-cased and may hold only letters, digits, '_', '.',
// '-' and '/' between non-empty names: they become nested block names of the
// language file, and anything else would make the file unreadable or come
// back under another tag.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/browser/browser.h"
#include "editor/dialog_document.h"

class eInputLine;
class eStaticText;

namespace SceneEditor {

// The browser's changes of the text table, without the dialog.
namespace MissionTexts {

enum class eResult { Done, Exists, Refused };

// Whether a typed tag may be used (see the top of the file).
bool IsValidTag(const std::string& typed);
// Adds folder + typed, lower-cased, with an empty text; Exists when the
// table has it already. `tag` is the full tag unless refused.
eResult Add(const std::string& folder, const std::string& typed, std::string& tag);
// Moves the text of `old` to prefix + typed, lower-cased; Exists (nothing
// changes) when the table has that tag already.
eResult Rename(const std::string& prefix, const std::string& old, const std::string& typed, std::string& tag);

}  // namespace MissionTexts

class eTextBrowser : public eBrowser {
 public:
  void FillItems() override;
};

class eTextBrowserBox : public GUI::eRsc<eDialogBox> {
 public:
  static constexpr int32_t kCommandSelection = 13;
  static constexpr int32_t kCommandAdd = 14;
  static constexpr int32_t kCommandTagEntered = 15;
  static constexpr int32_t kCommandDelete = 16;
  static constexpr int32_t kCommandDeleteConfirmed = 17;
  static constexpr int32_t kCommandRename = 18;
  static constexpr int32_t kCommandRenameEntered = 19;
  static constexpr int32_t kCommandActivated = 20;
  static constexpr int32_t kCommandEditText = 21;
  static constexpr int32_t kCommandEnter = 22;
  static constexpr int32_t kCommandEscape = 23;
  static constexpr int32_t kCommandSave = 24;
  static constexpr int32_t kCommandUndo = 25;
  static constexpr int32_t kCommandSaveConfirmed = 26;

  eTextBrowserBox();

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  // "value": the full tag of the selected text.
  void DDA_Handle() override;

  // The language file of the mission's texts.
  std::string GetFileName() const override;
  bool IsModified() override { return modified; }
  // Every language file read again into an emptied table; not modified.
  void Reload() override;
  // The preview shows the raw form of the edit line's text.
  void Apply() override;

  // "mission/<name>/", lower-case.
  static std::string MissionPrefix();
  // The first "00".."99" below the mission prefix without a text; empty
  // when all are taken.
  static std::string ProposeTag();

  // The steps behind the commands, for callers that have the answer
  // already (the input and confirm boxes raise the commands).
  // False when the typed tag was refused.
  bool AddTag(const std::string& typed);
  bool RenameTag(const std::string& typed);
  void DeleteSelected();
  // Stores the edit line's text (its raw form) under the selected tag.
  void StoreEdited();
  // Writes the mission's texts; false (logged) when the file can't be
  // written.
  bool Save();
  void SetValue(const std::string& value);
  void SetModified(bool flag);
  void UpdateView();

  bool modified = false;
  eTextBrowser* list = nullptr;
  eStaticText* preview = nullptr;
  // The preview's text before wrapping.
  std::string previewText;
  eInputLine* editLine = nullptr;
  eDialog* deleteButton = nullptr;
  eDialog* renameButton = nullptr;
  eDialog* saveButton = nullptr;
  eDialog* undoButton = nullptr;

 private:
  void SetPreview(const std::string& text);
  void UpdateTitle();
  // The selected item row's full tag; empty for none or a folder row.
  std::string SelectedTag() const;
  void RefillList();
  bool muted_ = false;
};

}  // namespace SceneEditor
