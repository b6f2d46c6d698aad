/*
 * Lets a property editor pick one of the mission's triggers by name. Create fills the list and
 * gives it to the editor, whose selected row then is the value: GetValue reads that row and
 * SetValue moves the selection, so no separate copy is kept. DDA_Handle routes the property's
 * reads and writes to these two.
 */
#include "editor/mission/trigger_browser.h"

#include <string>

#include "core/string_helpers.h"
#include "dda/handlers.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/tree_view.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_triggerBrowser("trigger_browser", []() -> eDialog* {
  auto* box = new eTriggerBrowserBox();
  box->SetName("trigger_browser");
  return box;
});

}  // namespace

eTriggerBrowserBox::eFakeTriggers::eFakeTriggers() : none_(std::make_unique<Helper::eTrigger>()) {
  SetCapabilities(CapNamed);
  none_->SetName(kNoTrigger);
}

// The mission's triggers stay the mission's.
eTriggerBrowserBox::eFakeTriggers::~eFakeTriggers() { ClearItems(); }

// Emptied first, so that a second call does not list the triggers twice.
void eTriggerBrowserBox::eFakeTriggers::Fill() {
  ClearItems();
  AppendItem(none_.get());
  for (Helper::eTrigger* trigger : Helper::Triggers()) AppendItem(trigger);
}

void eTriggerBrowserBox::eFakeTriggers::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  name.Assign(static_cast<Helper::eTrigger*>(item)->GetName().GetText().c_str());
}

DDA::eServer* eTriggerBrowserBox::eFakeTriggers::CreateItem(const char* name) {
  (void)name;
  return nullptr;
}

eTriggerBrowserBox::eTriggerBrowserBox() = default;

// The editor, a child, goes without reaching the list.
eTriggerBrowserBox::~eTriggerBrowserBox() = default;

void eTriggerBrowserBox::Create() {
  eDDAServerBox::Create();
  triggers_.Fill();
  SetServer(&triggers_);
}

eTag eTriggerBrowserBox::GetValue() const {
  eTreeView* rows = editor ? editor->GetTree() : nullptr;
  const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
  if (row == nullptr) return eTag();
  std::string text = row->path.ToString();
  if (text == kNoTrigger) return eTag();
  return eTag(Core::ToLower(text).c_str());
}

void eTriggerBrowserBox::SetValue(const eTag& name) {
  eTreeView* rows = editor ? editor->GetTree() : nullptr;
  if (rows == nullptr) return;
  const std::string text = name.GetText().empty() ? std::string(kNoTrigger) : name.GetText();
  rows->SelectPath(DDA::ePath(text), false);
  rows->RevealSelected();
}

void eTriggerBrowserBox::DDA_Handle() {
  switch (DDA::DeclareParameter("value", &typeid(eTag), DDA::eParamHints())) {
    case DDA::eOperation::Get:
    case DDA::eOperation::Pack: {
      const eTag shown = GetValue();
      DDA::Parameter<eTag>::Get(shown);
      break;
    }
    case DDA::eOperation::Set:
    case DDA::eOperation::Unpack: {
      // Read into a local first, since the value lives in the selection and has no variable to
      // write to.
      eTag written;
      DDA::Parameter<eTag>::Set(written);
      SetValue(written);
      break;
    }
    default:
      break;
  }
}

}  // namespace SceneEditor
