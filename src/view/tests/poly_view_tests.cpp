#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geometry/bounding_volume.h"
#include "geometry/physics_calls.h"
#include "io/io.h"
#include "core/console.h"
#include "io/repository.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/pass_state.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"
#include "view/line_mesh.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/services.h"

namespace {

struct eDrawnLine {
  Vec3 from;
  Vec3 to;
  uint32_t argb;
};

class PolyView : public RenderTests::eRenderTest {
 protected:
  void TearDown() override {
    // The owner's routing back (to the named line mesh or the shared one),
    // not the stand-in, for the tests that run after this one.
    Physics::ViewCalls().addDebugLine.Bind([](eLineMesh* mesh, const Vec3& from, const Vec3& to, uint32_t argb) {
      return (mesh ? *mesh : eLineMesh::GetDebug()).AddLine(from, to, argb);
    });
    Render::GetDrawState() = Render::eDrawState();
    RenderTests::eRenderTest::TearDown();
  }
  static tRef<ePolyView> WithBounds(const Box3& bounds) {
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    tRef<eMultiMesh> mesh(new ePolyMesh(), kAdoptRef);
    mesh->bounds = bounds;
    view->SetMesh(mesh);
    return view;
  }
};

TEST_F(PolyView, TheDebugBoxFollowsTheMeshBoundsInTheViewsSpace) {
  std::vector<eDrawnLine> lines;
  Physics::ViewCalls().addDebugLine.Bind([&lines](eLineMesh*, const Vec3& from, const Vec3& to, uint32_t argb) {
    lines.push_back({from, to, argb});
    return true;
  });
  const tRef<ePolyView> view = WithBounds(Box3(Vec3(0, 0, 0), Vec3(2, 4, 6)));
  Render::eContext context;
  context.Init(true);
  view->Draw(context, Mat34::Identity);
  EXPECT_TRUE(lines.empty());  // v_boxMesh is 0

  const CoreTests::eSavedVariable box{RenderTests::Variable("v_boxMesh")};
  RenderTests::Variable("v_boxMesh").SetInt(1);
  view->Draw(context, Mat34::Identity);
  ASSERT_EQ(lines.size(), 12u);
  Vec3 low(1e9f, 1e9f, 1e9f);
  Vec3 high(-1e9f, -1e9f, -1e9f);
  for (const eDrawnLine& line : lines) {
    EXPECT_EQ(line.argb, 0xFF00FFFFu);
    for (const Vec3& p : {line.from, line.to}) {
      low = Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
      high = Vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
  }
  // Half extents (1, 2, 3) about (1, 2, 3).
  EXPECT_FLOAT_EQ(low.x, 0.0f);
  EXPECT_FLOAT_EQ(low.y, 0.0f);
  EXPECT_FLOAT_EQ(low.z, 0.0f);
  EXPECT_FLOAT_EQ(high.x, 2.0f);
  EXPECT_FLOAT_EQ(high.y, 4.0f);
  EXPECT_FLOAT_EQ(high.z, 6.0f);

  // The box moves along the world matrix's axes; a view without a mesh draws
  // nothing.
  lines.clear();
  Mat34 turned = Mat34::Identity;
  turned.R0 = Vec3(0, 1, 0);
  turned.R1 = Vec3(-1, 0, 0);
  turned.T = Vec3(10, 0, 0);
  view->Draw(context, turned);
  ASSERT_EQ(lines.size(), 12u);
  float minX = 1e9f;
  for (const eDrawnLine& line : lines) minX = std::min({minX, line.from.x, line.to.x});
  EXPECT_FLOAT_EQ(minX, 6.0f);  // y 0..4 turned onto -x, from 10
  lines.clear();
  tRef<ePolyView> empty(new ePolyView(), kAdoptRef);
  empty->Draw(context, Mat34::Identity);
  EXPECT_TRUE(lines.empty());
}

TEST_F(PolyView, ThePassAndTheEntitysDetailDecideTheShadowBits) {
  struct Case {
    uint32_t pass;
    uint32_t lod;
    uint8_t alpha;
    uint32_t flags;
  };
  const Case cases[] = {
      {Render::PASS_NORMAL, 0, 255, 0x200},
      {Render::PASS_NORMAL, Render::eDrawState::LodNoShadowReceiving, 255, 0},
      {Render::PASS_NORMAL, 0, 0x7F, 0},
      {Render::PASS_NORMAL, 0, 0x80, 0x200},
      {Render::PASS_SHADOW, 0, 255, 0x100},
      {Render::PASS_SHADOW, Render::eDrawState::LodNoShadowCasting, 255, 0},
      {Render::PASS_SHADOW | Render::PASS_NORMAL, 0, 255, 0x300},
      {Render::PASS_FOG, 0, 255, 0},
  };
  const tRef<ePolyView> view = WithBounds(Box3());
  EXPECT_EQ(view->GetFlags(), eView::FlagKind | eView::FlagCastShadows | eView::FlagGetShadows);
  for (const Case& c : cases) {
    const uint32_t previous = Render::SetPassMask(c.pass);
    Render::GetDrawState().lodFlags = c.lod;
    Render::GetDrawState().overrideAlpha = c.alpha;
    EXPECT_EQ(view->GetPrimitiveFlags(), c.flags) << c.pass << " " << c.lod << " " << int(c.alpha);
    Render::SetPassMask(previous);
  }
  Render::GetDrawState() = Render::eDrawState();
  view->SetFlag(eView::FlagGetShadows, false);
  EXPECT_EQ(view->GetPrimitiveFlags(), 0u);
}

TEST_F(PolyView, ATextureStampChangeMarksTheMeshChangedOnce) {
  static int bone = 0;
  uint16_t stamp = 7;
  View::BoneCalls().getTextureStamp.Bind([&stamp](const eBone*) { return stamp; });
  View::SceneCalls().getFrame.Bind([] { return 41; });
  const tRef<ePolyView> view = WithBounds(Box3());
  view->SetOwner(reinterpret_cast<eBone*>(&bone));
  Render::eContext context;
  context.Init(true);
  view->GetMesh()->lastChangeFrame = 0;
  view->Draw(context, Mat34::Identity);
  EXPECT_EQ(view->GetMesh()->lastChangeFrame, 41);
  view->GetMesh()->lastChangeFrame = 0;
  view->Draw(context, Mat34::Identity);
  EXPECT_EQ(view->GetMesh()->lastChangeFrame, 0);
  stamp = 8;
  view->Draw(context, Mat34::Identity);
  EXPECT_EQ(view->GetMesh()->lastChangeFrame, 41);
  View::BoneCalls().getTextureStamp.Unbind();
  View::SceneCalls().getFrame.Unbind();
}

// The mesh groups hold a copy of the mesh where its bone stood: a move of
// the bone marks a grouped mesh changed (it leaves its groups until it has
// rested), once per move; the stamp taken when the mesh was grouped is no
// move, and a mesh in no group is left alone.
TEST_F(PolyView, ABoneMoveMarksAGroupedMeshChangedOnce) {
  static int bone = 0;
  uint16_t moves = 3;
  View::BoneCalls().getTextureStamp.Bind([](const eBone*) { return uint16_t{1}; });
  View::BoneCalls().getTransformStamp.Bind([&moves](const eBone*) { return moves; });
  View::SceneCalls().getFrame.Bind([] { return 41; });
  const tRef<ePolyView> view = WithBounds(Box3());
  view->SetOwner(reinterpret_cast<eBone*>(&bone));
  eMultiMesh& mesh = *view->GetMesh();
  Render::eContext context;
  context.Init(true);
  const auto drawn = [&] {
    mesh.lastChangeFrame = 0;
    view->Draw(context, Mat34::Identity);
    return mesh.lastChangeFrame == 41;
  };
  // No real groups here: the mesh's group flag alone says it is grouped.
  const CoreTests::eSavedVariable grouping{*Core::FindVariable("r_meshGroupEnable")};
  Core::FindVariable("r_meshGroupEnable")->SetBool(false);
  mesh.meshFlags &= ~eMultiMesh::FlagHasGroups;
  (void)drawn();  // the texture stamp taken
  moves = 4;
  EXPECT_FALSE(drawn()) << "a mesh in no group";
  view->SyncTextureStamp();  // as the bones do when they group the mesh
  mesh.meshFlags |= eMultiMesh::FlagHasGroups;
  EXPECT_FALSE(drawn()) << "grouped where it stands";
  moves = 5;
  EXPECT_TRUE(drawn()) << "moved";
  EXPECT_FALSE(drawn()) << "resting";
  View::BoneCalls().getTextureStamp.Unbind();
  View::BoneCalls().getTransformStamp.Unbind();
  View::SceneCalls().getFrame.Unbind();
}

TEST_F(PolyView, AnEplyFileMakesAPolyViewWithItsMesh) {
  IO::Repository::Clear();
  IO::Repository::Mount(KESTRAND_TEST_DATA + "/ply/", "resource/ply/");
  IoTests::eTextReader reader("VolumeView \"/ply/triangle_pair.ply\" {Layer alpha} {DecalTarget}");
  reader->Next();
  const tRef<eView> view = eView::Create(*reader);
  ASSERT_EQ(view->GetKind(), eView::KindPoly);
  auto* poly = dynamic_cast<ePolyView*>(view.Get());
  ASSERT_NE(poly, nullptr);
  ASSERT_NE(poly->GetMesh(), nullptr);
  EXPECT_EQ(view->GetLayer(), 12);
  Box3 box;
  EXPECT_EQ(view->GetBounds(box, Mat34::Identity), eView::BoundsLocal);
  EXPECT_EQ(box.min.x, poly->GetMesh()->bounds.min.x);
  EXPECT_EQ(box.max.z, poly->GetMesh()->bounds.max.z);

  // A copy for an instance shares nothing it may change: its own view.
  const tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  auto* copied = dynamic_cast<ePolyView*>(copy.Get());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, poly);
  EXPECT_NE(copied->GetMesh(), nullptr);

  // A decal target is collected where its bounds meet the volume.
  std::vector<ePolyView::eDecalTarget> targets;
  eBoundingBox3 inside(box.min, box.max);
  poly->CollectDecalTargets(inside, targets, Mat34::Identity);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].view, poly);
  eBoundingBox3 away(Vec3(1000, 1000, 1000), Vec3(1001, 1001, 1001));
  poly->CollectDecalTargets(away, targets, Mat34::Identity);
  EXPECT_EQ(targets.size(), 1u);
  IO::Repository::Clear();
}

}  // namespace
