// libFuzzer target: arbitrary bytes as a mesh file after its magic. Every
// input must end either with a loaded poly mesh or with the loader's fatal
// error (Error::eError); a crash, a hang, a sanitizer report or a
// work-context stack left unbalanced is a finding. A mesh that loads also
// builds its adjacency, is written back and joins the mesh groups (its
// vertices transformed into a pool), so its records are walked too.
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
#include "render/material/material.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/poly_mesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  RenderFuzz::CreateQuietRenderDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() < 4 || bytes.compare(0, 4, "EPLY") != 0) return 0;
  try {
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.SetFlags(IO::eStream::Strict);
    stream.Skip(4);
    tRef<ePolyMesh> mesh(new ePolyMesh(), kAdoptRef);
    mesh->LoadPly(stream);
    mesh->GetAdjacency();
    IO::eMemoryStream body;
    mesh->eMultiMesh::WriteBody(body);
    for (eMultiMesh::eSubMesh& sub : mesh->subMeshes) sub.material = Render::eMaterial::Create("simple");
    eGroupMeshInstance instance;
    instance.world.T = Vec3(1, 2, 3);
    mesh->UpdateGroups(eGroupMesh::ModeAdd, instance);
    mesh->UpdateGroups(eGroupMesh::ModeHide, instance);
    mesh->UpdateGroups(eGroupMesh::ModeAdd, instance);
  } catch (const Error::eError&) {
    // The loader's fatal error: the clean way for a bad file to end.
  }
  eGroupMesh::DestroyAll();
  Error::Clear();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
