// libFuzzer target: arbitrary bytes as a map file ("BPLY") read by the big
// poly view, the way the resource layer hands it over. A file that loads
// then fills the view's pool (every item copies its range, 16- or 32-bit)
// and builds the index buffers of all its cells, so a mesh that passed the
// reader's checks is also walked by the pool items. A crash, a hang, a
// sanitizer report or a work-context stack left unbalanced is a finding; the
// reader's fatal error is the clean end of a bad file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "platform/message_box.h"
#include "render/fuzz/fuzz_render_device.h"
#include "view/big_mesh/big_poly_view.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  RenderFuzz::CreateQuietRenderDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 4 || bytes.compare(0, 4, "BPLY") != 0) return 0;
  try {
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetFlags(IO::eStream::Strict);
    tRef<eBigPolyView> view(new eBigPolyView("/fuzz/map.ply"), kAdoptRef);
    view->LoadBinary(stream);
    view->UpdatePool();
    eBigMesh& mesh = *view->GetBigMesh();
    eBigMesh::eCellRange all;
    all.mesh = &mesh;
    for (int32_t y = mesh.grid.y0; y < mesh.grid.y1; ++y) {
      for (int32_t x = mesh.grid.x0; x < mesh.grid.x1; ++x) all.cells.push_back(tPoint2<int>(x, y));
    }
    for (const tRef<eBigMeshPoolItem>& item : view->GetPool()) item->BuildIndices(all, Mat34::Identity);
  } catch (const Error::eError&) {
    // The loader's fatal error.
  }
  Error::Clear();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
