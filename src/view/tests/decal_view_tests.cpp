#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/layer_registry.h"
#include "render/pass_state.h"
#include "render/shadow/shadow_map.h"
#include "view/decal/decal_view.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/services.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/sprite_view_test_support.h"

namespace {

// Decal views over the sprite fixture, with target meshes made here and
// handed to the decals through the scene's query.
class DecalView : public ViewTests::eSpriteViewTest {
 protected:
  void SetUp() override {
    ViewTests::eSpriteViewTest::SetUp();
    View::SceneCalls().collectDecalPolygons.Bind(
        [this](const Box3&, bool dynamic, std::vector<ePolyView::eDecalTarget>& out) {
          ++queries_;
          lastDynamic_ = dynamic;
          for (const tRef<ePolyView>& target : targets_) {
            ePolyView::eDecalTarget record;
            record.mesh = target->GetMesh();
            record.view = target.Get();
            record.indexCount = record.mesh->indexCount;
            out.push_back(record);
          }
        });
  }
  void TearDown() override {
    View::SceneCalls().collectDecalPolygons.Unbind();
    View::BoneCalls().getTransformStamp.Unbind();
    targets_.clear();
    eGroupMesh::DestroyAll();
    Render::Shadow::SetType(savedShadow_);
    ViewTests::eSpriteViewTest::TearDown();
  }

  // A decal target: a poly view whose mesh holds the triangles (corner
  // positions, three per triangle) in 36-byte vertices.
  void AddTarget(const std::vector<Vec3>& corners) {
    tRef<ePolyMesh> mesh(new ePolyMesh(false), kAdoptRef);
    mesh->fvf = 0x152;
    mesh->stride = 36;
    mesh->indicesPerPrimitive = 3;
    const auto count = static_cast<int32_t>(corners.size());
    mesh->GrowVertices(count, true);
    mesh->GrowIndices(count, true);
    auto* vertices = static_cast<eSpriteVertex*>(mesh->LockVertices(eVideoMesh::LockWrite, 0, count));
    ASSERT_NE(vertices, nullptr);
    for (int32_t i = 0; i < count; ++i) {
      vertices[i] = eSpriteVertex();
      vertices[i].position = corners[static_cast<size_t>(i)];
    }
    mesh->UnlockVertices();
    auto* indices = static_cast<uint16_t*>(mesh->LockIndices(eVideoMesh::LockWrite, 0, count));
    ASSERT_NE(indices, nullptr);
    for (int32_t i = 0; i < count; ++i) indices[i] = static_cast<uint16_t>(i);
    mesh->UnlockIndices();
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(mesh);
    view->SetFlag(eView::FlagDecalTarget, true);
    targets_.push_back(view);
  }

  // A ground square -1..3 at z 0 across the decal's corner, two
  // counter-clockwise triangles.
  void AddGround() {
    AddTarget({Vec3(-1, -1, 0), Vec3(3, -1, 0), Vec3(3, 3, 0), Vec3(-1, -1, 0), Vec3(3, 3, 0), Vec3(-1, 3, 0)});
  }

  std::vector<tRef<ePolyView>> targets_;
  int queries_ = 0;
  bool lastDynamic_ = false;
  const int32_t savedShadow_ = Render::GetShadowMode();
};

TEST_F(DecalView, ADecalIsStampedNormalWhateverItsDataSays) {
  const auto view = ViewOf<eDecalView>(
      R"(DecalView {Sprite "/fx/glow.tga"} {Orientation Billboard} {OwnerShadow {Halo 7} "ignored"} {Dynamic})");
  EXPECT_EQ(view->GetOrientation(), eSpriteView::OrientationNormal);
  EXPECT_EQ(view->GetSprite()->GetFlags() & eSprite::FlagBillboard, 0u);
  EXPECT_EQ(view->GetDecalFlags(), eDecalView::DecalOwnerShadow | eDecalView::DecalDynamic);
  EXPECT_NE(view->GetMode() & eSpriteView::ModeProjectOnMeshes, 0u);
  EXPECT_EQ(view->GetKind(), eView::KindSprite);

  // A copy takes the material as its own, with bit 2 set.
  const tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  const auto* copied = dynamic_cast<const eDecalView*>(copy.Get());
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied->GetMaterial(), nullptr);
  EXPECT_NE(copied->GetMaterial()->flags & Render::eMaterial::FlagSpriteModulation, 0u);
  EXPECT_EQ(copied->GetDecalFlags(), view->GetDecalFlags());
}

TEST_F(DecalView, AnOwnerShadowDrawsAndBoundsOnlyInShadowModeOne) {
  auto view = ViewOf<eDecalView>(R"(DecalView {Sprite "/fx/glow.tga"} {OwnerShadow} {Layer alpha})");
  view->SetProjectOnMeshes(false);
  view->SetDecalFlags(view->GetDecalFlags() | eDecalView::DecalDynamic);  // drawn as a plain sprite
  Box3 box;
  Render::Shadow::SetType(2);
  view->Draw(context_, Mat34::Identity);
  EXPECT_TRUE(Drawn(Render::LAYER_ALPHA).empty());
  EXPECT_EQ(view->GetBounds(box, Mat34::Identity), eView::BoundsNone);
  Render::Shadow::SetType(1);
  view->Draw(context_, Mat34::Identity);
  EXPECT_EQ(Drawn(Render::LAYER_ALPHA).size(), 1u);
  EXPECT_EQ(view->GetBounds(box, Mat34::Identity), eView::BoundsWorld);
}

TEST_F(DecalView, ADynamicFlatDecalIsAPlainSpriteAtTheStampScale) {
  const auto view = ViewOf<eDecalView>(R"(DecalView {Sprite "/fx/glow.tga"} {Dynamic} {Layer alpha})");
  const tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  auto* decal = static_cast<eDecalView*>(copy.Get());
  decal->SetProjectOnMeshes(false);
  ASSERT_TRUE(decal->IsPlainSprite());
  decal->Draw(context_, Mat34::Identity);
  const auto drawn = Drawn(Render::LAYER_ALPHA);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_FLOAT_EQ(drawn[0]->world.R0.x, 0.5859375f);
  EXPECT_FLOAT_EQ(drawn[0]->world.R1.y, 0.5859375f);
  EXPECT_FLOAT_EQ(drawn[0]->world.R2.z, 1.0f);
  EXPECT_EQ(queries_, 0);
}

TEST_F(DecalView, AStaticDecalClipsFlatTargetsAndAVerticalTriangleAddsNothing) {
  AddTarget({Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 0, 10)});  // stands in the x-z plane
  const auto view = ViewOf<eDecalView>(R"(DecalView {Sprite "/fx/glow.tga"} {Layer alpha})");
  const tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  auto* decal = static_cast<eDecalView*>(copy.Get());
  Upload(*decal);
  decal->Draw(context_, Mat34::Identity);
  EXPECT_EQ(queries_, 1);
  EXPECT_FALSE(lastDynamic_);
  EXPECT_TRUE(decal->GetTransitMeshes().empty());
  EXPECT_EQ(decal->GetTriangleCount(), 0);
  Box3 box;
  ASSERT_EQ(decal->GetBounds(box, Mat34::Identity), eView::BoundsWorld);

  AddGround();
  decal->Invalidate();
  decal->Draw(context_, Mat34::Identity);
  ASSERT_EQ(decal->GetTransitMeshes().size(), 1u);  // the ground's pieces; nothing of the wall
  const eTransitMesh& pieces = *decal->GetTransitMeshes()[0];
  EXPECT_GE(decal->GetTriangleCount(), 2);
  EXPECT_NE(decal->GetDecalFlags() & eDecalView::DecalProjected, 0u);
  // The pieces lie on the ground (z 0), pushed out by 2.
  ASSERT_EQ(decal->GetBounds(box, Mat34::Identity), eView::BoundsWorld);
  EXPECT_NEAR(box.min.z, -2.0f, 1e-4f);
  EXPECT_NEAR(box.max.z, 2.0f, 1e-4f);
  // The ground reaches to -1 and the decal's quad starts at 0: the pieces
  // are cut at the quad even where a ground triangle holds its corner.
  EXPECT_NEAR(box.min.x, -2.0f, 1e-4f);
  EXPECT_NEAR(box.min.y, -2.0f, 1e-4f);
  EXPECT_LE(box.max.x, 5.0f);
  EXPECT_GT(pieces.vertexCount, 3);
  EXPECT_EQ(eGroupMesh::GetGroupCount(), 1u);  // static pieces are drawn by the mesh groups
}

TEST_F(DecalView, AClippedDecalOnAClosedSlabKeepsEachPieceOnItsOwnFace) {
  // A slab -1..3 in x and y, its top at z 1 facing up, its bottom at z 0
  // facing down (wound the other way round seen from above), its sides
  // standing: the decal's quad covers part of it, so the top and the bottom
  // are cut along the same lines.
  std::vector<Vec3> slab = {Vec3(-1, -1, 1), Vec3(3, -1, 1),  Vec3(3, 3, 1),   Vec3(-1, -1, 1), Vec3(3, 3, 1),
                            Vec3(-1, 3, 1),  Vec3(-1, -1, 0), Vec3(3, 3, 0),   Vec3(3, -1, 0),  Vec3(-1, -1, 0),
                            Vec3(-1, 3, 0),  Vec3(3, 3, 0),   Vec3(-1, -1, 0), Vec3(3, -1, 0),  Vec3(3, -1, 1)};
  AddTarget(slab);
  const auto view = ViewOf<eDecalView>(R"(DecalView {Sprite "/fx/glow.tga"} {Layer alpha})");
  const tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  auto* decal = static_cast<eDecalView*>(copy.Get());
  Upload(*decal);
  decal->Invalidate();
  decal->Draw(context_, Mat34::Identity);
  ASSERT_EQ(decal->GetTransitMeshes().size(), 1u);
  eTransitMesh& pieces = *decal->GetTransitMeshes()[0];
  const std::vector<uint8_t> vertices = ViewTests::VertexBytes(pieces);
  const int32_t count = 3 * static_cast<int32_t>(pieces.subMeshes[0].info->triangleCount);
  const auto* indices = static_cast<const uint16_t*>(pieces.LockIndices(eVideoMesh::LockRead, 0, count));
  ASSERT_NE(indices, nullptr);
  int top = 0;
  int bottom = 0;
  for (int32_t t = 0; t < count / 3; ++t) {
    float z[3];
    for (int c = 0; c < 3; ++c) {
      z[c] = ViewTests::FloatAt(vertices, static_cast<size_t>(pieces.stride) * indices[3 * t + c] + 8);
    }
    // Each piece lies flat on the top or on the bottom, none leaning from
    // one to the other.
    EXPECT_EQ(z[0], z[1]) << "piece " << t;
    EXPECT_EQ(z[0], z[2]) << "piece " << t;
    (z[0] > 0.5f ? top : bottom) += 1;
  }
  pieces.UnlockIndices();
  EXPECT_GT(top, 1);
  EXPECT_EQ(top, bottom);
}

TEST_F(DecalView, AMovedBoneRebuildsOnTheNextDrawAndAStillOneDrawsTheCache) {
  static int bone = 0;
  uint16_t stamp = 1;
  View::BoneCalls().getTransformStamp.Bind([&stamp](const eBone*) { return stamp; });
  AddGround();
  const auto view = ViewOf<eDecalView>(R"(DecalView {Sprite "/fx/glow.tga"} {Dynamic} {Layer alpha})");
  const tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  auto* decal = static_cast<eDecalView*>(copy.Get());
  decal->SetOwner(reinterpret_cast<eBone*>(&bone));
  decal->Draw(context_, Mat34::Identity);
  decal->Draw(context_, Mat34::Identity);
  EXPECT_EQ(queries_, 1);
  EXPECT_TRUE(lastDynamic_);
  // A Dynamic decal redraws the target's own triangles: one primitive per draw.
  ASSERT_EQ(Drawn(Render::LAYER_ALPHA).size(), 2u);
  EXPECT_EQ(Drawn(Render::LAYER_ALPHA)[0]->primitiveCount, 2);
  EXPECT_EQ(decal->GetTriangleCount(), 2);
  ASSERT_EQ(decal->GetDecalMesh()->parts.size(), 1u);
  EXPECT_EQ(decal->GetDecalMesh()->parts[0].ownIndices, 0);

  stamp = 2;
  decal->Draw(context_, Mat34::Identity);
  EXPECT_EQ(queries_, 2);
  decal->Draw(context_, Mat34::Identity);
  EXPECT_EQ(queries_, 2);

  // A target taken off its bone makes the decal rebuild too.
  targets_[0]->SetFlag(eView::FlagReplaced, true);
  decal->Draw(context_, Mat34::Identity);
  EXPECT_EQ(queries_, 3);
  decal->SetOwner(nullptr);
}

}  // namespace
