// libFuzzer target: arbitrary bytes as the text of a tree view's saved state
// (its closed folders with their indices, the selected path, the switches
// and numbers), read quietly into a state, written, read again into a fresh
// state and written again. Reading must end normally (a damaged text is one
// warning inside the reader); a crash, a hang, a sanitizer report, an
// unbalanced work-context stack, or a second write that differs from the
// first is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "dda/server.h"
#include "gui/dialog_states.h"
#include "gui/widgets/tree_view.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Whether the text read; only the reader's own set-up may fail.
bool Read(eTreeView::eState& state, const std::string& text) {
  try {
    IoTests::eTextReader reader(text);
    GUI::ReadStateNode(state, *reader);
  } catch (const Error::eError&) {
    Error::Clear();
    return false;
  }
  return true;
}

std::string Write(eTreeView::eState& state) {
  return IoTests::Written([&state](eSDLWriter& writer) { DDA::Pack(state, writer); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("gui_tree_state");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  eTreeView::eState state;
  (void)Read(state, text);
  const std::string first = Write(state);
  eTreeView::eState again;
  if (!Read(again, first)) Finding("the written text does not read", first);
  const std::string second = Write(again);
  if (second != first) Finding("a second write differs from the first", first + "\n---\n" + second);
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
