// The grass draw on the recording back end: the material and why it is
// missing, the clusters' vertices and meshes, which cells are drawn in which
// order, and what a still camera costs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "geometry/bounding_area.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render/light_selection.h"
#include "render/lights.h"
#include "render/primitive.h"
#include "render/video_settings.h"
#include "scene/environment/environment.h"
#include "scene/grass/grass.h"
#include "scene/grass/grass_draw.h"
#include "scene/tests/grass_draw_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace {

using Scene::Grass::eManager;
using SceneTests::kGrass;

// Tests that draw must call `context_.Init` themselves; SetUp only prepares the texture, the
// model, the pattern and the camera. The usual course is then Field, which makes a manager with
// its cells, and Drawn, which renders it and lists what was queued.
class GrassDraw : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    // A fatal failure in the base's SetUp returns from that function alone, so this one has to
    // stop by itself.
    if (HasFatalFailure()) return;
    // The grass material compiles the shaders of the sample game folder.
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    // The mount below is relative, so the working folder must be entered first.
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    Render::InitLights();
    SceneTests::PutGrassTexture(0xFF20C020);
    SceneTests::PutGrassModel("tuft", SceneTests::BladePly(1));
    SceneTests::LoadGrassSet(R"({grass {"meadow" {models {"tuft"}}}})");
    Render::VideoSettings().grassEnabled = true;
    Aim(Vec3(100, -300, 200), Vec3(100, 100, 0));
  }
  // The order runs from users to owners: the context, the patterns with their meshes and the
  // common textures are released while the device still exists, and the base's TearDown comes
  // last. The editing view is reset here so that a test that stops early doesn't leave it on.
  void TearDown() override {
    Scene::Grass::SetEditingView(false);
    context_.Destroy();
    // The models' meshes belong to this device.
    Scene::Grass::ClearPatterns();
    Entity::Raw::eDescs::Clear(true);
    Render::VideoSettings() = savedSettings_;
    eCamera::Perspective().Assign(savedCamera_);
    Bitmap::ReleaseCommonTextures();
    RenderTests::eImageTest::TearDown();
  }

  // Setting the camera counts as a change even with the same numbers, and tests use that to have
  // the visible set worked out anew.
  static void Aim(const Vec3& eye, const Vec3& target) {
    eCamera& camera = eCamera::Perspective();
    camera.SetViewport(Vec2(64, 64));
    camera.SetFieldOfView(1.2f);
    camera.SetLookAt(eye, target, 0, false);
  }

  // A grid of w x h cells from the origin, with grass (pattern 0, turn 0)
  // where `grass` says.
  static tRef<eManager> Field(int w, int h, bool (*grass)(int x, int y)) {
    // Cells are 20 units wide, so cell (2, 3) has its centre at (50, 70). Reset comes before
    // SetCell because it lays out the grid that the cells belong to. `grass` is a plain function
    // pointer, which a lambda converts to only if it captures nothing.
    tRef<eManager> manager(new eManager(), kAdoptRef);
    manager->Reset(Box2(Vec2(0, 0), Vec2(20.0f * static_cast<float>(w), 20.0f * static_cast<float>(h))));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (grass(x, y)) manager->SetCell(x, y, kGrass);
      }
    }
    return manager;
  }

  // The grass primitives one draw queues, in queue order.
  std::vector<const Render::ePrimitive*> Drawn(eManager& manager) {
    // The layers own their operations, so the pointers returned by one call are dead once the next
    // call clears the layers. Clearing first also keeps an earlier draw's primitives out of the
    // list.
    context_.ClearLayers();
    manager.Render(context_);
    std::vector<const Render::ePrimitive*> drawn;
    for (const std::unique_ptr<Render::eLayer>& layer : context_.GetLayers()) {
      for (const std::unique_ptr<Render::eOperation>& operation : layer->GetOperations()) {
        // The kind is what makes the cast below valid, as a layer may hold operations that aren't
        // primitives.
        if (operation->GetKind() == Render::eOperation::KindPrimitive) {
          drawn.push_back(static_cast<const Render::ePrimitive*>(operation.get()));
        }
      }
    }
    return drawn;
  }

  // Copies the vertices out so that the mesh can be unlocked before they are examined. Reading
  // starts at the beginning of the buffer, and the element size must match the mesh's stride. The
  // checks are EXPECTs because an ASSERT can't return from a function that gives a value.
  static std::vector<Scene::Grass::eVertex> Vertices(const Render::ePrimitive& primitive) {
    auto* mesh = static_cast<eVideoMesh*>(primitive.mesh.Get());
    std::vector<Scene::Grass::eVertex> vertices(static_cast<size_t>(primitive.vertexCount));
    const void* data = mesh->LockVertices(eVideoMesh::LockRead, 0, 0);
    EXPECT_NE(data, nullptr);
    if (data) std::memcpy(vertices.data(), data, vertices.size() * sizeof(Scene::Grass::eVertex));
    mesh->UnlockVertices();
    return vertices;
  }

  Render::eContext context_;
  // This copy and the guards below take their values during construction, ahead of SetUp, which
  // already changes the settings and the shader caching.
  const Render::eVideoSettings savedSettings_ = Render::VideoSettings();
  const eCamera savedCamera_ = eCamera::Perspective();
  SceneTests::eGrassDescriptions descriptions_{};
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  const CoreTests::eSavedVariable blend_{RenderTests::Variable("r_grassBlend")};
  const CoreTests::eSavedVariable distance_{RenderTests::Variable("r_grassDistance")};
};

TEST_F(GrassDraw, WithoutPatternsOrTheGrassTextureNothingIsDrawnAndTheLogSaysWhy) {
  context_.Init(true);
  {
    // The collector must exist before the field is made, since the warning is expected from the
    // making and is counted before the first draw.
    const CoreTests::eWarnings warnings;
    Scene::Grass::ClearPatterns();
    const tRef<eManager> grass = Field(4, 4, [](int, int) { return true; });
    EXPECT_EQ(warnings.Count("Empty grass pattern map!"), 1u);
    EXPECT_EQ(grass->GetMaterial(), nullptr);
    EXPECT_TRUE(Drawn(*grass).empty());
  }
  // The patterns are put back, so that the texture alone is missing in this half.
  SceneTests::LoadGrassSet(R"({grass {"meadow" {models {"tuft"}}}})");
  Bitmap::ReleaseCommonTextures();
  const CoreTests::eWarnings warnings;
  const tRef<eManager> grass = Field(4, 4, [](int, int) { return true; });
  EXPECT_EQ(warnings.Count("No 'grass' common texture found! Grass will NOT be painted."), 1u);
  EXPECT_EQ(grass->GetMaterial(), nullptr);
  EXPECT_TRUE(Drawn(*grass).empty());
}

// The common textures may come after the grass was read, or be built again:
// the next draw makes the material over the page there is then; the cells
// stay all along.
TEST_F(GrassDraw, TheMaterialFollowsTheGrassPageThatComesLaterOrIsBuiltAgain) {
  context_.Init(true);
  Bitmap::ReleaseCommonTextures();
  const CoreTests::eWarnings warnings;
  const tRef<eManager> grass = Field(4, 4, [](int x, int y) { return x == 2 && y == 3; });
  EXPECT_EQ(grass->GetMaterial(), nullptr);
  EXPECT_TRUE(Drawn(*grass).empty());
  // One manager goes through both rounds: a page appears and the next draw makes a material over
  // it, the page is released and the next draw drops the material. The second size shows that a
  // page of other dimensions is taken up too.
  for (const int size : {16, 32}) {
    SceneTests::PutGrassTexture(0xFF20C020, size);
    const std::vector<const Render::ePrimitive*> drawn = Drawn(*grass);
    ASSERT_EQ(drawn.size(), 1u) << size;
    ASSERT_NE(grass->GetMaterial(), nullptr);
    EXPECT_EQ(drawn[0]->material.Get(), grass->GetMaterial());
    EXPECT_EQ(grass->GetMaterial()->GetSurface(0), Bitmap::GetCommonPages().at(0).surface) << size;
    Bitmap::ReleaseCommonTextures();
    EXPECT_TRUE(Drawn(*grass).empty());
    EXPECT_EQ(grass->GetMaterial(), nullptr) << "the old page is let go";
  }
  EXPECT_EQ(grass->GetCell(2, 3), kGrass);
  // Three draws found no page, one before the loop and one in each round, yet the warning stands
  // in the log once.
  EXPECT_EQ(warnings.Count("No 'grass' common texture found! Grass will NOT be painted."), 1u);
}

TEST_F(GrassDraw, AClusterKeepsItsModelsInWorldSpaceAsLit32ByteVertices) {
  context_.Init(true);
  // With black diffuse light the ambient grey is what remains of these two, and the expected
  // colours below are computed under the same setting.
  Render::SetLightDiffuse(0xFF000000);
  Render::SetLightAmbient(0xFF808080);
  const tRef<eManager> grass = Field(4, 4, [](int x, int y) { return x == 2 && y == 3; });
  ASSERT_NE(grass->GetMaterial(), nullptr);
  const std::vector<const Render::ePrimitive*> drawn = Drawn(*grass);
  ASSERT_EQ(drawn.size(), 1u);
  const Render::ePrimitive& primitive = *drawn[0];
  EXPECT_EQ(primitive.layer, Render::LAYER_ALPHA);
  EXPECT_EQ(primitive.vertexFormat, 0x242u);
  EXPECT_EQ(primitive.mesh->fvf, 0x242u);
  // The 32 bytes are three floats of position, a colour of four bytes and the four floats u, v,
  // `heightWeight` and `phase`.
  EXPECT_EQ(primitive.mesh->stride, 32);
  EXPECT_EQ(primitive.primitiveCount, 2);
  EXPECT_EQ(primitive.flags & Render::ePrimitive::CullCCW, 0);
  // The kind of shader sits above the low eight bits of the key, and options such as the vertex
  // colour are bits below it.
  EXPECT_EQ(primitive.shaderKey >> 8, Scene::Grass::kGrassKind);
  EXPECT_NE(primitive.shaderKey & Render::eMaterial::KeyVertexColour, 0);
  EXPECT_EQ(primitive.material.Get(), grass->GetMaterial());

  // Cell (2, 3): centre (50, 70) on flat ground at 0, turn 0.
  const std::vector<Scene::Grass::eVertex> vertices = Vertices(primitive);
  ASSERT_EQ(vertices.size(), 4u);
  // The phase depends on where the cell is: 9950 and 9930 are the distances from its centre (50,
  // 70) to 10,000 along x and y. The root is about 14,057, and a hundredth of that goes into the
  // sine. All four vertices share it, so the blade sways as a whole.
  const float phase = std::sin(std::sqrt(9950.0f * 9950.0f + 9930.0f * 9930.0f) * 0.01f);
  // The model runs from x = -5 to 5 and from z = 0 to 10, so about the centre (50, 70) its corners
  // fall on x = 45 and 55 at y = 70. The order is that of the model's vertices, the bottom pair
  // first.
  const Vec3 expected[4] = {{45, 70, 0}, {55, 70, 0}, {45, 70, 10}, {55, 70, 10}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(vertices[i].position.x, expected[i].x, 1e-3f) << i;
    EXPECT_NEAR(vertices[i].position.y, expected[i].y, 1e-3f) << i;
    EXPECT_NEAR(vertices[i].position.z, expected[i].z, 1e-3f) << i;
    EXPECT_FLOAT_EQ(vertices[i].heightWeight, i < 2 ? 0.0f : 1.0f) << i;
    EXPECT_NEAR(vertices[i].phase, phase, 1e-4f) << i;
    // These are the default bottom and top colours of BladePly. LightColourAt changes them in
    // place with an upward normal, and the cluster must hold the same result in its vertices.
    uint32_t lit = i < 2 ? 0xFF808080 : 0xFFFFFFFF;
    Render::LightColourAt(lit, expected[i], Vec3(0, 0, 1), false, false);
    EXPECT_EQ(vertices[i].colour, lit) << i;
  }
  EXPECT_FLOAT_EQ(vertices[3].u, 1.0f);
  EXPECT_FLOAT_EQ(vertices[3].v, 0.0f);
  EXPECT_EQ(grass->GetCellHeight(2, 3), 0);
}

TEST_F(GrassDraw, CellsBelowZeroBelongToClustersBelowZero) {
  struct eCase {
    int cell;
    int cluster;
  };
  // A cluster is 20 cells wide and the division has to round down. C++ division cuts towards zero,
  // so -1 / 20 would be 0 and cell -1 would share cluster 0 with cells 0 to 19.
  for (const eCase c : {eCase{-1, -1}, {-20, -1}, {-21, -2}, {0, 0}, {19, 0}, {20, 1}}) {
    EXPECT_EQ(Scene::Grass::ClusterOf(c.cell), c.cluster) << c.cell;
  }
  context_.Init(true);
  tRef<eManager> grass(new eManager(), kAdoptRef);
  grass->Reset(Box2(Vec2(-60, 0), Vec2(60, 40)));
  // The two cells are neighbours on either side of zero, so they give two primitives. GetDrawOrder
  // takes the cluster's coordinates and returns those of its cells.
  grass->SetCell(-1, 1, kGrass);
  grass->SetCell(0, 1, kGrass);
  Aim(Vec3(0, -200, 200), Vec3(0, 30, 0));
  ASSERT_EQ(Drawn(*grass).size(), 2u);
  EXPECT_EQ(grass->GetDrawOrder(-1, 0), (std::vector<std::pair<int32_t, int32_t>>{{-1, 1}}));
  EXPECT_EQ(grass->GetDrawOrder(0, 0), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
}

TEST_F(GrassDraw, BlendedGrassDrawsFarToNearAndOpaqueGrassNearToFarFromTheNextCameraChange) {
  context_.Init(true);
  // A column of cells in one cluster, the camera looking along it.
  const tRef<eManager> grass = Field(1, 4, [](int, int) { return true; });
  Aim(Vec3(10, -100, 60), Vec3(10, 40, 0));
  // The cell centres lie at y = 10, 30, 50 and 70 and the eye at y = -100, so row 3 is the
  // farthest. Blended grass needs that order, because what is behind must already be drawn when a
  // nearer blade is mixed over it.
  const std::vector<std::pair<int32_t, int32_t>> farToNear{{0, 3}, {0, 2}, {0, 1}, {0, 0}};
  const std::vector<std::pair<int32_t, int32_t>> nearToFar{{0, 0}, {0, 1}, {0, 2}, {0, 3}};
  std::vector<const Render::ePrimitive*> drawn = Drawn(*grass);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->layer, Render::LAYER_ALPHA);
  EXPECT_EQ(grass->GetMaterial()->GetBlend(), Render::eMaterial::BlendBlend);
  EXPECT_EQ(grass->GetDrawOrder(0, 0), farToNear);

  // The material and the layer follow the variable at the next draw, but the order of the cells is
  // worked out only with the visible set, which a still camera leaves as it was.
  RenderTests::Variable("r_grassBlend").SetInt(0);
  drawn = Drawn(*grass);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0]->layer, Render::LAYER_ENTITY_ALPHATEST);
  EXPECT_EQ(grass->GetMaterial()->GetBlend(), Render::eMaterial::BlendTest);
  EXPECT_EQ(grass->GetDrawOrder(0, 0), farToNear);  // the camera stood still
  // The same view set again is enough: the visible set is rebuilt and the cells now come near to
  // far.
  Aim(Vec3(10, -100, 60), Vec3(10, 40, 0));
  (void)Drawn(*grass);
  EXPECT_EQ(grass->GetDrawOrder(0, 0), nearToFar);
}

TEST_F(GrassDraw, AStillCameraRebuildsNothingAndAnUpdateRebuildsTheVisibleSet) {
  context_.Init(true);
  const tRef<eManager> grass = Field(4, 4, [](int, int) { return true; });
  (void)Drawn(*grass);
  (void)Drawn(*grass);
  // Two draws, one rebuild: the second found the camera where it was and used the first one's set.
  EXPECT_EQ(grass->GetDrawStats().rebuilds, 1);
  // The camera isn't touched here, so the second rebuild is owed to the update alone.
  grass->UpdateArea({0, 0, 1, 1});
  (void)Drawn(*grass);
  EXPECT_EQ(grass->GetDrawStats().rebuilds, 2);
}

TEST_F(GrassDraw, GrassBeyondTheDrawingDistanceShowsOnlyInTheEditingView) {
  context_.Init(true);
  const tRef<eManager> grass = Field(2, 2, [](int, int) { return true; });
  // 1,000 units away, beyond 800.
  Aim(Vec3(20, -1000, 0), Vec3(20, 20, 0));
  EXPECT_TRUE(Drawn(*grass).empty());
  Scene::Grass::SetEditingView(true);
  // The aim is repeated after each change of a setting in this test, because the set found for the
  // earlier view would otherwise be used again.
  Aim(Vec3(20, -1000, 0), Vec3(20, 20, 0));
  EXPECT_EQ(Drawn(*grass).size(), 1u);
  EXPECT_EQ(grass->GetDrawStats().drawnCells, 4);
  // Near enough, it shows without it.
  Scene::Grass::SetEditingView(false);
  RenderTests::Variable("r_grassDistance").SetFloat(2000.0f);
  Aim(Vec3(20, -1000, 0), Vec3(20, 20, 0));
  EXPECT_EQ(Drawn(*grass).size(), 1u);
}

TEST_F(GrassDraw, ADenseClusterSplitsIntoMeshesThat16BitIndicesReach) {
  context_.Init(true);
  // 400 cells of 200 vertices: 80,000 vertices in one cluster.
  SceneTests::PutGrassModel("tuft", SceneTests::BladePly(50));
  Scene::Grass::SetEditingView(true);
  Aim(Vec3(200, -400, 600), Vec3(200, 200, 0));
  // 20 x 20 cells from the origin fill exactly one cluster. The "tuft" description was replaced
  // before the field was made, and the clusters take its 50 quads although the grass set was
  // loaded with the single quad.
  const tRef<eManager> grass = Field(20, 20, [](int, int) { return true; });
  const std::vector<const Render::ePrimitive*> drawn = Drawn(*grass);
  // At 200 vertices a cell, 327 whole cells stay within 65,535 vertices, so 400 cells need a
  // second mesh.
  EXPECT_EQ(grass->GetDrawStats().meshes, 2);
  ASSERT_EQ(drawn.size(), 2u);
  int32_t triangles = 0;
  for (const Render::ePrimitive* primitive : drawn) {
    EXPECT_LE(primitive->vertexCount, 65535);
    triangles += primitive->primitiveCount;
    auto* mesh = static_cast<eVideoMesh*>(primitive->mesh.Get());
    const auto* indices = static_cast<const uint16_t*>(mesh->LockIndices(eVideoMesh::LockRead, 0, 0));
    ASSERT_NE(indices, nullptr);
    // Indices count from the start of the primitive's own mesh, so each must lie below its vertex
    // count. The ASSERT stops at the first bad one instead of reporting thousands.
    for (int32_t i = 0; i < primitive->primitiveCount * 3; ++i) ASSERT_LT(indices[i], primitive->vertexCount);
    mesh->UnlockIndices();
  }
  // 50 quads make 100 triangles a cell; the full sum shows that no cell was lost or doubled at the
  // split.
  EXPECT_EQ(triangles, 400 * 100);
}

TEST_F(GrassDraw, AClusterWhoseCellsWereAllClearedIsNoLongerDrawn) {
  context_.Init(true);
  const tRef<eManager> grass = Field(4, 4, [](int, int) { return true; });
  ASSERT_EQ(Drawn(*grass).size(), 1u);
  // The field ends at (80, 80), so its corners are about 57 units from the circle's centre and a
  // radius of 200 clears it whole. The cluster count is read before the next draw: the removal
  // itself must drop the cluster.
  grass->RemoveInArea(eBoundingCircle2(Vec2(40, 40), 200.0f));
  EXPECT_EQ(grass->GetDrawStats().clusters, 0);
  EXPECT_TRUE(Drawn(*grass).empty());
}

}  // namespace

namespace {

TEST_F(GrassDraw, TheSwayVectorCarriesTheWindsAmplitudeAndAFourSecondPhase) {
  Scene::Environment::SetWind(Vec3(0, 0, 0), 10.0f);
  // Calls from SetUp are dropped, so that the search below sees what the upload sent.
  Log().Clear();
  Scene::Grass::eGrassMaterial::UploadSway(Scene::Environment::GetWindSway(), 5000);
  // The wind is shared by the process, so it is calmed before the first check that could leave the
  // test.
  Scene::Environment::SetWind(Vec3(0, 0, 0), 0.0f);
  std::vector<float> sway;
  // The log keeps the floats as bit patterns, in arguments 2 to 5 behind the register in argument
  // 0. Calls for registers other than 16 are skipped, and clearing `sway` lets the last upload
  // win.
  for (const D3D9::eCall& call : Log().Find("SetVertexShaderConstantF")) {
    if (call.args[0] != 16) continue;
    sway.clear();
    for (size_t i = 2; i < 6; ++i) sway.push_back(std::bit_cast<float>(static_cast<uint32_t>(call.args[i])));
  }
  ASSERT_EQ(sway.size(), 4u);
  EXPECT_FLOAT_EQ(sway[0], 4.0f);
  EXPECT_FLOAT_EQ(sway[1], 9.1f);
  // 5,000 ms over a cycle of 4,000 ms is 1.25; the whole turn falls away and a quarter of 2 pi
  // remains, about 1.571.
  EXPECT_NEAR(sway[2], 6.2831853f * 0.25f, 1e-5f);  // 5 s is a quarter into the third cycle
  EXPECT_FLOAT_EQ(sway[3], 0.0f);
}

}  // namespace

namespace {

// Every texel of every level of the grass page opaque white, as a built
// mip chain would have it.
void FillPage() {
  const Render::eSurface* page = Bitmap::GetCommonPages().at(0).surface;
  auto* texture = dynamic_cast<D3D9::eTexture9*>(page->GetTexture());
  ASSERT_NE(texture, nullptr);
  for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
    D3D9::eSurfaceDesc desc;
    ASSERT_EQ(texture->GetLevelDesc(level, desc), D3D9::OK);
    D3D9::eLockedRect locked;
    ASSERT_EQ(texture->LockRect(level, locked, nullptr, 0), D3D9::OK);
    const uint32_t bytes = desc.format == D3D9::FMT_A8R8G8B8 ? 4 : 2;
    for (uint32_t y = 0; y < desc.height; ++y) {
      // Rows are filled one at a time because the pitch may be larger than the bytes a row uses.
      // Bytes of 0xFF set the alpha bits whether a texel has two bytes or four.
      std::memset(static_cast<uint8_t*>(locked.bits) + y * locked.pitch, 0xFF, desc.width * bytes);
    }
    texture->UnlockRect(level);
  }
}

// The alpha bits of every texel of one level of the grass page, OR-ed.
uint32_t PageAlpha(uint32_t level) {
  const Render::eSurface* page = Bitmap::GetCommonPages().at(0).surface;
  auto* texture = dynamic_cast<D3D9::eTexture9*>(page->GetTexture());
  EXPECT_NE(texture, nullptr);
  // The EXPECT above doesn't end the function, so a missing texture has to be caught here before
  // it is used.
  if (!texture) return 0;
  D3D9::eSurfaceDesc desc;
  EXPECT_EQ(texture->GetLevelDesc(level, desc), D3D9::OK);
  const uint32_t bytes = desc.format == D3D9::FMT_A8R8G8B8 ? 4 : 2;
  const uint32_t mask = desc.format == D3D9::FMT_A8R8G8B8 ? 0xFF000000u : 0xF000u;
  D3D9::eLockedRect locked;
  EXPECT_EQ(texture->LockRect(level, locked, nullptr, 0), D3D9::OK);
  uint32_t alpha = 0;
  for (uint32_t y = 0; y < desc.height; ++y) {
    for (uint32_t x = 0; x < desc.width; ++x) {
      uint32_t texel = 0;
      // A texel of two bytes lands in the low half of the zeroed word, which is where the mask
      // 0xF000 looks for its alpha.
      std::memcpy(&texel, static_cast<const uint8_t*>(locked.bits) + y * locked.pitch + x * bytes, bytes);
      // The OR is 0 only if no texel of the level has an alpha bit set, so a single leftover
      // shows.
      alpha |= texel & mask;
    }
  }
  texture->UnlockRect(level);
  return alpha;
}

TEST_F(GrassDraw, TheGrassTexturesAlphaIsClearedFromTheTransparentLevelDown) {
  // The fixture doesn't guard this variable, so the test keeps its own copy.
  const CoreTests::eSavedVariable mip{RenderTests::Variable("r_grassTransparentMIP")};
  RenderTests::Variable("r_grassTransparentMIP").SetInt(2);
  // The page is filled before the field is made, because making the material is what clears the
  // alpha. A zero found afterwards can then only come from there, and levels 0 and 1 must still
  // have theirs.
  FillPage();
  const tRef<eManager> grass = Field(1, 1, [](int, int) { return true; });
  ASSERT_NE(grass->GetMaterial(), nullptr);
  const uint32_t levels = Bitmap::GetCommonPages().at(0).surface->GetTexture()->GetLevelCount();
  ASSERT_EQ(levels, 5u);  // 16 x 16 down to 1 x 1
  EXPECT_NE(PageAlpha(0), 0u);
  EXPECT_NE(PageAlpha(1), 0u);
  for (uint32_t level = 2; level < levels; ++level) EXPECT_EQ(PageAlpha(level), 0u) << level;
}

}  // namespace
