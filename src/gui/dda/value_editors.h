// Value editors: what shows and edits the value of one row of the property
// editor's value column. One editor per editor kind of the property's
// hints, shared by every row of that kind and attached to an entry each
// time the value column fetches it: a plain view of the display text, a
// three-state check box, an input line with an optional browse button, a
// combo box over the property's value list, a combo of check-marked
// entries for sets of names, and a slider for a float inside a range.
//
// An editor builds the row's value part (Place), makes its editing controls
// when the row becomes the edited one (ShowControls, LoadValue), turns its
// controls' notifications into request bits that the value column reads
// (OnNotify), and stores the edited value into the entry (Commit).
//
// Editors are registered by name from static initialisers and made by name
// (GUI::CreateValueEditor), names compared without regard to case.
#pragma once

#include <cstdint>
#include <string>

#include "dda/value_list.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/value_lists.h"

class eCheckbox;
class eInputLine;
class eSlider;
class eListboxItem;

class eDDAValueEditor {
 public:
  // Request bits.
  static constexpr uint16_t kStartEditing = 0x01;
  static constexpr uint16_t kChanged = 0x02;
  static constexpr uint16_t kCommitNow = 0x04;
  static constexpr uint16_t kFocusTree = 0x08;
  static constexpr uint16_t kFocusForced = 0x10;
  static constexpr uint16_t kNoBrowse = 0x20;
  static constexpr uint16_t kGameLook = 0x40;
  static constexpr uint16_t kCancelEdit = 0x80;

  eDDAValueEditor() = default;
  virtual ~eDDAValueEditor() = default;
  eDDAValueEditor(const eDDAValueEditor&) = delete;
  eDDAValueEditor& operator=(const eDDAValueEditor&) = delete;

  // --- Virtual operations, in this order ------------------------------------------------
  virtual int HasControl() { return 0; }
  // Builds the row's value part right of the name column (width w).
  virtual void Place(int32_t nameWidth);
  // Shows the entry on the part Place made on the row before, for the same
  // editor kind, hints and name column; false when that part cannot show
  // it as a new one would (the caller makes the part again). An editor
  // whose Place makes another part overrides this too. The record, when
  // given, is the view's text as last shown, and lets an unchanged one stay.
  virtual bool ShowAgain(GUI::eFittedText* last);
  virtual void ShowValue();
  virtual void Commit() {}
  virtual void ShowControls() {}
  virtual void HideControls();
  virtual void LoadValue() {}
  virtual void Activate() {}
  virtual void Attach(eDialog* owner, eTreeViewItem* row, GUI::eDDAProperties::eEntry* entry, int32_t index,
                      bool startEditing);
  virtual void FindControls() {}
  // True when the notification was the editor's; the request bits say what
  // the value column does next.
  virtual bool OnNotify(eDialog::eNotifyInfo& info);

  // The "background" panel right of the name column, and its "view".
  void CreateBackground(int32_t nameWidth);
  // Decorates, fits the dialog's text into the width (the full text as the
  // hint when cut) and colours a read-only value in the game look.
  void SetViewText(eDialog* dialog, int32_t width);

  const DDA::eParamHints& Hints() const { return entry->entry.value.hints; }
  bool IsReadOnly() const { return Hints().GetFlag(DDA::eParamHints::FlagGroupItem); }
  // The read-only colour of the game look and a bit above it; 0 for none.
  uint64_t ReadOnlyColour() const;
  bool Disagrees() const { return (entry->state & GUI::eDDAProperties::kDisagrees) != 0; }
  bool GameLook() const { return (requests & kGameLook) != 0; }
  eDialog* Background() const;

  uint16_t index = 0;
  uint16_t requests = 0;
  const char* textKeyPrefix = nullptr;
  eDialog* owner = nullptr;
  eTreeViewItem* row = nullptr;
  GUI::eDDAProperties::eEntry* entry = nullptr;
};

class eDDAValueEditorCheck : public eDDAValueEditor {
 public:
  int HasControl() override { return 1; }
  void Place(int32_t nameWidth) override;
  bool ShowAgain(GUI::eFittedText* last) override;
  void Commit() override;
  void Activate() override;
  void FindControls() override;
  bool OnNotify(eDialog::eNotifyInfo& info) override;

  // The box's state for the entry: mixed while the listed objects disagree.
  int32_t EntryState() const { return StateOf(*entry); }
  static int32_t StateOf(const GUI::eDDAProperties::eEntry& entry);

  eCheckbox* control = nullptr;
};

// Decorates a list entry or a view for the text context.
using eValueDecorator = GUI::eListDecorator;

class eDDAValueEditorCombo : public eDDAValueEditor {
 public:
  int HasControl() override { return 1; }
  bool ShowAgain(GUI::eFittedText* last) override;
  void ShowValue() override;
  void Commit() override;
  void ShowControls() override;
  void LoadValue() override;
  void Activate() override;
  void FindControls() override;
  bool OnNotify(eDialog::eNotifyInfo& info) override;

  // --- Added operations, in this order ----------------------------------------------------
  virtual void AddEntry(const char* text, eValueDecorator decorator);
  virtual void FillList();

  // The key prefix of the entry's list texts; null without a text-key
  // prefix. Valid until the next call.
  const char* GetTextContext() const;
  eValueDecorator GetDecorator() const;
  static void DefaultDecorator(eDialog& dialog, const char* context);
  // 0 the combo takes the focus, 1 a choice (commit and focus back), 2
  // nothing chosen (focus back).
  void Request(int outcome);

  eCombobox* control = nullptr;
};

// A combo box whose entries carry check marks; its face shows the names of
// the checked entries.
class eComboboxSet : public eCombobox {
 public:
  void Create() override;
  void OnSize() override;
  void Detach() override;
  void DrawFaceEntry(GUI::eDrawContext& context) override;
  void GetHint(std::string& out) override;
  // The face's text: the checked entries' names joined by single spaces.
  void UpdateText();

  eListboxItem* faceItem = nullptr;
};

class eDDAValueEditorSet : public eDDAValueEditorCombo {
 public:
  void Commit() override;
  void ShowControls() override;
  void LoadValue() override;
  bool OnNotify(eDialog::eNotifyInfo& info) override;
  void AddEntry(const char* text, eValueDecorator decorator) override;
  void FillList() override;

  // The mark's name becomes "checked" or empty, its colour white or grey.
  static void MarkEntry(eDialog* mark, bool checked);
  eComboboxSet* Set() const { return static_cast<eComboboxSet*>(control); }
};

class eDDAValueEditorInput : public eDDAValueEditor {
 public:
  int HasControl() override;
  void Commit() override;
  void ShowControls() override;
  void LoadValue() override;
  void Activate() override;
  void FindControls() override;
  bool OnNotify(eDialog::eNotifyInfo& info) override;

  // Opens the browser dialog for the value.
  void Browse();
  // 0 focus into the line, 1 accepted, 2 cancelled (the text goes back).
  void Request(int outcome);

  eInputLine* control = nullptr;
};

class eDDAValueEditorSlider : public eDDAValueEditor {
 public:
  int HasControl() override { return 1; }
  void Place(int32_t nameWidth) override;
  bool ShowAgain(GUI::eFittedText* last) override;
  void ShowValue() override {}
  void Commit() override;
  void ShowControls() override;
  void HideControls() override;
  void LoadValue() override;
  void FindControls() override;
  bool OnNotify(eDialog::eNotifyInfo& info) override;

  // 0..1 unless the hints' second word points to {minimum, maximum}.
  void GetRange(float& minimum, float& maximum) const;
  void SyncPosition();

  eSlider* control = nullptr;
};

namespace GUI {

using eValueEditorCreator = eDDAValueEditor* (*)();

// Appends a registration; call from a static initialiser.
void RegisterValueEditor(const char* name, eValueEditorCreator creator);
// A new editor of the first registration of the name (any case); null for
// an unknown name.
eDDAValueEditor* CreateValueEditor(const char* name);

// Made like a combo box, filled and focusable.
eComboboxSet* CreateComboboxSet(eDialog* parent, const tPoint2<int>& size, const tPoint2<int>& location);

}  // namespace GUI
