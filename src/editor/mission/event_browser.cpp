/*
 * Shows the mission's event table as an editable tree and lets a row be picked as a value. Fill
 * copies the table's names into wrapper items and hands the list to the tree editor; edits in the
 * tree come back through the list's virtual methods, which change the table itself and mark the
 * mission changed. The wrappers are therefore only a view, and freeing them in bulk leaves the
 * events alone. Create and the property handler never fill the list themselves: they set a zero
 * timer, and its tick does.
 */
#include "editor/mission/event_browser.h"

#include <string>

#include "core/format.h"
#include "core/log_message.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/path.h"
#include "dda/value_buffer.h"
#include "editor/history.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/tree_view.h"
#include "mission/objects/events.h"
#include "mission/search_processor.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_eventBrowser("helper_event_browser", []() -> eDialog* {
  auto* box = new eEventBrowserBox();
  box->SetName("helper_event_browser");
  return box;
});

// The name a list shows for "no item"; never an event.
constexpr const char* kReserved = "???";

// The interned name, or the empty tag when it is reserved or already an
// event (logged).
bool TakeNewName(const char* text, eTag& out) {
  // Null and the reserved name are refused silently; only a duplicate is logged.
  if (!text || std::string(text) == kReserved) return false;
  // Set before the duplicate check, so a caller may use it only when the answer is true.
  out = eTag(text);
  // The table still holds an item's own name during a rename, so renaming "a" to "a" is refused as
  // a duplicate too.
  if (Helper::Events().Find(Helper::eEventId(out))) {
    Core::eLogMessage(Core::eLogMessage::Error)
        << (eFormat("Event \"%1%\" already exists") << out.GetText()).GetText() << "\n";
    return false;
  }
  return true;
}

// The events are declared by the mission; no operation records them.
void EventsChanged() { SceneEditor::History::MarkChangedOutside(SceneEditor::History::kKindMission); }

}  // namespace

// --- The list -----------------------------------------------------------------------------

eEventsWrapper::eEventsWrapper() { SetCapabilities(kOptions); }

eEventsWrapper::~eEventsWrapper() { DeleteAll(); }

// Frees the wrappers and leaves the event table as it is, unlike DeleteItem. The list is emptied
// afterwards so that it keeps no pointers to freed items.
void eEventsWrapper::DeleteAll() {
  for (eEventWrapper* item : *this) delete item;
  ClearItems();
}

void eEventsWrapper::Append(const eTag& name) {
  auto* item = new eEventWrapper();
  item->name = name;
  AppendItem(item);
}

void eEventsWrapper::GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) {
  name.Assign(static_cast<eEventWrapper*>(item)->name.GetText().c_str());
}

bool eEventsWrapper::SetItemName(DDA::eServer* item, const char* name) {
  auto* wrapper = static_cast<eEventWrapper*>(item);
  eTag renamed;
  // Checked before anything is touched, so a refused name leaves the table, the references and the
  // item as they were.
  if (!TakeNewName(name, renamed)) return false;
  // A copy, because the reference replacement below needs both names and the wrapper is about to
  // take the new one.
  const eTag old = wrapper->name;
  Helper::Events().Remove(Helper::eEventId(old));
  Helper::Events().Declare(Helper::eEventId(renamed));
  Helper::Processor::ReplaceName(Helper::Processor::AtomEvent, old, renamed);
  Helper::Processor::NotifyRenamed();
  wrapper->name = renamed;
  EventsChanged();
  return true;
}

void eEventsWrapper::DeleteItem(DDA::eServer* item) {
  auto* wrapper = static_cast<eEventWrapper*>(item);
  const Helper::eEventId name(wrapper->name);
  // The "no event" row has an empty name, so deleting it only frees the wrapper and does not mark
  // the mission changed.
  if (!name.IsEmpty() && Helper::Events().Find(name)) {
    Helper::Events().Remove(name);
    EventsChanged();
  }
  delete wrapper;
}

DDA::eServer* eEventsWrapper::CreateItem(const char* name) {
  eTag created;
  if (!TakeNewName(name, created)) return nullptr;
  // The event is declared first and the wrapper made to match it; the new item is returned, not
  // appended here.
  Helper::Events().Declare(Helper::eEventId(created));
  EventsChanged();
  auto* item = new eEventWrapper();
  item->name = created;
  return item;
}

// --- The box ------------------------------------------------------------------------------

eEventBrowserBox::eEventBrowserBox() : eDialogBox(true) {}

// The editor, a child, goes without reaching the list.
eEventBrowserBox::~eEventBrowserBox() = default;

void eEventBrowserBox::Create() {
  select = 1;
  eDialogBox::Create();
  SetSize(280, 340);
  SetTitle("Helper events");
  GUI::eDDAEditor::eDesc* desc = GUI::eDDAEditor::NewDefaultDesc();
  desc->abilities = 5;
  desc->look = static_cast<uint8_t>(desc->look & ~GUI::eDDAEditor::eDesc::kActivation);
  desc->look |= GUI::eDDAEditor::eDesc::kOwned;
  editor = new GUI::eDDAEditor(desc);
  editor->Create();
  editor->SetParent(this);
  editor->SetName("events");
  const Rect client = GetClientRect();
  editor->SetLocation({client.left, client.top});
  // Leaves a strip 30 high under the editor for the buttons: a client area 300 high gives an
  // editor of 270.
  editor->Resize(client.right - client.left, client.bottom - client.top - 30);
  AddButtons(kButtonOk | kButtonCancel);
  // The fill waits for the timer, so a "select" or "value" set in the meantime already counts in
  // it.
  SetTimer(kTimerFill, 0);
}

void eEventBrowserBox::OnTimer(int key) {
  if (key == kTimerFill) {
    Fill();
    return;
  }
  eDialogBox::OnTimer(key);
}

void eEventBrowserBox::Fill() {
  if (!editor) return;
  // The tree must let go of the list before its items are deleted, and gets it back only once it
  // is complete.
  editor->SetServer(nullptr);
  events.DeleteAll();
  if (select) events.Append(events.noneTag);
  for (const auto& [name, state] : Helper::Events().GetEvents()) events.Append(name.GetTag());
  editor->SetServer(&events);
  // Without select mode an empty value selects nothing; in select mode it stands for the "no
  // event" row.
  if ((select || !value.IsEmpty()) && editor->GetTree()) {
    const std::string& text = value.IsEmpty() ? events.noneTag.GetText() : value.GetText();
    if (!text.empty()) editor->GetTree()->SelectPath(DDA::ePath(text), false);
  }
}

void eEventBrowserBox::OnNotify(eNotifyInfo& info) {
  // The value is taken before the base class handles OK, so it is in place when the box closes.
  // Outside select mode OK goes straight to the base and the value stays.
  if (info.command == kOk && select) {
    eTreeView* rows = editor ? editor->GetTree() : nullptr;
    const eTreeViewItem* row = rows ? rows->GetRow(-1) : nullptr;
    if (row == nullptr) {
      EndDialog(kCancel);
      return;
    }
    const std::string text = row->path.ToString();
    value = text.empty() ? eTag() : eTag(text.c_str());
  }
  eDialogBox::OnNotify(info);
}

void eEventBrowserBox::DDA_Handle() {
  eDialogBox::DDA_Handle();
  bool on = select != 0;
  DDA::eParamHints switchHints;
  DDA::MakeSwitchHints(switchHints, on);
  if (DDA::Parameter<bool>("select", &on, &switchHints)) {
    select = on ? 1 : 0;
    SetTimer(kTimerFill, 0);
  }
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, "helper_event_browser");
  hints.SetFlag(DDA::eParamHints::FlagWrite, !value.IsEmpty());
  if (DDA::Parameter<eTag>("value", &value, &hints)) SetTimer(kTimerFill, 0);
}

}  // namespace SceneEditor
