// libFuzzer target: arbitrary bytes as the text of the "dialog_states" node
// of the editor's settings, read into the dialog-state store, written,
// read again into an empty store and written again. Reading must end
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
#include "dda/handlers.h"
#include "dda/server.h"
#include "gui/dialog_states.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

class eFuzzState : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::Parameter<int>("x", &x);
    DDA::Parameter<int>("selected", &selected);
  }
  int x = 0;
  int selected = -1;
};

DDA::eServer* NewFuzzState() { return new eFuzzState(); }

const GUI::DialogState::eKindNode g_fuzzBox("dialog_box", &NewFuzzState);
const GUI::DialogState::eKindNode g_fuzzSelect("select_box", &NewFuzzState);

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

void Read(const std::string& text) {
  IoTests::eTextReader reader(text);
  GUI::ReadStateNode(GUI::DialogState::Serializer(), *reader);
}

std::string Write() {
  return IoTests::Written([](eSDLWriter& writer) { DDA::Pack(GUI::DialogState::Serializer(), writer); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("gui_state");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GUI::DialogState::ClearStates();
  try {
    Read(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const Error::eError&) {
    // Only the reader's own set-up may end this way; the node's contents
    // are read quietly.
    Error::Clear();
  }
  const std::string first = Write();
  GUI::DialogState::ClearStates();
  try {
    Read(first);
  } catch (const Error::eError&) {
    Finding("the written text does not read", first);
  }
  const std::string second = Write();
  if (second != first) Finding("a second write differs from the first", first + "\n---\n" + second);
  GUI::DialogState::ClearStates();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
