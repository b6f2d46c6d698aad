// libFuzzer target: arbitrary bytes as a big mesh file ("BPLY") after its
// magic. Every input must end either with a loaded big mesh or with the
// loader's fatal error (Error::eError); a crash, a hang, a sanitizer report
// or a work-context stack left unbalanced is a finding. A mesh that loads
// also builds its grid, takes a snapshot and restores it, and is written as
// a map file (which compacts it), so the grid, the face words and the
// compaction are walked too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "platform/message_box.h"
#include "render/fuzz/fuzz_render_device.h"
#include "view/big_mesh/big_mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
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
    stream.Skip(4);
    tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
    mesh->LoadPly(stream);
    mesh->BuildGrid();
    eBigMesh::eFaceMask faces;
    faces.SetAll(*mesh);
    eBigMesh::eVertexMask vertices(faces);
    vertices.Release();
    IO::eMemoryStream snapshot;
    mesh->WriteSnapshot(snapshot);
    snapshot.Seek(4);
    mesh->RestoreSnapshot(snapshot);
    IO::eMemoryStream file;
    mesh->WriteBody(file);
  } catch (const Error::eError&) {
    // The loader's fatal error: the clean way for a bad file to end.
  }
  Error::Clear();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
