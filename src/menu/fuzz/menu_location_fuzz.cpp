// libFuzzer target: arbitrary bytes read as a location file ("interface"
// in a location's folder, from a mod or another person's map) into a
// location with its children: the "Location" blocks, the reflected
// properties and the media trees of the background, intro and outro. Every
// input must end normally or with the reader's fatal error (Error::eError);
// a crash, a hang, a sanitizer report, a stack left unbalanced or a child
// whose name leaves its folder is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "core/tag.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "menu/navigation.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void CheckNames(const GUI::Navigation::eDP_Location& location) {
  for (const std::unique_ptr<GUI::Navigation::eDP_Location>& child : location.GetChildren()) {
    const std::string name = child->GetName().GetText();
    if (name.find("..") != std::string::npos || name.find('/') != std::string::npos ||
        name.find(':') != std::string::npos) {
      std::abort();
    }
    CheckNames(*child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("menu_location");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  eTag rootName;
  rootName.InitFromString("root");
  GUI::Navigation::eDP_Location root(rootName);
  try {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    GUI::Navigation::ReadLocationBlocks(root, reader);
    reader.Close();
  } catch (const Error::eError&) {
    // The reader's error: the clean way for bad input to end.
  }
  Error::Clear();
  CheckNames(root);
  (void)root.GetId();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
