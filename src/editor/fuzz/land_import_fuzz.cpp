// libFuzzer target: arbitrary bytes as another map's "map.ply" whose land
// materials the texture tool imports. Every input must end either with the
// file read and its materials matched against the tool's layers, or with a
// clean report that adds no layer and leaves the layers as they were; a
// crash, a hang, a sanitizer report, an escaped error or a work-context
// stack left unbalanced is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "editor/land/texture_import.h"
#include "editor/land/texture_tool.h"
#include "io/buffer_stream.h"
#include "render/fuzz/fuzz_render_device.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

const bool g_prepared = [] {
  CoreTests::PrepareFuzzRun("land-import");
  RenderFuzz::CreateQuietRenderDevice();
  IoTests::PutMemoryFile("resource/texture/common/checker.dds", RenderFuzz::CheckerDds());
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)g_prepared;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  SceneEditor::eLE_TextureTool tool;
  tool.AppendLayer("/texture/land/grass", "/texture/land/sand");
  tool.layers[0].material = 3;
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetFlags(IO::eStream::Strict);
  std::string message;
  const SceneEditor::eImportResult result = SceneEditor::ImportMaterialsFrom(tool, stream, &message);
  if (result == SceneEditor::eImportResult::Imported) {
    // Every layer is unbound after an import, and none is lost.
    if (tool.layers.empty() || tool.layers[0].textures[0] != "/texture/land/grass") std::abort();
    for (const SceneEditor::eTextureLayer& layer : tool.layers) {
      if (layer.material != -1) std::abort();
    }
  } else {
    if (tool.layers.size() != 1 || tool.layers[0].material != 3 || message.empty()) std::abort();
  }
  Error::Clear();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
