#include "editor/mission/helper_console.h"

#include "core/eventable.h"
#include "editor/history.h"
#include "editor/mission/trigger_manager_bar.h"
#include "gui/cursors.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/screen_calls.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"
#include "mission/search_processor.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_helperConsole("helper_processing_console", []() -> eDialog* {
  auto* box = new eHelperProcessingConsole();
  box->SetName("helper_processing_console");
  return box;
});

constexpr int32_t kGap = 10;
constexpr int32_t kLabelGap = 5;

// 1074 to every subscriber; the trigger manager selects the path when one
// is given and refreshes its tree when not.
void SendMissionChanged(const char* path) {
  eEvent event;
  event.id = Helper::Processor::kEventRenamed;
  event.data = reinterpret_cast<intptr_t>(path);
  eEvent::Send(event);
}

const char* PrefixOf(Helper::Processor::eMatchedIn kind) {
  switch (kind) {
    case Helper::Processor::eMatchedIn::Waypoint:
      return eTriggerManagerBar::kWaypointPrefix;
    case Helper::Processor::eMatchedIn::Function:
      return eTriggerManagerBar::kFunctionPrefix;
    case Helper::Processor::eMatchedIn::Trigger:
      break;
  }
  return "";
}

// Whether a replace with these parameters changes what it matches: commands
// and texts are never replaced, and a name replaced by itself stays.
bool ReplaceChanges(Helper::Processor::eParams& params) {
  using Helper::Processor::eAtomType;
  if (params.request != Helper::Processor::OperationReplace) return false;
  if (params.atom == eAtomType::AtomCommand || params.atom == eAtomType::AtomText) return false;
  if (params.atom == eAtomType::AtomMids) return params.find.mids != params.replaceWith.mids;
  const eTag* find = params.find.Name(params.atom);
  const eTag* with = params.replaceWith.Name(params.atom);
  return find != nullptr && with != nullptr && !(*find == *with);
}

}  // namespace

Helper::Processor::eParams& eHelperProcessingConsole::Params() {
  // Made on first use and kept for the program's life, so what was typed
  // survives closing the console.
  static auto* params = new Helper::Processor::eParams();
  return *params;
}

eHelperProcessingConsole::eHelperProcessingConsole() { desc.title = "Helper processing console"; }

void eHelperProcessingConsole::Create() {
  eDDAServerBox::Create();
  SetTitle("Helper processing console");
  SetServer(&Params());
  if (eDialog* ok = FindByPath("ok")) ok->SetText("Start");
  const tPoint2<int> size = GetSize();
  Resize(size.x, size.y + kExtraHeight);
  const Rect client = GetClientRect();
  const int32_t top = editor ? editor->GetLocation().y + editor->GetSize().y + kGap : client.top;
  eDialog* label = GUI::CreateStaticText(this, "Matched items:", tPoint2<int>(client.left, top));
  results = GUI::CreateListbox(this, tPoint2<int>(client.right - client.left, kListHeight), kRowHeight,
                               tPoint2<int>(client.left, top + label->GetSize().y + kLabelGap));
  results->SetName("results");
  results->MapNotify(this, 3, kCommandRowChosen);
}

std::vector<std::string> eHelperProcessingConsole::Rows() const {
  std::vector<std::string> rows;
  if (results) {
    for (const eListboxItem* item : results->GetItems()) rows.push_back(item->GetCaption());
  }
  return rows;
}

void eHelperProcessingConsole::AddMessageRow(const char* text) {
  if (eListboxItem* row = results->AddItem(text, -1)) row->selectable = false;
}

void eHelperProcessingConsole::RunPass() {
  if (editor) editor->WriteAll();
  if (!results) return;
  results->Clear();
  GUI::RedrawNow();
  const GUI::eBusyCursor busy;
  Helper::Processor::eParams& params = Params();
  if (!params.IsValid()) {
    AddMessageRow(kInvalid);
  } else {
    size_t matched = 0;
    (void)Helper::Processor::Run(params, [this, &matched](Helper::Processor::eMatchedIn kind, const std::string& name) {
      results->AddItem(PrefixOf(kind) + name, -1);
      ++matched;
    });
    // A replace rewrote the mission's helpers, where it matched a kind that
    // can be replaced by another name.
    if (matched > 0 && ReplaceChanges(params)) History::MarkChangedOutside(History::kKindMission);
  }
  if (results->ItemCount() == 0) AddMessageRow(kNoMatches);
  SendMissionChanged(nullptr);
}

void eHelperProcessingConsole::OnNotify(eNotifyInfo& info) {
  if (info.command == kOk) {
    RunPass();
    return;
  }
  if (info.command == kCommandRowChosen) {
    const eListboxItem* row = results ? results->GetItem(results->selection) : nullptr;
    if (row == nullptr || !row->selectable) return;
    // The row's own text, whatever became of its helper since the pass.
    const std::string path = row->GetCaption();
    SendMissionChanged(path.c_str());
    return;
  }
  eDDAServerBox::OnNotify(info);
}

}  // namespace SceneEditor
