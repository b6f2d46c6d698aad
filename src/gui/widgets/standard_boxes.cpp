/*
 * Builds the message, question, input and select boxes; the last two leave the typed or chosen
 * text in the box's own text. Each opening function makes its box through OpenBox, then fills and
 * sizes it before returning it. The select box maps its list's codes to box commands, so they
 * arrive in eSelectBox::OnNotify, which updates the text, the OK button and the list's frame. Its
 * selection is saved and restored by index through eSelectBoxState.
 */
#include "gui/widgets/standard_boxes.h"

#include <algorithm>

#include "dda/handlers.h"
#include "gui/dialog_states.h"
#include "gui/input_root.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"

namespace {

constexpr const char* kSelectFrameName = "frame_select_list";
constexpr int32_t kSelectListMargin = 2;
constexpr int32_t kSelectListHeight = 160;
constexpr int32_t kSelectRowHeight = 16;
constexpr int32_t kInputLineWidth = 200;
// A message narrower than this gets a box of the smallest width.
constexpr int32_t kNarrowMessage = 90;
constexpr int32_t kSmallestBoxWidth = 120;

// GetStateClass returns a tag with this same text; change the two together.
const GUI::DialogState::eKindNode g_selectBoxKind("select_box", &GUI::CreateSelectBoxState);

template <class B>
B* OpenBox(const std::string& title) {
  auto* box = new B();
  box->Create();
  box->SetTitle(title);
  return box;
}

void Centre(eDialog& box) {
  box.PlaceAt({eDialog::kCentre, eDialog::kCentre});
  box.OnMove();
}

// The name given here is how OnNotify finds the old frame when it has to replace it.
void FrameSelectList(eSelectBox& box) {
  if (eDialog* frame = GUI::CreateFrameAround(box.list, kSelectListMargin)) frame->SetName(kSelectFrameName);
}

}  // namespace

// --- eInputBox ---------------------------------------------------------------------------

void eInputBox::EndDialog(int32_t code) {
  // The text is copied before the base ends the dialog, so whoever handles the result code can
  // already read it from the box.
  if (const eDialog* line = FindByPath("name")) SetText(line->GetCaption());
  eDialogBox::EndDialog(code);
}

// --- eSelectBox --------------------------------------------------------------------------

void eSelectBoxState::DDA_Handle() {
  GUI::eDialogBoxState::DDA_Handle();
  DDA::Parameter<int32_t>("selected", &selected);
}

namespace GUI {

DDA::eServer* CreateSelectBoxState() { return new eSelectBoxState(); }

}  // namespace GUI

void eSelectBox::OnNotify(eNotifyInfo& info) {
  eListboxItem* selected = list ? list->GetItem(-1) : nullptr;
  if (info.command == kOk) {
    // OK without a selection is swallowed here: the base never sees the command and the box stays
    // open.
    if (!selected) return;
    SetText(selected->GetCaption());
    EndDialog(kOk);
    return;
  }
  if (info.command == kSelectionChanged) {
    if (!selected) return;
    if (eDialog* ok = FindByPath("ok")) ok->SetEnabled(true);
    // The text follows each new selection, so it can hold an entry even when the box is then
    // cancelled.
    SetText(selected->GetCaption());
    RaiseNotify(kSelectionChanged);
    return;
  }
  eDialogBox::OnNotify(info);
  if (info.command != kResized) return;
  // The list moved or grew: its frame is made again around it.
  for (eDialog* child : GetChildren()) {
    if (child->GetName() == kSelectFrameName) {
      // The loop stops right after the removal, because destroying a child changes the list being
      // walked.
      child->Destroy();
      break;
    }
  }
  if (list) list->UpdateLayout();
  FrameSelectList(*this);
}

void eSelectBox::MakeResizable() {
  eDialogBox::MakeResizable();
  if (GUI::eChildLayout* layout = GetLayout(); layout && list) layout->AddStretching(list, 3);
}

eTag eSelectBox::GetStateClass() const { return eTag("select_box"); }

void eSelectBox::SaveState() {
  eDialogBox::SaveState();
  if (auto* state = dynamic_cast<eSelectBoxState*>(FindState())) state->selected = list ? list->selection : -1;
}

void eSelectBox::RestoreState() {
  const auto* state = dynamic_cast<const eSelectBoxState*>(FindState());
  // A state whose size is still 0 by 0 counts as never saved; place and selection then stay as the
  // opening function set them.
  if (!state || (state->size.x == 0 && state->size.y == 0)) return;
  eDialogBox::RestoreState();
  // The entries may be fewer than when the index was saved: 7 in a list of 5 becomes 4, and an
  // empty list gives -1, no selection.
  if (list) list->Select(std::clamp(state->selected, -1, list->GetCount() - 1));
  // Goes through OnNotify so that the list's frame is rebuilt for the restored size.
  SendNotify(kResized, nullptr);
}

// --- Opening the boxes ------------------------------------------------------------------

namespace GUI {

eMessageBox* ShowMessage(const std::string& message) {
  auto* box = OpenBox<eMessageBox>("Message");
  eStaticText* label = CreateStaticText(box, "<s(10)>" + message, {0, 0});
  const tPoint2<int> text = label->GetSize();
  // The two cases meet without a jump: a text 89 wide gets 120, one 90 wide gets 90 + 30 = 120,
  // one 200 wide gets 230.
  box->SetSize(text.x >= kNarrowMessage ? text.x + 30 : kSmallestBoxWidth, text.y + 70);
  label->SetLocation({eDialog::kCentre, box->GetClientRect().top + 5});
  tPoint2<int> position(eDialog::kCentre, box->GetSize().y - 15);
  box->AddButton(Core::GetText("interface/ok"), eDialogBox::kOk, position);
  box->Activate();
  return box;
}

eConfirmBox* ShowConfirm(const std::string& question) {
  auto* box = OpenBox<eConfirmBox>("Confirm");
  const tPoint2<int> text = CreateStaticText(box, question, {30, 30})->GetSize();
  box->SetSize(std::max(text.x + 60, kSmallestBoxWidth), text.y + 100);
  Centre(*box);
  box->AddButtons(eDialogBox::kButtonYes | eDialogBox::kButtonNo);
  box->Activate();
  return box;
}

eInputBox* ShowInput(const std::string& prompt, const std::string& value) {
  auto* box = OpenBox<eInputBox>("Input");
  const int32_t labelWidth = CreateStaticText(box, prompt, {30, 50})->GetSize().x;
  eInputLine* line = CreateInputLine(box, kInputLineWidth, {30 + labelWidth + 10, 50});
  // EndDialog looks the line up by this name.
  line->SetName("name");
  line->SetText(value);
  eInputLine::CreateFrame(line, 4);
  box->SetSize(30 + labelWidth + 10 + line->GetSize().x + 30, 120);
  box->AddButtons(eDialogBox::kButtonOk | eDialogBox::kButtonCancel);
  Centre(*box);
  SetKeyboardFocus(line);
  line->SelectAll();
  return box;
}

eSelectBox* ShowSelect(const std::string& title, const std::vector<std::string>& entries, const std::string& value) {
  auto* box = OpenBox<eSelectBox>(title);
  box->SetSize(300, 250);
  const Rect client = box->GetClientRect();
  eListbox* list = CreateListbox(box, {client.right - client.left - 4, kSelectListHeight}, kSelectRowHeight,
                                 {client.left + 2, client.top + 2});
  box->list = list;
  list->options |= eListbox::kAutoScrollBar;
  list->UpdateLayout();
  int32_t current = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    list->AddItem(entries[i], -1);
    if (entries[i] == value) current = static_cast<int32_t>(i);
  }
  // Mapped before the Select call below, so that choosing the initial entry also reaches OnNotify.
  list->MapNotify(box, 3, eDialogBox::kSelectionChanged);
  list->MapNotify(box, 5, eDialogBox::kOk);
  FrameSelectList(*box);
  box->AddButtons(eDialogBox::kButtonOk | eDialogBox::kButtonCancel);
  // OnNotify enables the button at the first selection; if no entry equals the value, it stays
  // disabled until the user picks one.
  if (eDialog* ok = box->FindByPath("ok")) ok->SetEnabled(false);
  Centre(*box);
  if (list->GetCount() > 0) SetKeyboardFocus(list);
  if (current >= 0) list->Select(current);
  return box;
}

}  // namespace GUI
