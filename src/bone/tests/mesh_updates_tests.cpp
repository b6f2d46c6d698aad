#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/mesh_updates.h"
#include "bone/state_animation.h"
#include "bone/tests/animation_test_support.h"
#include "core/core_services.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/log_capture.h"
#include "view/poly_view.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/ply_writer.h"

namespace {

using BoneTests::eAnmWriter;
using BoneTests::eMeshRuns;

// Four vertices of a position and a normal (24 bytes); with the VERT flag
// bit 1 the mesh is updated in positions only.
tRef<ePolyMesh> Quad(bool positionsOnly) {
  ViewTests::ePlyWriter w;
  w.Bounds(0, 0, 0, 1, 1, 0).Mesh(0x012, 0, 2, 0x1).Vert(4, 24, positionsOnly ? 0x2 : 0x0);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners) w.Position(c[0], c[1], 0).F32(0).F32(0).F32(1);
  w.Indices({0, 1, 2, 2, 1, 3});
  return ViewTests::LoadPolyMesh(w.Bytes());
}

tRef<ePolyView> ViewOf(tRef<ePolyMesh> mesh) {
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
  return view;
}

float At(eMultiMesh& mesh, int vertex, int component) {
  return ViewTests::FloatAt(ViewTests::VertexBytes(mesh), static_cast<size_t>(vertex * 24 + component * 4));
}

class MeshUpdates : public BoneTests::tAnimationTest<RenderTests::eRenderTest> {};

TEST_F(MeshUpdates, RunsReplaceWholeVerticesOrPositionsOnly) {
  // Ordinary: vertex 2 and 3 whole (24 bytes each), then a new box.
  tRef<ePolyView> whole = ViewOf(Quad(false));
  eMeshRuns runs;
  runs.Run(2, 2, 0x1);
  for (int v = 0; v < 2; ++v) runs.Position(Vec3(5, 6, 7)).Position(Vec3(0, 1, 0));
  runs.F32(-1).F32(-2).F32(-3).F32(4).F32(5).F32(6).End();
  const std::string& data = runs.Bytes();
  EXPECT_TRUE(Bone::ApplyMeshRuns(*whole, eTag("open"), reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  eMultiMesh& mesh = *whole->GetMesh();
  EXPECT_EQ(At(mesh, 1, 0), 1.0f);
  EXPECT_EQ(At(mesh, 2, 0), 5.0f);
  EXPECT_EQ(At(mesh, 3, 4), 1.0f);  // the normal's y
  EXPECT_EQ(mesh.bounds.min.z, -3.0f);
  EXPECT_EQ(mesh.bounds.max.x, 4.0f);
  EXPECT_EQ(whole->GetLastMeshAnimation().GetText(), "open");

  // Positions only: each vertex takes 24 - 12 bytes, of which the
  // position is copied; the normals stay.
  tRef<ePolyView> positions = ViewOf(Quad(true));
  ASSERT_TRUE(positions->GetMesh()->meshFlags & eMultiMesh::FlagPositionsOnly);
  eMeshRuns moved;
  moved.Run(1, 2, 0).Position(Vec3(8, 8, 8)).Position(Vec3(9, 9, 9)).End();
  EXPECT_TRUE(Bone::ApplyMeshRuns(*positions, eTag("open"), reinterpret_cast<const uint8_t*>(moved.Bytes().data()),
                                  moved.Bytes().size()));
  EXPECT_EQ(At(*positions->GetMesh(), 1, 0), 8.0f);
  EXPECT_EQ(At(*positions->GetMesh(), 2, 2), 9.0f);
  EXPECT_EQ(At(*positions->GetMesh(), 2, 5), 1.0f);
  EXPECT_EQ(At(*positions->GetMesh(), 3, 0), 1.0f);
}

// A block that does not fit its mesh stops with a warning at the run that
// fails; the runs before it stay applied; the name is remembered.
TEST_F(MeshUpdates, RunsThatDoNotFitAreRefused) {
  struct eCase {
    const char* what;
    bool positionsOnly;
    std::string data;
  };
  const eCase cases[] = {
      {"past the vertices", false,
       eMeshRuns().Run(3, 2, 0).Bytes() + std::string(48, '\0') + eMeshRuns().End().Bytes()},
      {"vertex data cut", false, eMeshRuns().Run(0, 2, 0).Bytes() + std::string(40, '\0')},
      {"positions cut", true, eMeshRuns().Run(0, 2, 0).Position(Vec3(1, 1, 1)).F32(0).Bytes()},
      {"box cut", false, eMeshRuns().Run(1, 0, 1).F32(1).Bytes()},
      {"no end mark", false, eMeshRuns().Run(0, 1, 0).Bytes() + std::string(24, '\0')},
      {"header cut", false, std::string("\0\0\0", 3)},
  };
  for (const eCase& c : cases) {
    CoreTests::eWarnings warnings;
    tRef<ePolyView> view = ViewOf(Quad(c.positionsOnly));
    EXPECT_FALSE(
        Bone::ApplyMeshRuns(*view, eTag("door"), reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size()))
        << c.what;
    EXPECT_EQ(warnings.Count("Invalid mesh animation: door (NULL!)!"), 1u) << c.what;
    EXPECT_EQ(view->GetLastMeshAnimation().GetText(), "door") << c.what;
  }
  // A mesh too narrow to hold a position takes no positions-only data.
  CoreTests::eWarnings warnings;
  tRef<ePolyView> narrow = ViewOf(Quad(true));
  narrow->GetMesh()->stride = 8;
  const std::string end = eMeshRuns().End().Bytes();
  EXPECT_FALSE(Bone::ApplyMeshRuns(*narrow, eTag("door"), reinterpret_cast<const uint8_t*>(end.data()), end.size()));
}

// Key frames queue their mesh data for the bone's poly view of their level
// of detail; the frame's render step applies the queue, once.
TEST_F(MeshUpdates, KeyFramesQueueTheirMeshDataForTheRenderStep) {
  eAnmWriter file;
  file.Header(3, {"door", "door_lod1"});
  for (uint32_t frame = 0; frame < 3; ++frame) {
    const std::string data = eMeshRuns()
                                 .Run(0, 1, 0)
                                 .Position(Vec3(static_cast<float>(frame) + 10, 0, 0))
                                 .F32(0)
                                 .F32(0)
                                 .F32(1)
                                 .End()
                                 .Bytes();
    file.Compact(frame, 2).Record(0, 0x20).CompactMesh(data).Record(1, 0x20).CompactMesh(data);
  }
  PutAnimation("door", file.Bytes());
  tRef<eSkeleton> model = ReadSkeleton(R"({Bone "door"} {Animation {sequence "open" {file "/anim/door.anm"}}})");
  eBone& door = *model->FindBone(eTag("door"));
  tRef<ePolyView> near = ViewOf(Quad(false));
  tRef<ePolyView> far = ViewOf(Quad(false));
  tRef<ePolyView> second = ViewOf(Quad(false));
  door.AttachView(near.Get(), 0, false);
  door.AttachView(second.Get(), 0, false);
  door.AttachView(far.Get(), 1, true);
  Bone::eAnimationSystem& player = model->GetAnimationSystem();

  // The final pose of a file with mesh data runs through every key in the
  // quant after the start.
  player.SetFinalPose(eTag("open"), 0);
  EXPECT_EQ(Bone::CountMeshUpdates(), 2u);
  RunQuant();
  EXPECT_EQ(Bone::CountMeshUpdates(), 6u);
  Core::AnimationCalls().updateStates();
  EXPECT_EQ(Bone::CountMeshUpdates(), 0u);
  EXPECT_EQ(At(*near->GetMesh(), 0, 0), 12.0f);
  EXPECT_EQ(At(*far->GetMesh(), 0, 0), 12.0f);
  // Only the first poly view of the level.
  EXPECT_EQ(At(*second->GetMesh(), 0, 0), 0.0f);
  EXPECT_EQ(near->GetLastMeshAnimation().GetText(), "open");

  // Without meshes nothing is queued.
  player.Animate(eTag("open"), Bone::ANM_START | Bone::ANM_NO_MESH, 1.0f, 0);
  EXPECT_EQ(Bone::CountMeshUpdates(), 0u);

  // The entries keep their data: the bone leaves its model, which goes with
  // its animations and their file before the render step.
  player.Animate(eTag("open"), Bone::ANM_START, 1.0f, 0);
  EXPECT_EQ(Bone::CountMeshUpdates(), 2u);
  tRef<eBone> kept = door.Detach();
  model.Reset();
  IO::Repository::Clear();
  Core::AnimationCalls().updateStates();
  EXPECT_EQ(At(*near->GetMesh(), 0, 0), 10.0f);

  // A view that loses its owner takes its entries with it.
  const std::vector<uint8_t> data(8, 0);
  Bone::QueueMeshUpdate(eTag("open"), near.Get(), data, nullptr);
  Bone::QueueMeshUpdate(eTag("open"), far.Get(), data, nullptr);
  kept->GetViews()[2].view->SetOwner(nullptr);
  ASSERT_EQ(Bone::CountMeshUpdates(), 1u);
  kept.Reset();
  EXPECT_EQ(Bone::CountMeshUpdates(), 0u);
}

}  // namespace
