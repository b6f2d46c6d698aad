// The page scripts: files with the extension ".ps" under
// "/interface/pages/script/", in the event-script language with a page
// vocabulary of its own. Each handler of a file is a quoted name followed by
// its "on" clauses:
//
//   {script
//     {"main_menu"
//       {on create {button "menu/new_game"} {button "menu/quit"} {button_arrange}}
//       {on button "menu/quit" {page_back}}
//       {on key "key_escape" {page_back}}
//     }
//   }
//
// One program-wide core (PageCore) holds the page events (create, destroy,
// button, key, end) and the page actions (page_actions.h) in its own
// registries, searched before the language's general ones. A page with
// handler names gets a host on the table of those names; the table records,
// for each page event, the column that runs it, and the page runs its
// create, destroy and notify hooks through it. Actions work on the current
// dialog of the running page context, which starts as the page and is the
// new dialog inside a creating action's block.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/tag.h"
#include "gui/dialog.h"
#include "script/event.h"
#include "script/function_table.h"
#include "script/registry.h"
#include "script/script_context.h"
#include "script/script_core.h"

class eDialogPage;

namespace Script {

class eEventCreate : public eEvent {
 public:
  static constexpr int kKind = 1;
  int GetKind() const override { return kKind; }
  std::string ToString() const override { return "create"; }
};

class eEventDestroy : public eEvent {
 public:
  static constexpr int kKind = 2;
  int GetKind() const override { return kKind; }
  std::string ToString() const override { return "destroy"; }
};

// Notify command 6 from a dialog of that name.
class eEventButton : public eEventWithName {
 public:
  static constexpr int kKind = 3;
  int GetKind() const override { return kKind; }
  std::string ToString() const override { return "button " + eEventWithName::ToString(); }
};

// Notify command 5 for that key text.
class eEventKey : public eEventWithName {
 public:
  static constexpr int kKind = 4;
  int GetKind() const override { return kKind; }
  std::string ToString() const override { return "key " + eEventWithName::ToString(); }
};

// Notify command 7 from a dialog of that name.
class eEventEnd : public eEventWithName {
 public:
  static constexpr int kKind = 5;
  int GetKind() const override { return kKind; }
  std::string ToString() const override { return "end " + eEventWithName::ToString(); }
};

// The table of one list of handler names, with the columns of the page
// events. Shared by every page made with the same names.
class eFunctionTablePage : public eFunctionTable {
 public:
  struct eNamedIndex {
    eTag name;
    uint8_t index = eContext::kNoColumn;
  };

  void BindColumn(int column, eEvent* event) override;

  // The create event, then the page's key bindings: each key text of the key
  // list bound to command 5 on the page. A text that gives no key code is
  // the fatal error of the binding.
  void RunCreate(eDialogPage& page);
  void RunDestroy(eDialogPage& page);
  // Command 5 runs the key event the pressed key (with the held modifiers)
  // matches, 6 the button and 7 the end event of the source dialog's name.
  void RunNotify(eDialogPage& page, const eDialog::eNotifyInfo& info);

  std::vector<eNamedIndex> buttons;
  std::vector<eNamedIndex> keys;
  std::vector<eNamedIndex> ends;
  uint8_t createIndex = eContext::kNoColumn;
  uint8_t destroyIndex = eContext::kNoColumn;
};

// The context page actions run in: the page's host, the page, and the
// dialog the actions work on, which the "dda" action sets properties of.
class eContextPage : public eContext {
 public:
  eContextPage(eHandler* host, eDialogPage* page, eDialog* current) : eContext(host), page(page), current(current) {}

  DDA::eServer* GetServer() override;

  // Runs the column with a fresh context for the page.
  static void Run(eDialogPage& page, uint8_t column);

  eDialogPage* page;
  eDialog* current;
};

class eCorePage : public eCore {
 public:
  std::unique_ptr<eFunctionTable> CreateFunctionTable() override;
};

// The program-wide page core.
eCorePage& PageCore();
// The page context running now, or null.
eContextPage* GetPageContext();

// Enter a page kind into the page core's own registries, one line beside it.
struct ePageEventRegistrar {
  ePageEventRegistrar(const char* name, eEventCreator creator) { RegisterEvent(&PageCore(), name, creator); }
};
struct ePageActionRegistrar {
  ePageActionRegistrar(const char* name, eActionCreator creator) { RegisterAction(&PageCore(), name, creator); }
};

}  // namespace Script
