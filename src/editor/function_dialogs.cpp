/*
 * Builds two dialogs on one layout: the base class's Create makes the list and the argument
 * editor, and the derived dialogs fill them. Choosing a row arrives in OnNotify as
 * kCommandSelection. The browser answers by making a new function object and giving the editor a
 * pointer to it, so that object must outlive its stay in the editor. The call dialog instead loads
 * the editor with copied entries, and collects them again when a call is made. Its calls share one
 * remembered record across all instances.
 */
#include "editor/function_dialogs.h"

#include <set>

#include "dda/handlers.h"
#include "editor/editor_selection.h"
#include "entity/entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"

namespace SceneEditor {

namespace {

// The factory only constructs and names the box; list and editor stay null until Create runs.
const GUI::eDialogRegistrar g_functionBrowser("function_browser", []() -> eDialog* {
  auto* box = new eRegisteredFunctionsDialog();
  box->SetName("function_browser");
  return box;
});
const GUI::eDialogRegistrar g_functionCall("function_call", []() -> eDialog* {
  auto* box = new eFunctionCallDialog();
  box->SetName("function_call");
  return box;
});

// The selected row's text; empty without one.
std::string SelectedRowText(const eListbox* list) {
  // A negative selection means no row; callers treat the empty string the same way.
  if (!list || list->selection < 0) return std::string();
  const eListboxItem* row = list->GetItem(list->selection);
  return row ? row->GetCaption() : std::string();
}

// The list's scroll bar shows only while the rows outnumber its own.
void AddRows(eListbox& list, const std::vector<std::string>& rows) {
  list.options |= eListbox::kAutoScrollBar;
  for (const std::string& row : rows) list.AddItem(row, -1);
  list.UpdateScrollBarNeed();
}

}  // namespace

// --- Shared layout ------------------------------------------------------------------------

eFunctionsDialog::eFunctionsDialog() : eDialogBox(true) {}

void eFunctionsDialog::Create() {
  eDialogBox::Create();
  SetSize(400, 260);
  const Rect client = GetClientRect();
  const int32_t x = client.left;
  const int32_t y = client.top;
  eStaticText* functions = GUI::CreateStaticText(this, "Functions", tPoint2<int>(x + 5, y + 5));
  const int32_t listTop = functions->GetLocation().y + functions->GetSize().y + 6;
  list = GUI::CreateListbox(this, tPoint2<int>(120, 169), 16, tPoint2<int>(x + 5, listTop));
  list->MapNotify(this, 3, kCommandSelection);
  GUI::CreateFrameAround(list, -1);
  // Positions follow from the widgets' actual sizes: a list 120 wide at x + 5 puts the right
  // column at x + 135, and the editor's 250 then end at x + 385.
  const int32_t right = list->GetLocation().x + list->GetSize().x + 10;
  eStaticText* arguments = GUI::CreateStaticText(this, "Arguments", tPoint2<int>(right, y + 5));
  auto* desc = GUI::eDDAEditor::NewDefaultDesc();
  desc->nameWidth = 80;
  editor = new GUI::eDDAEditor(desc);
  // Clears the kGameLook bit and keeps the others; ~ widens to int, so the cast narrows the mask
  // back to a byte.
  editor->GetDesc().look &= static_cast<uint8_t>(~GUI::eDDAEditor::eDesc::kGameLook);
  editor->Create();
  editor->SetParent(this);
  editor->SetLocation({right, arguments->GetLocation().y + arguments->GetSize().y + 5});
  editor->Resize(250, 170);
  AddButtons(kButtonOk | kButtonCancel);
}

// --- Function picker ----------------------------------------------------------------------

eRegisteredFunctionsDialog::~eRegisteredFunctionsDialog() = default;

void eRegisteredFunctionsDialog::Create() {
  eFunctionsDialog::Create();
  SetTitle("Select function");
  Fill();
}

std::vector<std::string> eRegisteredFunctionsDialog::RegisteredNames() {
  std::set<std::string> names;
  for (const DDA::eFunctionNode* node = DDA::FirstFunction(); node; node = node->next) names.insert(node->name);
  return std::vector<std::string>(names.begin(), names.end());
}

void eRegisteredFunctionsDialog::Fill() {
  // DDA_Handle can get here before Create has made the widgets; Create calls Fill again once they
  // exist.
  if (!list || !editor) return;
  // Muted while the rows change, because a selection notification would make OnNotify discard the
  // function object. The earlier state of the bit is kept, so a list that was already muted stays
  // muted afterwards.
  const uint32_t muted = list->flags & kNotifyOff;
  list->flags |= kNotifyOff;
  list->Clear();
  editor->SetServer(nullptr);
  AddRows(*list, RegisteredNames());
  lastIndex = -1;
  if (function) {
    lastIndex = list->FindItem(function->Name(), false);
    list->Select(lastIndex);
    editor->SetServer(function.get());
  }
  list->flags = (list->flags & ~kNotifyOff) | muted;
}

void eRegisteredFunctionsDialog::DDA_Handle() {
  eFunctionsDialog::DDA_Handle();
  DDA::eParamHints hints;
  DDA::FunctionHints(hints);
  if (DDA::FunctionParameter("value", &function, &hints)) Fill();
}

void eRegisteredFunctionsDialog::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandSelection) {
    // Choosing the current row again must not replace the object, or the arguments edited so far
    // would be lost.
    if (!list || list->selection == lastIndex) return;
    lastIndex = list->selection;
    // The editor lets go of the object before reset destroys it, so it never points at a deleted
    // function.
    if (editor) editor->SetServer(nullptr);
    function.reset();
    const std::string name = SelectedRowText(list);
    if (!name.empty()) {
      if (const DDA::eFunctionNode* node = DDA::FindFunction(name.c_str())) function.reset(node->factory(*node));
    }
    if (editor) editor->SetServer(function.get());
    return;
  }
  // The edits go into the object before the base class handles the OK.
  if (info.command == kOk && editor && function) editor->WriteEntries(function.get());
  eFunctionsDialog::OnNotify(info);
}

// --- Function call dialog -----------------------------------------------------------------

eFunctionCallDialog::eLastCall& eFunctionCallDialog::LastCall() {
  static eLastCall last;
  return last;
}

void eFunctionCallDialog::Create() {
  eFunctionsDialog::Create();
  SetTitle("Call function");
  if (eDialog* ok = FindByPath("ok")) ok->SetText("Call");
  if (eDialog* cancel = FindByPath("cancel")) cancel->SetText("Close");
  list->Clear();
  // The list's notification 5 is mapped to kOk, so it calls the function just as the button does.
  list->MapNotify(this, 5, kOk);
  editor->Clear();

  std::vector<eEntity*> entities;
  GetEditorSelection(entities);
  DDA::ePathSet paths;
  for (eEntity* entity : entities) DDA::ListFunctions(*entity, paths);
  std::vector<std::string> rows;
  for (const DDA::ePath& path : paths) rows.push_back(path.ToString());
  AddRows(*list, rows);
  if (!LastCall().function.empty()) list->Select(list->FindItem(LastCall().function, false));
}

void eFunctionCallDialog::ShowArguments() {
  editor->Clear();
  const std::string row = SelectedRowText(list);
  if (row.empty()) {
    editor->Refresh(nullptr);
    return;
  }
  const DDA::ePath path(row);
  std::vector<eEntity*> entities;
  GetEditorSelection(entities);
  DDA::eListing described;
  for (eEntity* entity : entities) {
    if (DDA::DescribeFunction(*entity, path, described)) break;
    // Drops whatever a failed attempt left, so the entries shown come from a single entity.
    described.clear();
  }
  const std::vector<DDA::eListEntry>& remembered = LastCall().arguments;
  for (const DDA::eListEntry& descriptor : described) {
    const std::string name = descriptor.path.ToString();
    bool known = false;
    for (const DDA::eListEntry& last : remembered) {
      if (last.path.ToString() != name) continue;
      DDA::eListEntry kept = last;
      // The remembered value is combined with the current description's hints. Matching is by
      // argument path alone, so a value last given to one function also fills an argument of the
      // same path in another.
      kept.value.hints = descriptor.value.hints;
      editor->AddEntry(kept);
      known = true;
      break;
    }
    if (!known) editor->AddEntry(descriptor);
  }
  editor->Refresh(nullptr);
}

void eFunctionCallDialog::CallSelected() {
  // Stored before the check, so a call with no row chosen clears the remembered function but
  // leaves the remembered arguments.
  LastCall().function = SelectedRowText(list);
  if (LastCall().function.empty()) return;
  editor->GetEntries(LastCall().arguments);
  const DDA::ePath path(LastCall().function);
  std::vector<eEntity*> entities;
  GetEditorSelection(entities);
  for (eEntity* entity : entities) {
    // Each entity gets its own copy, so nothing a call changes in the list reaches the next entity
    // or the remembered values.
    DDA::eListing arguments(LastCall().arguments.begin(), LastCall().arguments.end());
    // An entity that does not declare the function is passed over.
    (void)DDA::Invoke(*entity, path, nullptr, arguments, nullptr);
  }
}

void eFunctionCallDialog::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandSelection) {
    ShowArguments();
    return;
  }
  // Not passed to the base class, which keeps its OK handling from running; other commands, Cancel
  // included, still go there.
  if (info.command == kOk) {
    CallSelected();
    return;
  }
  eFunctionsDialog::OnNotify(info);
}

}  // namespace SceneEditor
