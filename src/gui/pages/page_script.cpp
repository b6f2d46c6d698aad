/*
 * Connects page events to the script columns that handle them. While a function table is built,
 * BindColumn records which column belongs to which event; later the page's create, destroy and
 * notify hooks look the column up and run it in a fresh eContextPage. The actions find that
 * context through GetPageContext. The tables are shared between pages, so anything belonging to
 * one page travels in the context or as an argument.
 */
#include "gui/pages/page_script.h"

#include "device/key_code.h"
#include "gui/device_state.h"
#include "gui/pages/dialog_page.h"
#include "script/handler.h"

namespace Script {

namespace {

// The first entry with the name wins. A missing name gives kNoColumn, which eContextPage::Run
// ignores, so callers need no check.
uint8_t NamedIndex(const std::vector<eFunctionTablePage::eNamedIndex>& list, const eTag& name) {
  for (const eFunctionTablePage::eNamedIndex& entry : list) {
    if (entry.name == name) return entry.index;
  }
  return eContext::kNoColumn;
}

// The lower-cased name of the dialog that raised the notification; an
// unnamed or missing source is the empty name.
eTag SourceName(const eDialog::eNotifyInfo& info) {
  eTag name;
  if (info.source && !info.source->GetName().empty()) name.InitFromString(info.source->GetName());
  return name;
}

// These add the page events to the core during static initialisation, through PageCore, which
// builds the core on first use.
const ePageEventRegistrar g_eventCreate("create", CreateKind<eEventCreate, eEvent>);
const ePageEventRegistrar g_eventDestroy("destroy", CreateKind<eEventDestroy, eEvent>);
const ePageEventRegistrar g_eventButton("button", CreateKind<eEventButton, eEvent>);
const ePageEventRegistrar g_eventKey("key", CreateKind<eEventKey, eEvent>);
const ePageEventRegistrar g_eventEnd("end", CreateKind<eEventEnd, eEvent>);

}  // namespace

void eFunctionTablePage::BindColumn(int column, eEvent* event) {
  const auto index = static_cast<uint8_t>(column);
  // Null for create and destroy, which carry no name; the three cases that use it are kinds
  // derived from eEventWithName.
  const auto* named = dynamic_cast<const eEventWithName*>(event);
  switch (event->GetKind()) {
    case eEventCreate::kKind:
      createIndex = index;
      return;
    case eEventDestroy::kKind:
      destroyIndex = index;
      return;
    case eEventButton::kKind:
      buttons.push_back({named->GetName(), index});
      return;
    case eEventKey::kKind:
      keys.push_back({named->GetName(), index});
      return;
    case eEventEnd::kKind:
      ends.push_back({named->GetName(), index});
      return;
    default:
      // Kinds that are not page events keep the general table's handling.
      eFunctionTable::BindColumn(column, event);
  }
}

void eFunctionTablePage::RunCreate(eDialogPage& page) {
  // The create script runs before the keys are bound. The bindings follow even when no create
  // event exists, since they depend only on the key list.
  eContextPage::Run(page, createIndex);
  for (const eNamedIndex& entry : keys) page.BindKey(Device::Input::StringToKey(entry.name.GetText()), 5, &page);
}

void eFunctionTablePage::RunDestroy(eDialogPage& page) { eContextPage::Run(page, destroyIndex); }

void eFunctionTablePage::RunNotify(eDialogPage& page, const eDialog::eNotifyInfo& info) {
  switch (info.command) {
    case 5: {
      // Matched by code as the binding matched the press, not by the key's
      // text: a key has several names ("key_return", "key_enter") and the
      // text of a code is only the first of them, and a binding with
      // modifiers reports the bare key.
      const uint32_t pressed =
          Device::Input::MakeKeyCode(static_cast<uint32_t>(info.code), GUI::GetKeyModifiers(), false);
      for (const eNamedIndex& entry : keys) {
        const uint32_t bound = Device::Input::StringToKey(entry.name.GetText());
        // A text without a key code gives 0 and must not match. The first matching entry ends the
        // search, so one press runs at most one key event.
        if (bound != 0 && Device::Input::MatchKey(pressed, bound)) {
          eContextPage::Run(page, entry.index);
          return;
        }
      }
      return;
    }
    case 6:
      eContextPage::Run(page, NamedIndex(buttons, SourceName(info)));
      return;
    case 7:
      eContextPage::Run(page, NamedIndex(ends, SourceName(info)));
      return;
    default:
      return;
  }
}

// Inside a creating block this is the new dialog, not the page.
DDA::eServer* eContextPage::GetServer() { return current; }

// A page without handler names has no host, and an event without a clause has no column; both end
// quietly. Otherwise the current dialog starts as the page itself.
void eContextPage::Run(eDialogPage& page, uint8_t column) {
  Script::eHandler* host = page.GetScriptHandler();
  if (!host || column == kNoColumn) return;
  eContextPage context(host, &page, &page);
  context.ExecuteIfBound(column);
}

// The table has to be of this type for its BindColumn to receive the page events.
std::unique_ptr<eFunctionTable> eCorePage::CreateFunctionTable() { return std::make_unique<eFunctionTablePage>(); }

// A local static is constructed on first call, so registrars in other source files can use it
// whatever their initialisation order.
eCorePage& PageCore() {
  static eCorePage core;
  return core;
}

// Also null when the running context is of another kind.
eContextPage* GetPageContext() { return dynamic_cast<eContextPage*>(GetContext()); }

}  // namespace Script
