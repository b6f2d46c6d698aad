// libFuzzer target: the first byte chooses the kind of the viewed file
// (0 ".mdl", 1 ".ply", 2 ".etf", 3 ".ebm"), the rest are its bytes, loaded
// by the viewer's page as the -view start loads it, on the recording render
// back end. A bad file must end with the page's message (errorText) and
// nothing held; a crash, a hang, a sanitizer report or error flags left set
// is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "gui/event_queue.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/fuzz/fuzz_render_device.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"
#include "viewer/viewer_dialog.h"

namespace {

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("viewer_file");
  RenderFuzz::CreateQuietRenderDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kExtensions[] = {".mdl", ".ply", ".etf", ".ebm"};
  const std::string name = std::string("/fuzz/viewed") + kExtensions[data[0] % 4];
  IoTests::PutMemoryFile("resource" + name, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  auto* page = new ERV::eViewerDialog(name);
  const bool loaded = page->LoadFile();
  if (!loaded && page->errorText.empty()) Finding("a failed load without a message", name);
  if (!loaded && page->skeleton) Finding("a failed load holds a skeleton", page->errorText);
  page->Destroy();
  GUI::DestroyDeferredDialogs();
  IO::Repository::Remove(eResourceName(name));
  IO::Repository::Purge();
  if (Error::IsReported()) Finding("error flags left set", name);
  return 0;
}
