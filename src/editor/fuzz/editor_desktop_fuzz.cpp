// libFuzzer target: arbitrary bytes as the editor's desktop file, read into
// the desktop tree (the "set" and "missions" nodes, the GUI's
// "dialog_states", "console" and "server_box" nodes, and whatever blocks no
// node bears), written, read again into an emptied tree and written again.
// Reading must end normally with the error flags clear (a damaged file or
// node is a warning); a crash, a hang, a sanitizer report, an unbalanced
// work-context stack, a second write that differs from the first, or a
// console variable set other than through its own record (and so its own
// type) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "editor/desktop_state.h"
#include "editor/dialogs_by_name.h"
#include "editor/missions_info.h"
#include "editor/set_serialize.h"
#include "gui/console.h"
#include "gui/dda/server_box.h"
#include "gui/desktop.h"
#include "gui/dialog_states.h"
#include "gui/input_root.h"
#include "gui/widgets/dialog_box.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

using namespace SceneEditor::State;
using eType = Core::eConsoleVariable::eType;

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Every console variable's value at the start, each through its own type.
struct eValue {
  Core::eConsoleVariable* variable = nullptr;
  eType type = eType::Bool;
  bool b = false;
  int i = 0;
  float f = 0.0f;
  std::string s;
};

std::vector<eValue>& StartValues() {
  static std::vector<eValue> values;
  return values;
}

eValue Snapshot(Core::eConsoleVariable* variable) {
  eValue value;
  value.variable = variable;
  value.type = variable->Type();
  switch (value.type) {
    case eType::Bool:
      value.b = variable->GetBool();
      break;
    case eType::Int:
      value.i = variable->GetInt();
      break;
    case eType::Float:
      value.f = variable->GetFloat();
      break;
    case eType::String:
      value.s = variable->GetString();
      break;
  }
  return value;
}

bool Same(const eValue& a, const eValue& b) {
  switch (a.type) {
    case eType::Bool:
      return a.b == b.b;
    case eType::Int:
      return a.i == b.i;
    case eType::Float:
      return a.f == b.f || (a.f != a.f && b.f != b.f);
    case eType::String:
      return a.s == b.s;
  }
  return true;
}

// Every variable a reading changed has a record of its own type in "set";
// then all go back to their start values, so each input starts alike.
void CheckAndRestoreVariables() {
  const std::vector<eSetSerialize::eRecord>& records = SetNode().GetRecords();
  for (const eValue& start : StartValues()) {
    if (start.variable->Type() != start.type) Finding("a variable changed its type", start.variable->Name());
    const eValue now = Snapshot(start.variable);
    if (Same(now, start)) continue;
    bool recorded = false;
    for (const eSetSerialize::eRecord& record : records) {
      if (record.variable == start.variable && record.type == start.type) recorded = true;
    }
    if (!recorded) Finding("a variable was set without its record", start.variable->Name());
    switch (start.type) {
      case eType::Bool:
        start.variable->SetBool(start.b);
        break;
      case eType::Int:
        start.variable->SetInt(start.i);
        break;
      case eType::Float:
        start.variable->SetFloat(start.f);
        break;
      case eType::String:
        start.variable->SetString(start.s);
        break;
    }
  }
}

// The tree as it was before any reading: the nodes reading made are gone,
// the GUI's stores are empty.
void EmptyTree() {
  // A reading opens the windows its states mark opened; one left open would
  // store its place into its state when the next input's reading closes it.
  (void)GUI::ShowDialog("server_box", false);
  for (eSerializer* node : {&Root(), static_cast<eSerializer*>(&MissionsNode())}) {
    for (size_t i = node->GetChildCount(); i-- > 0;) {
      eSerializer* child = node->GetChild(i);
      if (child->IsOwned()) delete child;
    }
  }
  GUI::DialogState::ClearStates();
  GUI::ResetConsoleBuffer();
  GUI::eWindowState& server = GUI::ServerWindowState();
  server.opened = false;
  server.location = tPoint2<int>(eDialog::kCentre, eDialog::kCentre);
  server.size = tPoint2<int>(0, 0);
  CheckAndRestoreVariables();
}

void Read(const std::string& text) {
  IoTests::eTextReader reader(text);
  (void)ReadDesktop(*reader, "fuzz");
  if (Error::IsReported()) Finding("reading left the error flags set", text);
}

std::string Write() {
  return IoTests::Written([](eSDLWriter& writer) { WriteDesktop(writer); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("editor_desktop");
  // The dialog boxes' state kinds register where the boxes are defined;
  // naming their creators keeps them linked.
  delete GUI::CreateDialogBoxState();
  delete GUI::CreateSelectBoxState();
  // The console's node is the history only while the desktop has a
  // console: a bare desktop with a plain child of that name, never drawn,
  // kept for the whole run.
  auto* desktop = new GUI::eDesktop();
  auto* console = new eDialog();
  console->SetName("console");
  console->SetParent(desktop);
  GUI::SetDesktop(desktop);
  GUI::RegisterStateNode(&GUI::CommandsSerializer(), "console");
  GUI::RegisterStateNode(&GUI::DialogState::Serializer(), "dialog_states");
  GUI::RegisterStateNode(&GUI::ServerWindowState(), "server_box");
  // The start-up values the "set" node compares with, taken once.
  Root().Notify(0);
  for (Core::eConsoleVariable* variable = Core::VariableListHead(); variable; variable = variable->Next()) {
    StartValues().push_back(Snapshot(variable));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Read(text);
  const std::string first = Write();
  EmptyTree();
  Read(first);
  const std::string second = Write();
  if (second != first) Finding("a second write differs from the first", first + "\n---\n" + second);
  EmptyTree();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
