/*
 * Checks the line mesh, which gathers coloured lines in a vertex buffer and queues them as one
 * draw, and the list of sprites shown at points on the screen. The mesh tests follow lines from
 * AddLine through Flush to the recorded device calls, and through a device loss and reset. The
 * sprite tests need no device: they watch entries and reference counts as sprites come and go, and
 * the projection of a point.
 */
#include <gtest/gtest.h>

#include "geometry/physics_calls.h"
#include "geometry/trace_volume.h"
#include "render/context.h"
#include "render/image/target_manager.h"
#include "render/layer_registry.h"
#include "render/primitive.h"
#include "render/screen_formats.h"
#include "render/tests/render_fixture.h"
#include "testsupport/io/game_folder.h"
#include "view/line_mesh.h"
#include "view/screen_sprites.h"

namespace {

class LineMesh : public RenderTests::eRenderTest {
 protected:
  // The device events reach every module, as in a program with a video
  // mode: the render targets then make their page in the mode's depth format.
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;
  }
  // The shared debug mesh is dropped so that its lines do not count in the next test. It and the
  // render targets go before the base class takes down its own part.
  void TearDown() override {
    eLineMesh::ReleaseDebug();
    Render::eTargetManager::ReleaseAll();
    Render::ScreenFormats() = savedFormats_;
    RenderTests::eRenderTest::TearDown();
  }
  tRef<eLineMesh> Make(int32_t capacity, int32_t layer) {
    // A new object already carries one reference. Adopting takes that one over; adding another
    // would keep the mesh from being freed.
    return tRef<eLineMesh>(new eLineMesh(capacity, layer), kAdoptRef);
  }

  // Filled when the fixture is constructed, which is before SetUp changes the depth format.
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
};

TEST_F(LineMesh, HoldsAtMost32760LinesAndDrawsOnTheGroundByDefault) {
  const tRef<eLineMesh> mesh = Make(40000, -1);
  // The request for 40000 is cut to 32760 lines, or 65520 vertices at two a line, which 16 bits
  // can still number. A layer of -1 stands for the ground layer.
  EXPECT_EQ(mesh->GetCapacity(), 32760);
  EXPECT_EQ(mesh->GetLayer(), Render::LAYER_GROUND);
  EXPECT_EQ(mesh->vertexCount, 65520);
  EXPECT_EQ(mesh->stride, 16);
  for (int i = 0; i < 32760; ++i) ASSERT_TRUE(mesh->AddLine(Vec3(0, 0, 0), Vec3(1, 1, 1), 0xFFFFFFFF)) << i;
  // A full mesh refuses the line and keeps its count; it does not flush by itself.
  EXPECT_FALSE(mesh->AddLine(Vec3(0, 0, 0), Vec3(1, 1, 1), 0xFFFFFFFF));
  EXPECT_EQ(mesh->GetLineCount(), 32760);
  EXPECT_EQ(Make(5, Render::LAYER_DEBUG)->GetLayer(), Render::LAYER_DEBUG);
}

// With the sample game folder's shaders, which the line material compiles.
class LineMeshDraw : public LineMesh {
 protected:
  void SetUp() override {
    LineMesh::SetUp();
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);  // nothing is written into the sample folder
    IO::Repository::Clear();
    // The mount below uses a relative path, so the working folder has to be entered first.
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
  }
  void TearDown() override {
    Render::eMaterial::DeviceNotify(false);
    IO::Repository::Clear();
    LineMesh::TearDown();
  }

  // Constructed with the fixture, so it takes the variable's value before SetUp switches caching
  // off.
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
};

TEST_F(LineMeshDraw, AFlushQueuesOneLineListDrawOfTheLines) {
  const tRef<eLineMesh> mesh = Make(8, -1);
  Render::eContext context;
  context.Init(true);
  EXPECT_EQ(mesh->Flush(context), 0);  // nothing to draw
  ASSERT_TRUE(mesh->AddLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 0xFF00FF00));
  ASSERT_TRUE(mesh->AddLine(Vec3(0, 0, 0), Vec3(0, 1, 0), 0xFF00FF00));
  // The buffer stays locked between calls to AddLine. Flush unlocks it, queues the draw and starts
  // again from no lines; its answer of 1 for two lines counts draws, not lines.
  EXPECT_TRUE(mesh->IsLocked());
  EXPECT_EQ(mesh->Flush(context), 1);
  EXPECT_FALSE(mesh->IsLocked());
  EXPECT_EQ(mesh->GetLineCount(), 0);

  Render::eLayer* ground = context.FindLayer(Render::LAYER_GROUND);
  ASSERT_NE(ground, nullptr);
  ASSERT_EQ(ground->GetOperations().size(), 1u);
  const auto& primitive = static_cast<const Render::ePrimitive&>(*ground->GetOperations()[0]);
  EXPECT_EQ(primitive.primitiveCount, 2);
  EXPECT_EQ(primitive.vertexFormat, eLineMesh::kVertexFormat);
  EXPECT_EQ(primitive.mesh.Get(), mesh.Get());
  EXPECT_EQ(primitive.flags & Render::ePrimitive::UsesDeclaration, 0);

  // Calls logged while the mesh was being filled are dropped, so what is found below comes from
  // Draw. The arguments are the line list type, the first vertex 0 and two lines.
  Log().Clear();
  context.Draw(true);
  const std::vector<D3D9::eCall> draws = Log().Find("DrawPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_TRUE(draws[0].Matches("DrawPrimitive", {D3D9::PT_LINELIST, 0, 2})) << draws[0].Text();
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
}

TEST_F(LineMesh, ADeviceResetDropsTheBufferAndItsLines) {
  const tRef<eLineMesh> mesh = Make(8, -1);
  ASSERT_TRUE(mesh->AddLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 0xFFFFFFFF));
  eEvent lost;
  lost.id = eLineMesh::kEventDeviceLost;
  // The mesh hears of the loss through the event alone. Until the reset it has no buffer, and
  // AddLine returns false instead of writing.
  eEvent::Send(lost);
  EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
  EXPECT_FALSE(mesh->IsLocked());
  EXPECT_FALSE(mesh->AddLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 0xFFFFFFFF));

  eEvent reset;
  reset.id = eLineMesh::kEventDeviceReset;
  eEvent::Send(reset);
  ASSERT_NE(mesh->GetVertexBuffer(), nullptr);
  // The line added before the loss is not brought back; whoever wants it has to add it again.
  EXPECT_EQ(mesh->GetLineCount(), 0);
  EXPECT_TRUE(mesh->AddLine(Vec3(0, 0, 0), Vec3(1, 0, 0), 0xFFFFFFFF));
}

TEST_F(LineMesh, VolumeDebugLinesGoToTheSharedDebugMesh) {
  Mat34 placement = Mat34::Identity;
  placement.T = Vec3(1, 2, 3);
  // A null last argument sends the lines to the shared mesh, one for each of the box's 12 edges.
  // The call below names a mesh, and the line goes there.
  TraceVolume::DrawBox(Vec3(1, 2, 3), placement, 0xFF00FFFF, nullptr);
  EXPECT_EQ(eLineMesh::GetDebug().GetLineCount(), 12);
  EXPECT_EQ(eLineMesh::GetDebug().GetLayer(), Render::LAYER_DEBUG);

  const tRef<eLineMesh> own = Make(4, -1);
  EXPECT_TRUE(Physics::ViewCalls().addDebugLine(own.Get(), Vec3(0, 0, 0), Vec3(1, 0, 0), 0xFFFFFFFF));
  EXPECT_EQ(own->GetLineCount(), 1);
}

TEST(ScreenSprites, RemovingTheLastSpriteTrimsTheEmptyEntriesBeforeIt) {
  ScreenSpriteList list;
  tRef<eSprite> sprites[3];
  for (tRef<eSprite>& sprite : sprites) sprite = tRef<eSprite>(new eSprite(), kAdoptRef);
  for (int i = 0; i < 3; ++i) list.Add(sprites[i].Get(), Vec3(static_cast<float>(i), 0, 0));
  // One reference is the test's and one the list's; removal must give the second back.
  EXPECT_EQ(sprites[1]->RefCount(), 2);

  list.Remove(sprites[1].Get());
  EXPECT_EQ(list.GetEntries().size(), 3u);  // the middle one stays, empty
  EXPECT_EQ(list.Find(sprites[1].Get()), nullptr);
  EXPECT_EQ(sprites[1]->RefCount(), 1);
  // Removing the last entry also drops the empty one before it, so the size goes from 3 to 1.
  list.Remove(sprites[2].Get());
  EXPECT_EQ(list.GetEntries().size(), 1u);
  ASSERT_NE(list.Find(sprites[0].Get()), nullptr);
  EXPECT_EQ(list.Find(sprites[0].Get())->point.x, 0.0f);
}

TEST(ScreenSprites, MarkersShownAndHiddenInTurnReuseTheEmptyEntries) {
  ScreenSpriteList list;
  tRef<eSprite> a(new eSprite(), kAdoptRef);
  tRef<eSprite> b(new eSprite(), kAdoptRef);
  list.Add(a.Get(), Vec3(0, 0, 0));
  // Each turn goes from a alone to a and b, a hole and b, a and b again, then a alone. If Add did
  // not fill the hole, the list would grow by two entries a turn, because the live one at the end
  // keeps the holes before it from being trimmed.
  for (int turn = 0; turn < 1000; ++turn) {
    list.Add(b.Get(), Vec3(1, 0, 0));
    list.Remove(a.Get());  // a hole before b
    list.Add(a.Get(), Vec3(2, 0, 0));
    list.Remove(b.Get());
  }
  EXPECT_LE(list.GetEntries().size(), 2u);
  ASSERT_NE(list.Find(a.Get()), nullptr);
  EXPECT_EQ(list.Find(a.Get())->point.x, 2.0f);
  EXPECT_EQ(list.Find(b.Get()), nullptr);
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(b->RefCount(), 1);
}

TEST(ScreenSprites, APointProjectsOntoTheScreenWithYDown) {
  Mat44 identity = Mat44::Identity;
  // With an identity matrix, x and y from -1 to 1 span the screen: (0 + 1) / 2 x 640 = 320 and (1
  // - 0) / 2 x 480 = 240. As y is turned over, (-1, 1) lands in the top left corner, at (0, 0).
  const Vec3 centre = ProjectToScreen(Vec3(0, 0, 0.5f), identity, Vec2(640, 480));
  EXPECT_FLOAT_EQ(centre.x, 320.0f);
  EXPECT_FLOAT_EQ(centre.y, 240.0f);
  const Vec3 corner = ProjectToScreen(Vec3(-1, 1, 0), identity, Vec2(640, 480));
  EXPECT_FLOAT_EQ(corner.x, 0.0f);
  EXPECT_FLOAT_EQ(corner.y, 0.0f);
}

}  // namespace
