/*
 * Gives each row of a property list the control that shows and edits its value. An editor is made
 * by name from a small registry, attached to one row and one entry, and then places a view or a
 * permanent control; rows with a text, list or set value get further controls while they are
 * edited. Notifications are mostly turned into bits in requests for the owner to act on, and
 * Commit moves the control's state into the entry, setting value and text together. Controls are
 * found again by their dialog names, so the names given on creation must match those in
 * FindControls and HideControls. The objects behind the entries are not written here.
 */
#include "gui/dda/value_editors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/rgba_color.h"
#include "dda/item_presentation.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "device/key_code.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/menu/menu_checkbox.h"
#include "gui/menu/menu_factories.h"
#include "gui/menu/menu_layout.h"
#include "gui/menu/menu_skin.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"

namespace {

constexpr uint32_t kMarkToggleKey = 0x39u | Device::Input::kAnyDouble;
// The two command numbers are shared by the editors below, and one number can come from different
// senders: a mark, a check box, a browse button or a slider. OnNotify therefore looks at the
// source as well as the command.
constexpr int32_t kCommandClick = 1;
constexpr int32_t kCommandSecond = 2;
// What a value shows while the listed objects disagree on it.
constexpr const char* kDisagreeingText = "<c(ff0000)>?";

// Runs the work with the control's notifications off.
template <class F>
void ValueSilently(eDialog* dialog, F work) {
  // Only this one bit is saved and put back. A nested call thus leaves the outer silence in place,
  // and changes the work makes to other flags are kept.
  const uint32_t saved = dialog->flags & eDialog::kNotifyOff;
  dialog->flags |= eDialog::kNotifyOff;
  work();
  dialog->flags = (dialog->flags & ~eDialog::kNotifyOff) | saved;
}

// The main menu's skin while controls of the game look are made; the
// current skin stays where that skin does not exist.
class eGameSkin {
 public:
  // With false the selector stays empty and the current skin is untouched. Callers hold this
  // object in a small block, so that the skin applies to the control made there and not to what
  // follows.
  explicit eGameSkin(bool game) {
    if (game) selector_.emplace(GUI::kMainMenuSkin);
  }

 private:
  std::optional<GUI::eMenuSkinSelector> selector_;
};

// Without converters a value cannot be turned into text or read from it; the commits that parse
// text check this first and leave such a value alone.
bool HasConverter(const DDA::eValue& value) { return DDA::FindTypeConverters(value.GetType()) != nullptr; }

// The value's text through its type's converter; "" for a type without one.
std::string ValueText(const DDA::eValue& value) { return HasConverter(value) ? DDA::ToString(value) : std::string(); }

// The texts are copied, so callers can go on using them whatever becomes of the list they came
// from.
std::vector<std::string> CopyList(const DDA::eBrowseItems& list) {
  std::vector<std::string> texts;
  texts.reserve(list.Size());
  for (size_t i = 0; i < list.Size(); ++i) texts.emplace_back(list.Text(i));
  return texts;
}

// The name is kept as a pointer and not copied, so it has to stay valid as long as the registry is
// used. String literals, as below, do.
struct eEditorNode {
  const char* name;
  GUI::eValueEditorCreator creator;
  eEditorNode* next;
};

// The head is a static inside a function because registration runs during static initialisation,
// whose order between source files is not fixed. This way the head exists whenever the first
// registrar needs it.
eEditorNode*& FirstEditor() {
  static eEditorNode* first = nullptr;
  return first;
}

struct eEditorRegistrar {
  eEditorRegistrar(const char* name, GUI::eValueEditorCreator creator) { GUI::RegisterValueEditor(name, creator); }
};

const eEditorRegistrar g_plainEditor("dda_value_editor", [] { return new eDDAValueEditor(); });
const eEditorRegistrar g_checkEditor("dda_value_editor_check",
                                     []() -> eDDAValueEditor* { return new eDDAValueEditorCheck(); });
const eEditorRegistrar g_comboEditor("dda_value_editor_combo",
                                     []() -> eDDAValueEditor* { return new eDDAValueEditorCombo(); });
const eEditorRegistrar g_setEditor("dda_value_editor_set",
                                   []() -> eDDAValueEditor* { return new eDDAValueEditorSet(); });
const eEditorRegistrar g_inputEditor("dda_value_editor_input",
                                     []() -> eDDAValueEditor* { return new eDDAValueEditorInput(); });
const eEditorRegistrar g_sliderEditor("dda_value_editor_slider",
                                      []() -> eDDAValueEditor* { return new eDDAValueEditorSlider(); });

// The loop stops where either name ends, and the last comparison then requires both to end there:
// "set" and "sets" differ because a terminator meets an 's'. The casts are needed because tolower
// is undefined for negative char values.
bool SameNameAnyCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

namespace GUI {

// New nodes go to the end of the list and the search starts at the front, so a name registered
// twice keeps its first creator.
void RegisterValueEditor(const char* name, eValueEditorCreator creator) {
  auto* node = new eEditorNode{name, creator, nullptr};
  eEditorNode** link = &FirstEditor();
  while (*link) link = &(*link)->next;
  *link = node;
}

// The name is matched without regard to case. A null or unknown name gives null, which the caller
// has to expect.
eDDAValueEditor* CreateValueEditor(const char* name) {
  if (!name) return nullptr;
  for (eEditorNode* node = FirstEditor(); node; node = node->next) {
    if (SameNameAnyCase(node->name, name)) return node->creator();
  }
  return nullptr;
}

eComboboxSet* CreateComboboxSet(eDialog* parent, const tPoint2<int>& size, const tPoint2<int>& location) {
  auto* box = new eComboboxSet();
  // Create makes the face entry, so it has to run before SetSize, whose size change is passed on
  // to that entry.
  box->Create();
  box->SetParent(parent);
  box->SetSize(size.x, size.y);
  box->SetLocation(location);
  box->SetFilled(true);
  box->flags2 |= eDialog::kFocusable;
  return box;
}

}  // namespace GUI

// --- The plain editor ---------------------------------------------------------------------

void eDDAValueEditor::Attach(eDialog* ownerDialog, eTreeViewItem* rowDialog, GUI::eDDAProperties::eEntry* shown,
                             int32_t entryIndex, bool startEditing) {
  owner = ownerDialog;
  row = rowDialog;
  entry = shown;
  index = static_cast<uint16_t>(entryIndex);
  // This overwrites the requests, so nothing left over from an earlier row is carried to the new
  // one.
  requests = startEditing ? kStartEditing : 0;
  // Comes last because it searches the row stored above. For a row that was placed earlier it
  // picks up the existing control instead of making another.
  FindControls();
}

// Looked up by name on each call and not cached, so the result stays right when the row's children
// are rebuilt. The callers have to handle null.
eDialog* eDDAValueEditor::Background() const { return row ? row->FindByPath("background") : nullptr; }

void eDDAValueEditor::CreateBackground(int32_t nameWidth) {
  if (!row) return;
  const int32_t shrink = row->GetSkinParameter(10)->value;
  // The background takes the part of the row right of the name column. For a row of 300 by 20, a
  // name width of 120 and a shrink of 2, it is 179 by 16 at (121, 2). A row narrower than its name
  // column gives width 0 and not a negative size.
  const tPoint2<int> size(std::max(row->GetSize().x - nameWidth - 1, 0), std::max(row->GetSize().y - 2 * shrink, 0));
  const tPoint2<int> at(nameWidth + 1, shrink);
  eDialog* background = nullptr;
  if (GameLook()) {
    background = GUI::CreatePanel(row, size, at);
  } else {
    background = GUI::CreateColorView(row, size, static_cast<uint32_t>(row->GetSkinParameter(7)->value), at);
  }
  background->flags2 |= eDialog::kHitTestable;
  background->flags &= ~eDialog::kFrame;
  background->SetName("background");
}

void eDDAValueEditor::Place(int32_t nameWidth) {
  CreateBackground(nameWidth);
  eDialog* background = Background();
  if (!background) return;
  const int32_t x0 = row->GetSkinParameter(11)->value;
  eStaticText* view = nullptr;
  {
    // The selected skin ends with this block, so it is in force only while the view is made.
    const eGameSkin skin(GameLook());
    if (GameLook()) {
      GUI::eMenuLayout layout;
      layout.location = {x0, 0};
      layout.flags = GUI::eMenuLayout::kApplyLocation;
      view = GUI::CreateLabel(background, std::string(), &layout);
    } else {
      view = GUI::CreateStaticText(background, std::string(), {x0, 0});
    }
  }
  if (GameLook()) {
    view->SetBuffered(false);
    // From here on the row supplies the view's looks, in place of the skin it was made under.
    view->SetSkinner(row);
  }
  view->Resize(std::max(background->GetSize().x - x0, 0), background->GetSize().y);
  view->flags2 |= eDialog::kHitTestable;
  view->SetName("view");
  // ShowValue puts in the full text first, because SetViewText starts from the caption it finds
  // and may shorten it. The view must have its final size by then, since the text is fitted to
  // that width.
  ShowValue();
  SetViewText(view, view->GetSize().x);
}

// Tries to refresh a placed row without rebuilding it. False tells the caller that the row cannot
// be reused as it stands and has to be placed again.
bool eDDAValueEditor::ShowAgain(GUI::eFittedText* last) {
  // A presenter may change more of the view than its text.
  if (!row || !entry || Hints().GetSource() == DDA::eParamHints::SourcePresenter) return false;
  eDialog* background = Background();
  // Editing controls are further children of the background, so a count other than one means the
  // row holds more than a plain view.
  if (!background || background->GetChildren().size() != 1) return false;
  eDialog* view = background->GetChildren().front();
  if (view->GetName() != "view") return false;
  const std::string_view shown = Disagrees() ? std::string_view(kDisagreeingText) : entry->entry.text.c_str();
  const int32_t width = view->GetSize().x;
  const std::string& style = view->GetSkinParameter(2)->text;
  const uint64_t colour = ReadOnlyColour();
  // The text, width, style and colour together decide the result of the fitting. When the record
  // still holds for all four, the measuring below is skipped.
  if (last && last->Holds(*view, shown, width, style, colour)) return true;
  // The view may still hold a shortened text, so the full one is put back before it is fitted
  // again.
  ShowValue();
  SetViewText(view, width);
  if (last) last->Record(*view, shown, width, style, colour);
  return true;
}

// Bit 32 says that a colour is present, which keeps a colour whose value is 0 apart from "no
// colour". A colour of 0xFF808080 is returned as 0x1FF808080, and SetViewText takes the low 32
// bits back out.
uint64_t eDDAValueEditor::ReadOnlyColour() const {
  if (!GameLook() || !IsReadOnly() || !owner) return 0;
  return (1ull << 32) | static_cast<uint32_t>(owner->GetSkinParameter(6)->value);
}

void eDDAValueEditor::ShowValue() {
  if (!row || !entry) return;
  eDialog* view = row->FindByPath("background/view");
  if (!view) return;
  // A value is shown as it stands: a '<' in it opens no tag.
  const std::string text = Disagrees() ? std::string(kDisagreeingText) : GUI::ShownAsItStands(entry->entry.text.c_str());
  if (text != view->GetCaption()) view->SetText(text);
}

// Fits the caption a dialog already has into the given width, keeping the full text as its hint.
// It serves the row's view, the entries of drop-down lists and the face of a set alike.
void eDDAValueEditor::SetViewText(eDialog* dialog, int32_t width) {
  if (!dialog || !entry) return;
  if (Hints().GetSource() == DDA::eParamHints::SourcePresenter && Hints().GetPresenter()) {
    // The presenter may change the dialog, so it runs before the caption is read and measured.
    Hints().GetPresenter()->Accept(dialog, textKeyPrefix);
  }
  std::string text = dialog->GetCaption();
  std::string hint;
  const std::string& style = dialog->GetSkinParameter(2)->text;
  tPoint2<int> size;
  GUI::MeasureText(size, text, style);
  // Two pixels are kept free: with a width of 100, a text of 99 is shortened to fit 98. A text
  // that fits leaves the hint empty, which clears one set for an earlier, longer value.
  if (width - 2 < size.x) {
    hint = text;
    // The hint is shown elsewhere than the entry, so a tag that opens the text, such as the
    // "<x(20)>" of set entries, is taken off.
    if (!hint.empty() && hint[0] == '<') GUI::StripLeadingTag(hint);
    GUI::FitText(text, width - 2, style, 1, nullptr);
  }
  // The colour tag is added after the fitting, so it is not cut by it and does not get into the
  // hint.
  if (const uint64_t colour = ReadOnlyColour()) {
    text = std::string("<c(") + eRGBAColor(static_cast<uint32_t>(colour)).ToString() + ")>" + text;
  }
  if (text != dialog->GetCaption()) dialog->SetText(text);
  if (hint != dialog->GetHintText()) dialog->SetHint(hint);
}

void eDDAValueEditor::HideControls() {
  eDialog* background = Background();
  if (!background) return;
  // Only the controls made for editing have these names. The view, and controls under other names,
  // stay in the row, and a name that is not there is passed over.
  for (const char* name : {"browser", "browser_frame", "browser_button"}) {
    if (eDialog* child = background->FindByPath(name)) child->Destroy();
  }
}

// The plain editor has no control of its own to listen to, so it claims no notification.
bool eDDAValueEditor::OnNotify(eDialog::eNotifyInfo&) { return false; }

// --- Check box -------------------------------------------------------------------------------

void eDDAValueEditorCheck::Place(int32_t nameWidth) {
  if (!row) return;
  eCheckbox* box = nullptr;
  {
    const eGameSkin skin(GameLook());
    box = GameLook() ? GUI::CreateMenuCheckbox(row, std::string(), nullptr)
                     : GUI::CreateCheckbox(row, std::string(), {0, 0});
  }
  // The row passes its mouse handling on to the box, which otherwise covers part of it.
  row->ForwardMouse(box);
  // Unlike the editors with a view, this one puts its box directly into the row with no background
  // around it. FindControls and ShowAgain rely on that.
  box->SetName("check");
  box->showUncheckedPicture = true;
  box->SetEnabled(!IsReadOnly());
  box->SetLocation({nameWidth + row->GetSkinParameter(11)->value + 1, eDialog::kCentre});
  // The state is set before UpdateState, which chooses the picture from it while the box still has
  // the looks it was made with.
  box->state = EntryState();
  box->UpdateState();
  // The picture is chosen; the row lends its looks from here on.
  box->SetSkinner(row);
  box->MapNotify(owner, 3, kCommandClick);
  control = box;
}

// Disagreement is checked first, as the stored value then speaks for only some of the objects. A
// value that is not a bool shows as unchecked. The byte is read as unsigned char, so one other
// than 0 or 1 still counts simply as true.
int32_t eDDAValueEditorCheck::StateOf(const GUI::eDDAProperties::eEntry& shown) {
  if (shown.state & GUI::eDDAProperties::kDisagrees) return eCheckbox::kMixed;
  const DDA::eValue& value = shown.entry.value;
  if (value.GetType() == &typeid(bool) && value.Size() >= 1) {
    return *static_cast<const unsigned char*>(value.Data()) != 0 ? 1 : 0;
  }
  return eCheckbox::kUnchecked;
}

// Changes nothing: it reports whether the box already in the row is right as it stands, with the
// entry's state and the same enabled setting.
bool eDDAValueEditorCheck::ShowAgain(GUI::eFittedText*) {
  // The box's picture was chosen under the skin it was made in: another
  // state makes a new box.
  return control && entry && control->GetParent() == row && control->state == EntryState() &&
         ((control->flags & eDialog::kEnabled) != 0) == !IsReadOnly();
}

void eDDAValueEditorCheck::Commit() {
  // The mixed state stands for no single value, so there is nothing to store and the objects keep
  // their differing ones.
  if (!control || control->state == eCheckbox::kMixed) return;
  const bool on = control->state != 0;
  entry->entry.value.Set(on);
  entry->entry.text.Assign(on ? "1" : "0");
}

void eDDAValueEditorCheck::Activate() {
  if (!control || !control->IsEnabledInChain()) return;
  // A mixed box becomes checked, as an unchecked one does. A second activation then gives
  // unchecked, and the mixed state does not come back.
  control->state = (control->state == eCheckbox::kUnchecked || control->state == eCheckbox::kMixed) ? 1 : 0;
  // The state was assigned directly, so the box has to be told; its notification then reaches
  // OnNotify as a mouse click would.
  control->OnStateChanged();
}

void eDDAValueEditorCheck::FindControls() {
  control = row ? dynamic_cast<eCheckbox*>(row->FindByPath("check")) : nullptr;
}

bool eDDAValueEditorCheck::OnNotify(eDialog::eNotifyInfo& info) {
  if (info.command != kCommandClick || !control || info.source != control) return false;
  // A click is a complete edit, so the commit is asked for together with the change and no Enter
  // is needed.
  requests |= kChanged | kCommitNow;
  return true;
}

// --- Combo box ---------------------------------------------------------------------------------

const char* eDDAValueEditorCombo::GetTextContext() const {
  // The buffer is shared by all combo editors, so the returned pointer is good only until the next
  // call. Callers use it at once.
  static std::string context;
  if (!textKeyPrefix || !entry) return nullptr;
  context = textKeyPrefix;
  const DDA::ePath& path = entry->entry.path;
  // With the prefix "p/" and a path of a and b, the context is "p/a/b#/", and for a group path
  // "p/a/b/#/". The value itself is added behind it to form the key of its text.
  for (size_t i = 0; i < path.Size(); ++i) {
    if (i > 0) context += '/';
    context += path[i].Name();
  }
  if (path.IsGroup()) context += '/';
  context += "#/";
  return context.c_str();
}

// Only a list that comes from a named function can have a decorator of its own. The fallback means
// callers get one they can call without a check.
eValueDecorator eDDAValueEditorCombo::GetDecorator() const {
  if (Hints().GetSource() == DDA::eParamHints::SourceListFunction && Hints().GetSourceName()) {
    if (eValueDecorator decorator = GUI::FindListDecorator(Hints().GetSourceName())) return decorator;
  }
  return &DefaultDecorator;
}

void eDDAValueEditorCombo::DefaultDecorator(eDialog& dialog, const char* context) {
  if (!context) return;
  // The key is built from the caption, which therefore must still be the raw value: "fast" in the
  // context "p/mode#/" is looked up as "p/mode#/fast". When no text is found the raw value stays
  // visible.
  const std::string key = context + dialog.GetCaption();
  if (const char* text = Core::FindText(key.c_str())) dialog.SetText(text);
}

bool eDDAValueEditorCombo::ShowAgain(GUI::eFittedText*) {
  // The standard decorator only sets the text (looked up again each time,
  // so no record is kept); another may do more.
  if (entry && !Disagrees() && GetDecorator() != &DefaultDecorator) return false;
  return eDDAValueEditor::ShowAgain(nullptr);
}

void eDDAValueEditorCombo::ShowValue() {
  eDDAValueEditor::ShowValue();
  if (!row || Disagrees()) return;
  // Runs after the base has put the raw value into the view, since the standard decorator replaces
  // that caption. The sign for disagreeing objects is no value and is not looked up.
  if (eDialog* view = row->FindByPath("background/view")) GetDecorator()(*view, GetTextContext());
}

void eDDAValueEditorCombo::ShowControls() {
  eDialog* background = Background();
  if (!background) return;
  const tPoint2<int> full = background->GetSize();
  const bool game = GameLook();
  {
    const eGameSkin skin(game);
    if (game) {
      GUI::eMenuLayout layout;
      layout.size = full;
      layout.flags = GUI::eMenuLayout::kApplySize;
      control = GUI::CreateMenuCombobox(background, {}, &layout);
    } else {
      // The box is one pixel smaller than the background each way, because the plain look draws a
      // separate frame of the full size around it further down.
      control = GUI::CreateCombobox(background, tPoint2<int>(full.x - 1, full.y - 1), {0, 0});
    }
  }
  row->ForwardMouse(control);
  control->SetBuffered(true);
  control->SetName("browser");
  // Typing is allowed only for free text. The call after these branches makes the input line
  // follow the option, so it has to come after them.
  if (Hints().GetFlag(DDA::eParamHints::FlagFreeText)) {
    control->options |= eCombobox::kEditable;
  } else {
    control->options &= static_cast<uint8_t>(~eCombobox::kEditable);
  }
  control->UpdateInputLineState();
  control->flags2 |= eDialog::kFocusable;
  control->dropRows = game ? 10 : 15;
  if (game) {
    control->flags2 &= static_cast<uint16_t>(~eDialog::kWheelReceiver);
  } else if (eListbox* list = control->GetList()) {
    list->options |= eListbox::kTypeAhead;
  }
  // No single code is picked out here; OnNotify tells the combo box's notifications apart by their
  // codes.
  control->MapNotify(owner, -1, -1);
  if (!game) {
    eDialog* frame = GUI::CreateComboboxFrame(control, -1);
    frame->SetName("browser_frame");
    frame->SetLocation({0, 0});
    frame->Resize(full.x, full.y);
  }
}

void eDDAValueEditorCombo::LoadValue() {
  if (!control) return;
  // Emptying the list would otherwise look like a change made by the user.
  ValueSilently(control, [&] { control->Clear(); });
  FillList();
  const bool readOnly = IsReadOnly();
  control->SetEnabled(!readOnly);
  // The drop button is shown only if there is something to choose and it may be chosen. The list
  // has to be filled before this test.
  if (!readOnly && control->GetCount() > 0) {
    control->options |= eCombobox::kButtonShown;
  } else {
    control->options &= static_cast<uint8_t>(~eCombobox::kButtonShown);
  }
  control->UpdateButtonState();
}

void eDDAValueEditorCombo::FillList() {
  if (!control) return;
  // Copied first, as adding an entry runs a decorator that may be supplied from elsewhere.
  const std::vector<std::string> values = CopyList(DDA::GetValueList(Hints(), 1));
  const eValueDecorator decorator = GetDecorator();
  for (const std::string& value : values) AddEntry(value.c_str(), decorator);
  // Showing the current value is not an edit, so it must not be reported as one. Disagreeing
  // objects get no selection, which keeps one object's value from looking like the choice for them
  // all.
  ValueSilently(control, [&] {
    if (Disagrees()) {
      control->SetSelection(-1);
    } else {
      control->SetText(entry->entry.text.c_str(), true);
    }
  });
  // The combo box covers the view, so it takes over the hint with the full text of a shortened
  // value.
  if (eDialog* view = row->FindByPath("background/view")) control->SetHint(view->GetHintText());
  if (!GameLook()) control->FitRowHeight();
}

void eDDAValueEditorCombo::AddEntry(const char* text, eValueDecorator decorator) {
  eListboxItem* item = nullptr;
  {
    const eGameSkin skin(GameLook());
    item = control->AddItem(text);
  }
  // The decorator sees the caption while it is still the raw value. The raw value is then kept as
  // the item's name, and only after that is the caption fitted, so Commit can store the name
  // whatever the list displays.
  if (decorator) decorator(*item, GetTextContext());
  item->SetName(text);
  SetViewText(item, control->GetSize().x);
}

void eDDAValueEditorCombo::Commit() {
  if (!control) return;
  DDA::eValue& value = entry->entry.value;
  // The list mode decides what is stored: the text of the entry or its position. In another mode
  // nothing is stored.
  switch (Hints().GetListMode()) {
    case DDA::eParamHints::ListText: {
      std::string text;
      // For a bound value without free text the item's name is used, as its caption may be a
      // translated or shortened form. Otherwise the control's own text counts, including what was
      // typed.
      if (Hints().GetFlag(DDA::eParamHints::FlagBound) && !Hints().GetFlag(DDA::eParamHints::FlagFreeText)) {
        const eListboxItem* item = control->GetItem(-1);
        // Nothing chosen stores nothing.
        if (!item) return;
        text = item->GetName();
      } else {
        text = control->GetText();
      }
      // Packed under the type the value already has, so a commit does not change the type.
      value.PackStr(text.c_str(), value.GetType());
      entry->entry.text.Assign(text.c_str());
      break;
    }
    case DDA::eParamHints::ListIndex:
      // Positions count from 0, so choosing the third entry stores 2 and the entry's text becomes
      // "2".
      value.Set(static_cast<int>(control->GetSelection()));
      entry->entry.text.Assign(DDA::ToString(value));
      break;
    default:
      break;
  }
}

void eDDAValueEditorCombo::Activate() {
  if (control && control->IsEnabledInChain()) GUI::SetKeyboardFocus(control);
}

void eDDAValueEditorCombo::FindControls() {
  eDialog* background = Background();
  control = background ? dynamic_cast<eCombobox*>(background->FindByPath("browser")) : nullptr;
}

// Outcome 0 starts the edit, 1 finishes it with a commit, and other numbers leave it without
// asking for one. Bits are only added, so a change already noted stays noted after leaving.
void eDDAValueEditorCombo::Request(int outcome) {
  switch (outcome) {
    case 0:
      if (control) GUI::SetKeyboardFocus(control);
      break;
    case 1:
      requests |= kChanged | kCommitNow | kFocusTree | kFocusForced;
      break;
    default:
      requests |= kFocusTree | kFocusForced;
      break;
  }
}

bool eDDAValueEditorCombo::OnNotify(eDialog::eNotifyInfo& info) {
  if (!control || info.source != control) return false;
  const bool chosen = control->GetSelection() >= 0;
  switch (info.code) {
    case 3:
      // For free text Commit reads the control's text, so the raw name of the chosen entry has to
      // go into the line first; its caption may be a translation. This is done silently so as not
      // to count as typing.
      if (chosen && Hints().GetFlag(DDA::eParamHints::FlagFreeText) && control->inputLine) {
        const std::string name = control->GetItem(-1)->GetName();
        ValueSilently(control, [&] { control->inputLine->SetText(name); });
      }
      Request(chosen ? 1 : 2);
      return true;
    case 5:
      // Notes the change without a commit, so the edit goes on.
      requests |= kChanged;
      return true;
    case 10:
      Request(0);
      return true;
    case 11:
      Request(chosen ? 1 : 2);
      return true;
    case 12:
      Request(2);
      return true;
    default:
      return false;
  }
}

// --- Set of names -----------------------------------------------------------------------------

void eComboboxSet::Create() {
  eCombobox::Create();
  faceItem = new eListboxItem();
  faceItem->Create();
  // The face has a buffer of its own only when the box around it has none.
  faceItem->SetBuffered((flags & kBuffered) == 0);
}

void eComboboxSet::OnSize() {
  eCombobox::OnSize();
  const eListbox* list = GetList();
  // The base call above may change the list's measures, so they are read after it. The face may
  // not exist yet, as a size change can come before Create has made it.
  if (faceItem && list) faceItem->Resize(list->itemWidth, list->rowHeight);
}

void eComboboxSet::Detach() {
  // The face has no parent that would delete it, so the box does so itself. Setting the pointer to
  // null lets later calls see that it is gone.
  delete faceItem;
  faceItem = nullptr;
  eCombobox::Detach();
}

void eComboboxSet::DrawFaceEntry(GUI::eDrawContext& context) {
  if (!faceItem) return;
  faceItem->selected = GUI::GetKeyboardFocus() == this;
  // The box is lent to the face as its parent for the length of the paint, and taken back at the
  // end so that ownership stays as described in Detach's delete.
  faceItem->SetParent(this);
  // Centred vertically: an entry 14 high in a box 20 high starts at 3.
  faceItem->PlaceAt({0, (GetSize().y - faceItem->GetSize().y) / 2});
  const tPoint2<int>& place = faceItem->GetLocation();
  // The face is cut off where the input line ends, so a long list of names does not run over the
  // drop button. Without an input line the whole width is used.
  const int32_t right = inputLine ? inputLine->GetLocation().x + inputLine->GetSize().x : GetSize().x;
  context.PushClip(
      Rect(place.x, place.y, std::min(place.x + faceItem->GetSize().x, right), place.y + faceItem->GetSize().y), false);
  faceItem->Paint(context, 1);
  context.Pop();
  faceItem->SetParent(nullptr);
}

void eComboboxSet::GetHint(std::string& out) { out = faceItem ? faceItem->GetHintText() : std::string(); }

// Builds the face from the marks, so it follows an edit before anything is committed. The names
// come in list order and not in that of the value: "gamma alpha" is shown as "alpha gamma".
void eComboboxSet::UpdateText() {
  std::string text;
  for (int32_t i = 0; i < GetCount(); ++i) {
    const eListboxItem* item = GetItem(i);
    const eDialog* mark = item && item->GetChildCount() > 0 ? item->GetChild(0) : nullptr;
    if (!mark || mark->GetName() != "checked") continue;
    if (!text.empty()) text += ' ';
    text += GUI::ShownAsItStands(item->GetName());
  }
  if (faceItem && faceItem->GetCaption() != text) faceItem->SetText(text);
  MarkInvalid();
}

void eDDAValueEditorSet::MarkEntry(eDialog* mark, bool checked) {
  if (!mark) return;
  // The name holds the state that UpdateText, OnNotify and Commit read, while the colour only
  // shows it. Changing both here keeps them in step.
  mark->SetName(checked ? "checked" : "");
  if (auto* view = dynamic_cast<eColorView*>(mark)) view->SetColor(checked ? 0xFFFFFFFFu : 0xFF3F3F3Fu);
}

void eDDAValueEditorSet::ShowControls() {
  eDialog* background = Background();
  if (!background) return;
  const tPoint2<int> full = background->GetSize();
  eComboboxSet* box = GUI::CreateComboboxSet(background, {full.x - 1, full.y - 1}, {0, 0});
  row->ForwardMouse(box);
  box->SetBuffered(true);
  box->SetName("browser");
  // The value is made up of marks, so the line is not for typing, whatever the hints say about
  // free text.
  box->options &= static_cast<uint8_t>(~eCombobox::kEditable);
  box->UpdateInputLineState();
  box->flags2 |= eDialog::kFocusable;
  box->dropRows = 15;
  box->MapNotify(owner, -1, -1);
  eDialog* frame = GUI::CreateComboboxFrame(box, -1);
  frame->SetName("browser_frame");
  frame->SetLocation({0, 0});
  frame->Resize(full.x, full.y);
  control = box;
}

void eDDAValueEditorSet::LoadValue() {
  eDDAValueEditorCombo::LoadValue();
  if (control && control->GetCount() > 0 && control->GetList()) {
    // The key reports kCommandSecond to the owner, which brings it back to OnNotify; there it is
    // turned into a click on the selected entry's mark.
    control->GetList()->BindKey(kMarkToggleKey, kCommandSecond, owner);
  }
}

void eDDAValueEditorSet::FillList() {
  // The base fills the list through the virtual AddEntry below, so the entries have their marks
  // when the face is built from them.
  eDDAValueEditorCombo::FillList();
  if (!control) return;
  Set()->UpdateText();
  // The face is fitted like a view, and its full text becomes the hint that GetHint gives out.
  if (Set()->faceItem) SetViewText(Set()->faceItem, control->GetSize().x);
  ValueSilently(control, [&] {
    // The first entry is selected so that the toggle key has something to act on. It is not a
    // choice by the user, hence the silence.
    if (control->GetCount() > 0) control->SetSelection(0);
  });
}

void eDDAValueEditorSet::AddEntry(const char* text, eValueDecorator) {
  bool checked = false;
  if (!Disagrees()) {
    // The value's text is split at white space and each word compared exactly: "alpha gamma"
    // checks those two names, "Alpha" checks none. When the objects disagree nothing starts out
    // checked.
    std::istringstream words(ValueText(entry->entry.value));
    std::string word;
    while (words >> word) {
      if (word == text) checked = true;
    }
  }
  // The tag in front leaves room for the mark, which covers 5 to 15 across. The plain name is kept
  // as the item's name, free of the tag and of doubled signs, for UpdateText to use.
  eListboxItem* item = control->AddItem(std::string("<x(20)>") + GUI::ShownAsItStands(text));
  item->SetName(text);
  SetViewText(item, control->GetSize().x);
  // Switched off while the mark is added and on again afterwards, so that the mark's clicks go to
  // the owner as mapped below.
  item->forwardChildInput = false;
  eColorView* mark = GUI::CreateColorView(item, {10, 10}, 0xFF000000u, {5, 2});
  mark->flags2 |= eDialog::kHitTestable;
  MarkEntry(mark, checked);
  mark->MapMouse(owner, kCommandClick, 0x1);
  item->forwardChildInput = true;
}

bool eDDAValueEditorSet::OnNotify(eDialog::eNotifyInfo& info) {
  if (!control) return false;
  if (info.source != control) {
    if (info.command == kCommandClick) {
      // A mouse click brings the mark as the source. The toggle key sends the same command with
      // the mark as data and no source of its own.
      eDialog* mark = info.source ? info.source : static_cast<eDialog*>(info.data);
      const eListbox* list = control->GetList();
      // The command number alone does not prove that the sender is a mark of this list, so its
      // parent is looked up there before anything is changed.
      if (!mark || !list || list->IndexOf(dynamic_cast<eListboxItem*>(mark->GetParent())) < 0) return false;
      requests |= kChanged;
      // No commit is asked for here, so several marks can be changed in one edit.
      MarkEntry(mark, mark->GetName() != "checked");
      Set()->UpdateText();
      if (Set()->faceItem) SetViewText(Set()->faceItem, control->GetSize().x);
      control->MarkInvalid();
      return true;
    }
    if (info.command == kCommandSecond) {
      eListboxItem* item = control->GetItem(-1);
      // Sent back through the owner as a click, so that key and mouse share one path.
      if (item && item->GetChildCount() > 0 && owner) owner->SendNotify(kCommandClick, item->GetChild(0));
      return true;
    }
    return false;
  }
  // The base class leaves without a commit on this code. For a set the marks have already been
  // changed by then, so leaving has to store them.
  if (info.code == 12) {
    Request(1);
    return true;
  }
  return eDDAValueEditorCombo::OnNotify(info);
}

void eDDAValueEditorSet::Commit() {
  if (!control) return;
  DDA::eValue& value = entry->entry.value;
  if (!HasConverter(value)) return;
  // Entry i is taken to be text i of this list, so the position links the two. The size check
  // below covers a list that has become shorter since the entries were made.
  const std::vector<std::string> values = CopyList(DDA::GetValueList(Hints(), 0));
  std::string text;
  for (int32_t i = 0; i < control->GetCount(); ++i) {
    const eListboxItem* item = control->GetItem(i);
    const eDialog* mark = item->GetChildCount() > 0 ? item->GetChild(0) : nullptr;
    if (!mark || mark->GetName() != "checked" || static_cast<size_t>(i) >= values.size()) continue;
    if (!text.empty()) text += ' ';
    text += values[static_cast<size_t>(i)];
  }
  // The path serves to name the property if the text is refused. The entry's text is then taken
  // from the value itself, so the two agree whether or not the value changed.
  DDA::FromString(value, text.c_str(), entry->entry.path.ToString().c_str());
  entry->entry.text.Assign(DDA::ToString(value));
}

// --- Input line ------------------------------------------------------------------------------

int eDDAValueEditorInput::HasControl() { return Hints().GetFlag(DDA::eParamHints::FlagFreeText) ? 1 : 0; }

void eDDAValueEditorInput::ShowControls() {
  eDialog* background = Background();
  if (!background) return;
  const bool game = GameLook();
  const tPoint2<int> full = background->GetSize();
  // The space is shared out from the right. With a plain background 200 wide, a button 20 wide and
  // a left margin of 4, the button stands at 179, the line gets the 174 pixels from 4 to 178, and
  // the frame is 179 wide.
  int32_t right = full.x - (game ? 0 : 1);
  if (Hints().GetFlag(DDA::eParamHints::FlagBound) && (requests & kNoBrowse) == 0) {
    eDialog* button = nullptr;
    if (game) {
      const eGameSkin skin(true);
      button = GUI::CreatePictureButton(background, "/interface/skin/game/dda_editor/browse", {0, 0});
    } else {
      button = GUI::CreateTextButton(background, "...", {0, 0});
    }
    button->SetHint(Core::GetText("options/btn_browse_hint"));
    button->SetName("browser_button");
    button->Resize(button->GetSize().x, full.y);
    button->SetLocation({right - button->GetSize().x, eDialog::kCentre});
    button->MapNotify(owner, 3, kCommandClick);
    right = button->GetLocation().x - (game ? 0 : 1);
  }
  // A bound value that may not be typed has just the browse button, and control stays as it was.
  if (!Hints().GetFlag(DDA::eParamHints::FlagFreeText)) return;
  const int32_t x0 = row->GetSkinParameter(11)->value;
  eInputLine* line = nullptr;
  {
    const eGameSkin skin(game);
    if (game) {
      GUI::eMenuLayout layout;
      layout.location = {x0, 0};
      layout.flags = GUI::eMenuLayout::kApplyLocation;
      line = GUI::CreateMenuInputLine(background, 0, &layout);
    } else {
      line = GUI::CreateInputLine(background, 0, {x0, 0});
    }
  }
  // Enter accepts and Escape cancels the edit; a click outside accepts.
  line->inputFlags |= eInputLine::kModalEdit;
  // In the plain look a click elsewhere keeps the typed text. The game look leaves this flag out.
  if (!game) line->inputFlags |= eInputLine::kClickOutsideAccepts;
  row->ForwardMouse(line);
  line->Resize(std::max(right - x0, 0), full.y);
  line->SetName("browser");
  line->MapNotify(owner, -1, -1);
  control = line;
  if (game) {
    line->SetFilled(true);
    line->flags2 |= eDialog::kCached;
  } else {
    eDialog* frame = eInputLine::CreateFrame(line, 0);
    frame->SetName("browser_frame");
    frame->SetLocation({0, 0});
    frame->Resize(right + 1, full.y);
  }
  // Attach sets this request when the row is to go straight into editing. The value is loaded
  // before the line is activated, so the edit starts from the current text.
  if ((requests & kStartEditing) && !IsReadOnly()) {
    LoadValue();
    line->Activate();
  }
}

void eDDAValueEditorInput::LoadValue() {
  if (!control) return;
  // Disagreeing objects give an empty line and not the "?" of the view, as the line's text is what
  // Commit reads as the new value.
  const std::string text = Disagrees() ? std::string() : ValueText(entry->entry.value);
  if (text != control->GetCaption()) control->SetText(text);
  if (IsReadOnly()) {
    control->inputFlags |= eInputLine::kReadOnly;
  } else {
    control->inputFlags &= static_cast<uint8_t>(~eInputLine::kReadOnly);
  }
  control->ApplyReadOnly();
}

void eDDAValueEditorInput::Commit() {
  if (!control) return;
  DDA::eValue& value = entry->entry.value;
  if (!HasConverter(value)) return;
  // A text the value's type refuses (a number past the float range) is
  // reported under the property's path; the value stays as it was.
  DDA::FromString(value, control->GetCaption().c_str(), entry->entry.path.ToString().c_str());
  entry->entry.text.Assign(DDA::ToString(value));
}

// A bound value opens its browser even if it could also be typed; the line then takes the focus
// through its own notifications.
void eDDAValueEditorInput::Activate() {
  if (Hints().GetFlag(DDA::eParamHints::FlagBound)) {
    Browse();
  } else if (Hints().GetFlag(DDA::eParamHints::FlagFreeText) && control && !IsReadOnly()) {
    GUI::SetKeyboardFocus(control);
  }
}

void eDDAValueEditorInput::FindControls() {
  eDialog* background = Background();
  control = background ? dynamic_cast<eInputLine*>(background->FindByPath("browser")) : nullptr;
}

void eDDAValueEditorInput::Browse() {
  eDialog* browser = nullptr;
  const DDA::eParamHints& hints = Hints();
  if (hints.GetSource() == DDA::eParamHints::SourcePresenter && hints.GetPresenter()) {
    browser = hints.GetPresenter()->Open(hints, hints.sourceArgument);
  } else {
    // Only a browser source names a dialog in its first word.
    const char* name = hints.GetSource() == DDA::eParamHints::SourceBrowser ? hints.GetSourceName() : nullptr;
    browser = GUI::CreateDialogOnDesktop(name ? name : "server_box");
  }
  if (!browser) return;
  // The browser starts from the current value unless the flag says it keeps its own. The same flag
  // stops OnNotify from taking a value back.
  if (!hints.GetFlag(DDA::eParamHints::FlagBrowserKeepsValue)) {
    (void)DDA::Set(*browser, DDA::ePath("value"), entry->entry.value, nullptr);
  }
  // The browser's answer comes to the owner as kCommandSecond, which OnNotify handles below. This
  // editor need not keep a pointer to the dialog.
  browser->MapNotify(owner, 3, kCommandSecond);
}

void eDDAValueEditorInput::Request(int outcome) {
  switch (outcome) {
    case 0:
      if (control && !IsReadOnly()) GUI::SetKeyboardFocus(control);
      break;
    case 1:
      requests |= kChanged | kCommitNow | kFocusTree;
      break;
    default:
      // The old value goes back into the line before the edit is cancelled, so a 9 typed over a 3
      // becomes 3 again.
      LoadValue();
      requests |= kFocusTree | kCancelEdit;
      break;
  }
}

bool eDDAValueEditorInput::OnNotify(eDialog::eNotifyInfo& info) {
  eDialog* background = Background();
  eDialog* button = background ? background->FindByPath("browser_button") : nullptr;
  if (info.command == kCommandClick && button && info.source == button) {
    Browse();
    return true;
  }
  // A source other than the line is the browser opened by Browse, reporting its result.
  if (info.command == kCommandSecond && info.source && info.source != control) {
    if (!Hints().GetFlag(DDA::eParamHints::FlagBrowserKeepsValue)) {
      DDA::eValue taken;
      // DDA_Handle takes no argument and finds the request as the current one, so this object has
      // to live through the call. A browser that does not know the name "value" leaves it
      // unhandled, and the entry keeps its old value.
      DDA::eRequest request;
      request.mode = DDA::eRequest::Get | DDA::eRequest::WantText;
      request.target = DDA::ePath("value");
      request.argument = &taken;
      info.source->DDA_Handle();
      if (request.IsHandled()) {
        // The assignment would also replace the hints, which describe this property and not the
        // browser's, so they are set aside and put back.
        const DDA::eParamHints hints = entry->entry.value.hints;
        entry->entry.value = taken;
        entry->entry.value.hints = hints;
        entry->entry.text.Assign(request.text.c_str());
      }
    }
    // The commit asked for below reads the line's text into the value. A line still showing the
    // old text would undo what was just chosen.
    if (control) {
      const std::string text = ValueText(entry->entry.value);
      if (text != control->GetCaption()) control->SetText(text);
    }
    requests |= kChanged | kCommitNow;
    return true;
  }
  // Without a line the row has nothing else to report.
  if (!control) return true;
  if (info.source != control) return false;
  // Code 3 notes typing without a commit, 5 takes the focus, 7 commits and 8 restores the old text
  // and cancels.
  switch (info.code) {
    case 3:
      requests |= kChanged;
      return true;
    case 5:
      Request(0);
      return true;
    case 7:
      Request(1);
      return true;
    case 8:
      Request(2);
      return true;
    default:
      return false;
  }
}

// --- Slider ------------------------------------------------------------------------------------

void eDDAValueEditorSlider::GetRange(float& minimum, float& maximum) const {
  // The hint's argument is read as the address of two floats, minimum first, which must stay valid
  // while the hints are in use. Zero means no range and leaves 0 to 1.
  minimum = 0.0f;
  maximum = 1.0f;
  if (const auto* range = reinterpret_cast<const float*>(Hints().sourceArgument)) {
    minimum = range[0];
    maximum = range[1];
  }
}

void eDDAValueEditorSlider::Place(int32_t nameWidth) {
  // The slider takes the place of the text view and stays in the row all the time, both for
  // showing and for editing.
  CreateBackground(nameWidth);
  eDialog* background = Background();
  if (!background) return;
  eSlider* slider = nullptr;
  {
    const eGameSkin skin(GameLook());
    slider = GUI::CreateSlider(background, 0);
  }
  row->ForwardMouse(slider);
  slider->flags2 |= eDialog::kHitTestable;
  slider->SetName("slider");
  slider->SetLength(background->GetSize().x - row->GetSkinParameter(11)->value);
  slider->SetLocation({eDialog::kCentre, eDialog::kCentre});
  slider->SetPage(10);
  // Positions are whole percents of the range, so an edited value can take 101 steps from minimum
  // to maximum.
  slider->SetRange(0, 100);
  // A slider on a row that is not being edited only shows the value; ShowControls enables it.
  slider->SetEnabled(false);
  slider->MapNotify(owner, 3, kCommandClick);
  control = slider;
  // Needs both the pointer and the range of positions set above.
  SyncPosition();
}

bool eDDAValueEditorSlider::ShowAgain(GUI::eFittedText*) {
  // A slider left enabled was being edited.
  if (!control || !entry || (control->flags & eDialog::kEnabled) != 0) return false;
  SyncPosition();
  return true;
}

void eDDAValueEditorSlider::SyncPosition() {
  if (!control) return;
  float minimum = 0.0f;
  float maximum = 1.0f;
  GetRange(minimum, maximum);
  float value = 0.0f;
  // A value that is not a float is shown as if it were 0, then brought into the range like any
  // other. The bytes are copied out, so the data need not be aligned for a float.
  const DDA::eValue& held = entry->entry.value;
  if (held.GetType() == &typeid(float) && held.Size() == sizeof(float)) {
    std::memcpy(&value, held.Data(), sizeof value);
  }
  // Any float may come from data. NaN is the range's start; a range wider
  // than a float can span is worked out again in double; the share is kept
  // on the track before it becomes an int, and one that is still NaN (an
  // infinite range) is the start too.
  if (std::isnan(value) || value < minimum) {
    value = minimum;
  } else if (value > maximum) {
    value = maximum;
  }
  const float span = maximum - minimum;
  // An empty range gives 0 instead of a division by zero. Otherwise 1 in the range -1 to 3 gives 2
  // / 4 * 100 = 50.
  double share = span == 0.0f ? 0.0 : static_cast<double>((value - minimum) / span * 100.0f);
  // From -FLT_MAX to FLT_MAX the span is infinite as a float, and 0 would come out at the start.
  // In double the span is finite and the share is 50.
  if (!std::isfinite(span) || !std::isfinite(share)) {
    share = (static_cast<double>(value) - minimum) / (static_cast<double>(maximum) - minimum) * 100.0;
  }
  // The fraction is cut off, so 0.255 in the default range is shown at 25. Clamping first keeps
  // the conversion to int within its range, and NaN has to be caught before it, as clamp would let
  // it through.
  const auto position = std::isnan(share) ? 0 : static_cast<int32_t>(std::clamp(share, 0.0, 100.0));
  if (control->value != position) control->SetValue(position);
}

void eDDAValueEditorSlider::ShowControls() {
  // Editing needs no further control: the slider already in the row becomes usable, unless the
  // value is read-only.
  if (control) control->SetEnabled(!IsReadOnly());
}

void eDDAValueEditorSlider::HideControls() {
  // The slider is not among the names the base destroys, so it stays as the display of the value
  // and just stops taking input.
  eDDAValueEditor::HideControls();
  if (control) control->SetEnabled(false);
}

void eDDAValueEditorSlider::LoadValue() { SyncPosition(); }

void eDDAValueEditorSlider::Commit() {
  if (!control) return;
  float minimum = 0.0f;
  float maximum = 1.0f;
  GetRange(minimum, maximum);
  // Position 25 in the default range gives 0.25, and 50 in -1 to 3 gives 1. The stored value is
  // that of the position, so committing a slider that showed 0.255 makes it 0.25.
  float value = minimum + (maximum - minimum) * static_cast<float>(control->value) * 0.01f;
  if (!std::isfinite(value) && std::isfinite(minimum) && std::isfinite(maximum)) {
    // A range wider than a float can span: the same in double, which lands
    // between the two floats.
    value = static_cast<float>(minimum + (static_cast<double>(maximum) - minimum) * control->value * 0.01);
  }
  entry->entry.value.Set(value);
  // Both representations change together, as the entry's text would otherwise still give the
  // former number.
  entry->entry.text.Assign(DDA::ToString(entry->entry.value));
}

void eDDAValueEditorSlider::FindControls() {
  eDialog* background = Background();
  control = background ? dynamic_cast<eSlider*>(background->FindByPath("slider")) : nullptr;
}

bool eDDAValueEditorSlider::OnNotify(eDialog::eNotifyInfo& info) {
  if (info.command != kCommandClick || !control || info.source != control) return false;
  // Moving the slider only notes a change. The value is taken by a later Commit, so a drag does
  // not store every position it passes.
  requests |= kChanged;
  return true;
}
