// libFuzzer target: arbitrary bytes as a binary animation (".anm"). Every
// input must end either loaded or with the loader's fatal error
// (Error::eError); a crash, a hang, a sanitizer report or a work-context
// stack left unbalanced is a finding. A file that loads is then played:
// each of its mesh blocks is applied to an ordinary mesh, a positions-only
// mesh and one too narrow to take positions, and a sequence runs it forward
// looping, backward (each with a jump back) and to its final pose on a model
// of its bones, with a poly view on each, its mesh updates flushed as the
// render step does; finally one of its bones' keys is turned.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bone/animation.h"
#include "bone/binary_animation.h"
#include "bone/mesh_updates.h"
#include "bone/skeleton.h"
#include "bone/state_animation.h"
#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "io/buffer_stream.h"
#include "platform/message_box.h"
#include "render/fuzz/fuzz_render_device.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/tests/ply_writer.h"

namespace {

// Four vertices of a position and a normal, updated whole or (with the VERT
// flag bit 1) in positions only.
tRef<ePolyView> MakeView(bool positionsOnly, int32_t stride) {
  ViewTests::ePlyWriter w;
  w.Bounds(0, 0, 0, 1, 1, 0).Mesh(0x012, 0, 2, 0x1).Vert(4, 24, positionsOnly ? 0x2 : 0x0);
  for (int v = 0; v < 4; ++v) w.Position(static_cast<float>(v & 1), static_cast<float>(v >> 1), 0).F32(0).F32(0).F32(1);
  w.Indices({0, 1, 2, 2, 1, 3});
  std::string bytes = w.Bytes();
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetFlags(IO::eStream::Strict);
  stream.Skip(4);
  tRef<ePolyMesh> mesh(new ePolyMesh(), kAdoptRef);
  mesh->LoadPly(stream);
  mesh->stride = stride;
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
  return view;
}

std::vector<tRef<ePolyView>>& Views() {
  static auto* views = new std::vector<tRef<ePolyView>>{MakeView(false, 24), MakeView(true, 24), MakeView(true, 16)};
  return *views;
}

void Play(eBinaryAnimation& file) {
  const eTag name("fuzz");
  for (const eBinaryAnimation::eEvent& event : file.GetEvents()) {
    if (!event.meshData) continue;
    for (const tRef<ePolyView>& view : Views()) {
      Bone::ApplyMeshRuns(*view, name, event.meshData->data(), event.meshData->size());
    }
  }

  tRef<eSkeleton> model(new eSkeleton(), kAdoptRef);
  tRef<eBone> top(new eBone(), kAdoptRef);
  top->AttachTo(model.Get());
  for (const eBinaryAnimation::eBoneEntry& entry : file.GetBoneMap()) {
    if (model->FindBone(entry.name)) continue;
    tRef<eBone> bone(new eBone(), kAdoptRef);
    bone->SetTag(entry.name);
    bone->AttachTo(top.Get());
    for (uint8_t lod = 0; lod < 2; ++lod) bone->AttachView(MakeView(lod == 1, 24).Get(), lod, lod == 1);
  }
  Bone::eStateAnimation animation;
  animation.SetName(name);
  animation.SetFrames(tRef<eBinaryAnimation>(&file));
  animation.SetSpeed(0.05f);
  const std::unique_ptr<Bone::eAnimator> animator = animation.CreateAnimator(model.Get());
  animator->Control(Bone::ANM_START | Bone::ANM_LOOP, 1.5f);
  for (int quant = 0; quant < 6; ++quant) animator->Tick();
  // Jumps back against the way of play, in both ways.
  animator->Control(Bone::ANM_SET_POSITION, 0.5f);
  animator->Tick();
  animator->Control(Bone::ANM_START, -2.0f);
  for (int quant = 0; quant < 6; ++quant) animator->Tick();
  animator->Control(Bone::ANM_SET_POSITION, 1e9f);
  animator->Tick();
  animator->Control(Bone::ANM_FINAL_POSE, 1.0f);
  animator->Tick();
  animator->ApplyMeshData(model->FindBone(file.GetBoneMap().empty() ? eTag() : file.GetBoneMap()[0].name));
  Bone::FlushMeshUpdates();
  if (!file.GetBoneMap().empty()) file.RotateBoneKeys(file.GetBoneMap().back().name, Vec3(1, 2, 3), 0.5f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  RenderFuzz::CreateQuietRenderDevice();
  Core::GetQuantControl().SetQuantStep(20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    tRef<eBinaryAnimation> file(new eBinaryAnimation("/fuzz.anm"), kAdoptRef);
    file->LoadBytes(data, size);
    Play(*file);
  } catch (const Error::eError&) {
    // The loader's fatal error: the clean way for a bad file to end.
  }
  Bone::ClearMeshUpdates();
  Error::Clear();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
