// libFuzzer target: arbitrary bytes read as a media tree (the "media" value
// of a location's background, intro or outro). Every input must end
// normally or with the reader's fatal error (Error::eError); a crash, a
// hang, a sanitizer report, a stack left unbalanced or a tree deeper than
// its bound is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "menu/media.h"
#include "testsupport/core/fuzz_run.h"

namespace {

int Depth(const GUI::eMediaEntry& entry) {
  int deepest = 0;
  for (const std::unique_ptr<GUI::eMediaEntry>& child : entry.children) deepest = std::max(deepest, Depth(*child));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("menu_media_tree");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  GUI::eMediaEntry tree;
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    tree.Read(reader);
    reader.Close();
  } catch (const Error::eError&) {
    // The reader's error: the clean way for bad input to end.
  }
  Error::Clear();
  if (Depth(tree) > GUI::eMediaEntry::kMaxDepth + 1) std::abort();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
