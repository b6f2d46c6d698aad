// libFuzzer target: arbitrary bytes as the text of the "dialog_states" node
// (the dialog boxes' "dialog_box" and "select_box" states) and of the
// "console" node of the editor's settings, each read into its store (the
// dialog states, the console's command history), written, read again into
// an empty store and written again. Reading must end
// normally (a damaged text is one warning inside the reader); a crash, a
// hang, a sanitizer report, an unbalanced work-context stack, or a second
// write that differs from the first is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "dda/server.h"
#include "gui/console.h"
#include "gui/desktop.h"
#include "gui/dialog_states.h"
#include "gui/input_root.h"
#include "gui/widgets/dialog_box.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// One node and how its store is emptied.
struct eNode {
  DDA::eServer& (*server)();
  void (*clear)();
};

DDA::eServer& DialogStates() { return GUI::DialogState::Serializer(); }
DDA::eServer& ConsoleHistory() { return GUI::CommandsSerializer(); }

const eNode kNodes[] = {{&DialogStates, &GUI::DialogState::ClearStates}, {&ConsoleHistory, &GUI::ResetConsoleBuffer}};

void Read(DDA::eServer& node, const std::string& text) {
  IoTests::eTextReader reader(text);
  GUI::ReadStateNode(node, *reader);
}

std::string Write(DDA::eServer& node) {
  return IoTests::Written([&node](eSDLWriter& writer) { DDA::Pack(node, writer); });
}

void RoundTrip(const eNode& entry, const std::string& text) {
  DDA::eServer& node = entry.server();
  entry.clear();
  try {
    Read(node, text);
  } catch (const Error::eError&) {
    // Only the reader's own set-up may end this way; the node's contents
    // are read quietly.
    Error::Clear();
  }
  const std::string first = Write(node);
  entry.clear();
  try {
    Read(node, first);
  } catch (const Error::eError&) {
    Finding("the written text does not read", first);
  }
  const std::string second = Write(node);
  if (second != first) Finding("a second write differs from the first", first + "\n---\n" + second);
  entry.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("gui_state");
  // The dialog boxes' state kinds ("dialog_box", "select_box") register
  // where the boxes are defined; naming their creators keeps them linked.
  delete GUI::CreateDialogBoxState();
  delete GUI::CreateSelectBoxState();
  // The console's node is the history only while the desktop has a
  // console: a bare desktop with a plain child of that name, never drawn.
  // Kept for the whole run: the desktop owns its child.
  auto* desktop = new GUI::eDesktop();
  auto* console = new eDialog();
  console->SetName("console");
  console->SetParent(desktop);
  GUI::SetDesktop(desktop);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const eNode& node : kNodes) RoundTrip(node, text);
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
