// Reloading the pictures of a level's entities: every picture of the mesh
// views of every bone collected once, in name order, and the pictures on a
// common texture left alone with a warning each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "io/resource_name.h"
#include "render/image/bitmap.h"
#include "render/material/material.h"
#include "scene/files/bitmap_reload.h"
#include "testsupport/core/log_capture.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace {

tRef<eBitmap> Picture(const char* name) { return tRef<eBitmap>(new eBitmap(eResourceName(name), false), kAdoptRef); }

// A mesh view whose sub-meshes show the pictures (null: a sub-mesh without
// a material), the textures not built.
tRef<ePolyView> MeshShowing(const std::vector<eBitmap*>& pictures) {
  tRef<eMultiMesh> mesh(new eMultiMesh(), kAdoptRef);
  for (eBitmap* picture : pictures) {
    eMultiMesh::eSubMesh sub;
    sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
    if (picture) {
      sub.material = tRef<Render::eMaterial>(new Render::eMaterial(), kAdoptRef);
      sub.material->texture.SetBitmap(picture, eBitmap::KindMaterial, Render::eMaterialTexture::LoadDeferred);
    }
    mesh->subMeshes.push_back(sub);
  }
  tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(mesh);
  return view;
}

TEST(BitmapReload, EveryPictureOfEveryBoneOnceAndCommonOnesLeftAlone) {
  const tRef<eBitmap> grass = Picture("/texture/grass");
  const tRef<eBitmap> bark = Picture("/texture/bark");
  const tRef<eBitmap> atlas = Picture("/texture/atlas");
  atlas->SetFlags(atlas->GetFlags() | eBitmap::CommonTexture);
  // Two trees: the trunk and the crown's child bone show bark and grass,
  // the second tree the atlas and bark again.
  std::vector<tRef<eGameEntity>> trees;
  for (int i = 0; i < 2; ++i) {
    trees.push_back(EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "trunk" {Bone "crown"}}}})"));
  }
  eBone* trunk = trees[0]->GetSkeleton()->GetChildren()[0].Get();
  trunk->AttachView(MeshShowing({bark.Get(), nullptr}).Get(), 0, true);
  trunk->GetChildren()[0]->AttachView(MeshShowing({grass.Get(), bark.Get()}).Get(), 0, true);
  trees[1]->GetSkeleton()->AttachView(MeshShowing({atlas.Get(), bark.Get()}).Get(), 0, true);

  Scene::eBitmapSet set;
  for (const tRef<eGameEntity>& tree : trees) Scene::CollectViewBitmaps(tree->GetSkeleton(), set);
  std::vector<std::string> names;
  for (const eBitmap* bitmap : set) names.push_back(bitmap->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"/texture/atlas", "/texture/bark", "/texture/grass"}));

  CoreTests::eWarnings warnings;
  Scene::ReloadEntityBitmaps(trees);
  EXPECT_EQ(warnings.Count("Skipped reloading of common bitmap '/texture/atlas'"), 1u);
  EXPECT_EQ(warnings.Lines().size(), 1u);
}

}  // namespace
