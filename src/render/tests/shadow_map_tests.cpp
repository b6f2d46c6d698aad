// The shadow maps on the recording device: the type and its restarts, the
// caster items and their order, the frame's box collection through doubles
// of the views and the view pyramid, the caster pass's clears, and the
// small services of the pass (depth ranges, view corners, the object search).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "io/repository.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "render/scene_services.h"
#include "render/services.h"
#include "render/shadow/caster_items.h"
#include "render/shadow/shadow_layers.h"
#include "render/shadow/shadow_map.h"
#include "render/shadow/shadow_resources.h"
#include "render/surface.h"
#include "render/tests/render_fixture.h"
#include "render/tests/shadow_test_view.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"

namespace {

using Render::Shadow::eCasterItem;

// Unbinds the renderer's view, entity and scene entries a test bound.
void UnbindShadowTestServices() {
  // The service entries are shared by the whole program, so a double left bound would answer in
  // later tests too. Each entry of the three groups is unbound, whether or not the test bound it.
  const Core::eServiceGroup* groups[] = {&Render::Services::Views(), &Render::Services::Entities(),
                                         &Render::Services::Scene()};
  for (const Core::eServiceGroup* group : groups) {
    // A const group hands out its entries as const, while unbinding changes them, hence the cast.
    for (const Core::eServiceBase* service : group->Services()) const_cast<Core::eServiceBase*>(service)->Unbind();
  }
}

// Each test gets a context with its layers, the sample shaders, and fixed capabilities.
// Capabilities, type and services are global state, so whatever SetUp changes there TearDown has
// to put back.
class eShadowMapTest : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    RenderTests::Variable("r_stateOptimize").SetInt(0);
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    RenderTests::Variable("r_shadowSingleSize").SetInt(64);
    IO::Repository::Clear();
    // The mount below uses a relative path, so the working folder has to be entered before it.
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    Render::Caps().psVersion = Render::Caps().vsVersion = 20;
    // Without hardware shadows the cross types take the float target, not a depth texture; the
    // first test relies on this.
    Render::Caps().hardwareShadows = false;
    savedType_ = Render::Shadow::GetType();
    // These two doubles stand for a running scene with a world. A load state of 0 makes the caster
    // layer report no items, so tests that draw need the 1.
    Render::Services::Scene().getLoadState.Bind([] { return 1; });
    Render::Services::Scene().hasWorld.Bind([] { return true; });
    context_.Init(true);
  }
  void TearDown() override {
    // The context goes first, while the shadow maps and the service doubles still exist. The saved
    // type is set only after the maps are shut down, and the base class comes last, mirroring
    // SetUp.
    context_.Destroy();
    Render::Shadow::Shutdown();
    Render::Shadow::SetType(savedType_);
    UnbindShadowTestServices();
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    eRenderTest::TearDown();
  }

  // The layer is looked up at each call, so no test keeps a pointer to it across ClearLayers.
  // Valid only between the context's Init and Destroy.
  Render::eLayerShadowCaster& Casters() {
    return *dynamic_cast<Render::eLayerShadowCaster*>(context_.FindLayer(Render::LAYER_SHADOWCASTER));
  }

  // A caster primitive of a layer: casts (0x100), opaque colour.
  std::unique_ptr<Render::ePrimitive> Caster(int32_t layer, Render::eMaterial* material, int32_t tag = 1) {
    std::unique_ptr<Render::ePrimitive> primitive(RenderTests::MakePrimitive(layer, material, 0x0100, tag));
    primitive->flags = 0x100 | Render::ePrimitive::Lit;
    primitive->colour = 0xFFFFFFFF;
    return primitive;
  }

  int32_t savedType_ = 0;
  // Copied while the fixture is constructed, before SetUp overwrites the shader versions and the
  // hardware shadow flag.
  const Render::eCaps savedCaps_ = Render::Caps();
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  const CoreTests::eSavedVariable size_{RenderTests::Variable("r_shadowSingleSize")};
  // SetUp leaves this variable alone; it is held here because the sorting test switches it off.
  const CoreTests::eSavedVariable sort_{RenderTests::Variable("r_shadowSortItems")};
  IoTests::eWorkingFolder workingFolder_;
  Render::eContext context_;
};

TEST_F(eShadowMapTest, SettingTheCurrentTypeAgainChangesNothingAndAnotherRestarts) {
  Render::Shadow::SetType(2);
  // Init returns the type that really runs, so comparing it with the requested one also rules out
  // a fallback.
  ASSERT_EQ(Render::Shadow::Init(true), 2);
  Render::eSurface* target = Render::Shadow::Resources().target.Get();
  ASSERT_NE(target, nullptr);
  EXPECT_NE(Render::Shadow::Resources().targetDepth.Get(), nullptr);
  Render::Shadow::SetType(2);
  // The same surface address as before shows that the target was kept and not built again.
  EXPECT_EQ(Render::Shadow::Resources().target.Get(), target);

  // The cross type without depth textures keeps the depth in a float target.
  Render::Shadow::SetType(3);
  ASSERT_TRUE(Render::Shadow::IsRunning());
  EXPECT_TRUE(Render::Shadow::UsesColourDepth());
  tRef<D3D9::eTexture9> texture(static_cast<D3D9::eTexture9*>(Render::Shadow::Resources().target->GetTexture()));
  D3D9::eSurfaceDesc description;
  ASSERT_EQ(texture->GetLevelDesc(0, description), D3D9::OK);
  EXPECT_EQ(description.format, D3D9::FMT_R32F);
  EXPECT_FALSE(Render::Shadow::HasDepthTexture());

  // Type 1 and below keep no map.
  Render::Shadow::SetType(1);
  EXPECT_EQ(Render::Shadow::Resources().target.Get(), nullptr);
  Render::Shadow::Shutdown();
  EXPECT_FALSE(Render::Shadow::IsRunning());
}

TEST_F(eShadowMapTest, ACasterItemIsSmoothAndOpaqueOnTheGroundAndAnAlphaTexturedEntityNeither) {
  Render::Shadow::SetType(2);
  const tRef<RenderTests::eTestMaterial> plain = RenderTests::MakeMaterial(0x101);
  // A blended material over an alpha picture.
  const tRef<RenderTests::eTestMaterial> alpha = RenderTests::MakeMaterial(Render::eMaterial::BlendTest << 7);
  tRef<Render::eSurface> picture(new Render::eSurface({8, 8}, Render::SURFACE_MANAGED, 2), kAdoptRef);
  ASSERT_NE(picture.Get(), nullptr);
  // The flag is added to those the surface already has. It marks the picture as holding alpha,
  // which together with the blend mode below makes the item neither smooth nor opaque.
  picture->SetFlags(picture->GetFlags() | Render::SURFACE_ALPHA_CONTENT);
  alpha->SetSurface(picture);
  alpha->SetBlend(Render::eMaterial::BlendTest);
  const tRef<RenderTests::eTestMaterial> sprite = RenderTests::MakeMaterial(0x101);
  sprite->SetVertexMode(Render::eMaterial::VertexSprite);

  struct eCase {
    const char* what;
    int32_t layer;
    Render::eMaterial* material;
    uint16_t flags;
    uint32_t colour;
    bool taken;
    bool smooth;
    bool opaque;
  };
  // The first three rows differ in layer and material to give the three smooth and opaque results.
  // Each later row has one reason to be refused: its layer, a missing 0x100 flag, an alpha of
  // 0x32, or a sprite material.
  const eCase cases[] = {
      {"a ground item", 2, plain.Get(), 0x100, 0xFFFFFFFF, true, true, true},
      {"an alpha-textured entity", 4, alpha.Get(), 0x100, 0xFFFFFFFF, true, false, false},
      {"an opaque entity", 1, plain.Get(), 0x100, 0xFFFFFFFF, true, false, true},
      {"a layer that casts nothing", 5, plain.Get(), 0x100, 0xFFFFFFFF, false, false, false},
      {"a primitive that does not cast", 2, plain.Get(), 0, 0xFFFFFFFF, false, false, false},
      {"a faint primitive", 2, plain.Get(), 0x100, 0x32FFFFFF, false, false, false},
      {"a sprite", 1, sprite.Get(), 0x100, 0xFFFFFFFF, false, false, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each row, so that the item count below is 0 or 1 for this row alone.
    context_.ClearLayers();
    std::unique_ptr<Render::ePrimitive> primitive = Caster(c.layer, c.material);
    // Lit is set so that its absence from the copy can be seen, and CullCW so that its survival
    // can.
    primitive->flags = static_cast<uint16_t>(c.flags | Render::ePrimitive::Lit | Render::ePrimitive::CullCW);
    primitive->colour = c.colour;
    primitive->shaderKey = 0x0110;
    Render::Shadow::AddCasterItem(context_, *primitive);
    std::vector<eCasterItem>& items = Casters().GetItems();
    ASSERT_EQ(items.size(), c.taken ? 1u : 0u);
    if (!c.taken) continue;
    EXPECT_EQ(items[0].IsSmooth(), c.smooth);
    EXPECT_EQ(items[0].IsOpaque(), c.opaque);
    EXPECT_EQ(items[0].flags & eCasterItem::TextureFactor, eCasterItem::TextureFactor);
    // The copy: one pass, unlit, with the texture factor and bit 7; the
    // culling bits stay.
    EXPECT_NE(items[0].primitive.get(), primitive.get());
    EXPECT_EQ(items[0].primitive->passes, 1);
    // A taken row goes in with 0x100, Lit and CullCW and comes out as 0x190 with CullCW: Lit is
    // dropped, while 0x10 and 0x80 are added.
    EXPECT_EQ(items[0].primitive->flags, 0x100 | 0x90 | Render::ePrimitive::CullCW);
    EXPECT_EQ(items[0].primitive->material.Get(), c.material);
  }
}

TEST_F(eShadowMapTest, TheItemsSortByFlagsThenDeformationThenTextureUnlessSortingIsOff) {
  const tRef<RenderTests::eTestMaterial> material = RenderTests::MakeMaterial();
  // Builds an item whose tag can be read back as the primitive's primitiveCount, which is how the
  // checks below recognise items after they have moved.
  const auto item = [&](uint16_t flags, uint16_t deformation, int32_t tag) {
    eCasterItem made;
    made.primitive.reset(RenderTests::MakePrimitive(1, material.Get(), 0x0100, tag));
    made.flags = flags;
    made.deformation = deformation;
    return made;
  };
  std::vector<eCasterItem> items;
  items.push_back(item(eCasterItem::NotSmooth, 0, 1));
  items.push_back(item(eCasterItem::Opaque, 3, 2));
  items.push_back(item(eCasterItem::Opaque, 1, 3));
  items.push_back(item(0, 2, 4));
  Render::Shadow::SortCasterItems(items.begin(), items.end());
  std::vector<int32_t> order;
  for (const eCasterItem& sorted : items) order.push_back(sorted.primitive->primitiveCount);
  // Flags 0 come first (tag 4), then the two Opaque items by deformation 1 and 3 (tags 3 and 2),
  // then NotSmooth (tag 1). Flags and deformation alone settle this order.
  EXPECT_EQ(order, (std::vector<int32_t>{4, 3, 2, 1}));

  // The pass keeps the submission order with r_shadowSortItems off.
  RenderTests::Variable("r_shadowSortItems").SetBool(false);
  Render::Services::Views().getMapMeshShadowBoxes.Bind([] {
    // Static, because the service hands out a pointer that has to outlive the call.
    static const std::vector<Box3> boxes{Box3(Vec3(-10, -10, 0), Vec3(10, 10, 1))};
    return &boxes;
  });
  std::vector<eView*> views;
  Render::Shadow::CollectBoxes(context_, views);
  ASSERT_TRUE(Render::Shadow::FoundObjects());
  for (int tag : {1, 2, 3, 4}) {
    // Tags 1 to 4 get deformations 3, 2, 1 and 0, and tag 1 is also NotSmooth. Sorting would
    // therefore give 4, 3, 2, 1, the exact reverse of the submission order expected below.
    eCasterItem next = item(tag == 1 ? eCasterItem::NotSmooth : 0, static_cast<uint16_t>(4 - tag), tag);
    Casters().AddItem(std::move(next));
  }
  // Prepare is the step that would sort the items, so the order is read only after it.
  Casters().Prepare();
  order.clear();
  for (const eCasterItem& kept : Casters().GetItems()) order.push_back(kept.primitive->primitiveCount);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(eShadowMapTest, TheFrameCollectsTheCastingViewsAndTheReceiversBoxes) {
  Render::Shadow::SetType(2);
  eView tree, hut, glass, map;
  const std::vector<Box3> mapBoxes{Box3(Vec3(0, 0, 0), Vec3(10, 10, 1)), Box3(Vec3(10, 0, 0), Vec3(20, 10, 2))};
  int pyramidQueries = 0;
  // The doubles in this test capture its locals by reference, so they may be called only while the
  // test body runs. TearDown unbinds them.
  Render::Services::Views().getMapMeshView.Bind([&] { return &map; });
  Render::Services::Views().getMapMeshShadowBoxes.Bind([&] { return &mapBoxes; });
  // The returned bits decide a view's part: 0x100 lets it take part, and 0x200 keeps its box out
  // of the receivers. The glass has neither and still appears in the collected list.
  Render::Services::Views().getViewShadowBox.Bind([&](const eView& view, Box3& box) -> uint16_t {
    box = Box3(Vec3(1, 1, 1), Vec3(2, 2, 2));
    if (&view == &tree) return 0x104;
    if (&view == &hut) return 0x104 | 0x200;  // casts, receives nothing
    return 0x4;                               // takes no part
  });
  Render::Services::Entities().collectShadowViews.Bind(
      [&](int32_t x, int32_t y, int32_t level, const Render::Shadow::eCasterTest&, std::vector<eView*>& out) {
        ++pyramidQueries;
        // The search is expected to start at cell 0, 0 of level 0; the double then answers for the
        // whole pyramid at once.
        EXPECT_EQ(x + y + level, 0);
        out.push_back(&tree);
        out.push_back(&hut);
        out.push_back(&glass);
        return true;
      });
  eCamera& main = eCamera::Perspective();
  const float savedAngle = main.GetViewAngle();
  // The angle has to differ from 0, since a main camera at 0 collects nothing, as the end of this
  // test shows.
  main.SetViewAngle(0.6f);
  main.Update();

  std::vector<eView*> views;
  Render::Shadow::CollectBoxes(context_, views);
  // The pyramid's views come first in the order it gave them, and the map's own view is added
  // last.
  EXPECT_EQ(views, (std::vector<eView*>{&tree, &hut, &glass, &map}));
  EXPECT_TRUE(Render::Shadow::FoundObjects());
  ASSERT_EQ(Render::Shadow::GetReceiverBoxes().size(), 3u);  // the tree's and the map's two
  // Only the map's first box ends at height 1; the tree's box and the map's second one end at 2.
  // So this also proves that the tree's box comes before the map's.
  EXPECT_EQ(Render::Shadow::GetReceiverBoxes()[1].max.z, 1.0f);

  // The cross types collect the views but no receiver boxes.
  Render::Shadow::SetType(3);
  views.clear();
  Render::Shadow::CollectBoxes(context_, views);
  EXPECT_EQ(views.size(), 4u);
  EXPECT_TRUE(Render::Shadow::GetReceiverBoxes().empty());

  // A main camera with view angle 0 collects nothing.
  main.SetViewAngle(0.0f);
  main.Update();
  views.clear();
  Render::Shadow::CollectBoxes(context_, views);
  EXPECT_TRUE(views.empty());
  EXPECT_FALSE(Render::Shadow::FoundObjects());
  // Two queries for three collections: with angle 0 the pyramid is not even asked.
  EXPECT_EQ(pyramidQueries, 2);
  main.SetViewAngle(savedAngle);
  main.Update();
}

TEST_F(eShadowMapTest, TheCasterTargetClearsToNothingForTheGroundMapAndToFarForTheCrossTypes) {
  const tRef<RenderTests::eTestMaterial> material = RenderTests::MakeMaterial();
  Render::Services::Views().getMapMeshShadowBoxes.Bind([] {
    static const std::vector<Box3> boxes{Box3(Vec3(-10, -10, 0), Vec3(10, 10, 1))};
    return &boxes;
  });
  // The second value is the clear colour expected for the type: all zero for the ground map, and
  // full red, green and blue with zero alpha for the cross type.
  for (const auto& [type, colour] : {std::pair{2, 0x00000000u}, std::pair{3, 0x00FFFFFFu}}) {
    SCOPED_TRACE(type);
    Render::Shadow::Shutdown();
    Render::Shadow::SetType(type);
    (void)Render::Shadow::Init(true);
    std::vector<eView*> views;
    Render::Shadow::CollectBoxes(context_, views);
    std::unique_ptr<Render::ePrimitive> primitive = Caster(1, material.Get());
    Render::Shadow::AddCasterItem(context_, *primitive);
    ASSERT_TRUE(Casters().HasItems());
    // Dropping the calls made while setting up leaves only those of Draw to be counted.
    Log().Clear();
    Casters().Draw();
    const std::vector<D3D9::eCall> clears = Log().Find("Clear");
    ASSERT_EQ(clears.size(), 1u);
    // Arguments are counted from 0 in the order of the device's Clear: rectangle count,
    // rectangles, flags, colour, depth, stencil.
    EXPECT_EQ(clears[0].args[2], D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER);
    EXPECT_EQ(clears[0].args[3], colour);
    // One draw of the caster, through the recording mesh.
    EXPECT_EQ(RenderTests::Events(), (std::vector<std::string>{"Bind 1"}));
    // The event list is shared between rounds, so the next type would otherwise find this round's
    // entry too.
    RenderTests::Events().clear();
    context_.ClearLayers();
  }
  // Without the scene running the layer holds nothing to draw.
  Render::Services::Scene().getLoadState.Bind([] { return 0; });
  EXPECT_FALSE(Casters().HasItems());
}

TEST_F(eShadowMapTest, DepthRangesAndViewCornersGoThroughTheMatrix) {
  float zmin = 0.0f;
  float zmax = 0.0f;
  // With no boxes the limits come back inverted, the minimum far above the maximum, so a caller
  // can tell an empty range. The zeros passed in are overwritten.
  Render::Shadow::GetDepthRange({}, Mat44::Identity, zmin, zmax);
  EXPECT_EQ(zmin, 1e38f);
  EXPECT_EQ(zmax, -1e38f);
  Mat44 halve = Mat44::Identity;
  halve.m[15] = 2.0f;  // w = 2: every z halved
  // The boxes span z from -2 to 4 and from 6 to 7. Halved, that is -1 to 2 and 3 to 3.5, so the
  // joint range runs from -1 to 3.5.
  Render::Shadow::GetDepthRange({Box3(Vec3(0, 0, -2), Vec3(1, 1, 4)), Box3(Vec3(0, 0, 6), Vec3(1, 1, 7))}, halve, zmin,
                                zmax);
  EXPECT_FLOAT_EQ(zmin, -1.0f);
  EXPECT_FLOAT_EQ(zmax, 3.5f);

  std::array<Vec3, 8> corners;
  // The corners start at -1 or 1 in x and y, and at depth 0 or 1 as passed here. Dividing by w = 2
  // gives 0.5 in size for x and y, 0.5 for the far depth and 0 for the near one.
  Render::Shadow::GetFrustumCorners(corners, halve, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(corners[0].x, -0.5f);
  EXPECT_FLOAT_EQ(corners[3].y, 0.5f);
  EXPECT_FLOAT_EQ(corners[3].z, 0.5f);  // points 0 to 3 on the far plane
  EXPECT_FLOAT_EQ(corners[4].z, 0.0f);
}

// A spatial cell tree as the map mesh keeps one.
struct eShadowTestObject {
  int32_t kind;
  // A zero answer makes the search pass over the object even when its kind matches.
  int32_t answer;
  int32_t GetKind() const { return kind; }
  int32_t Check() const { return answer; }
};
// The search works on any cell type offering Objects and Children. The cell owns neither, so
// objects and child cells have to outlive it; the test declares them from the leaf up for that
// reason.
struct eShadowTestCell {
  std::vector<eShadowTestObject*> objects;
  std::vector<const eShadowTestCell*> children;
  const std::vector<eShadowTestObject*>& Objects() const { return objects; }
  const std::vector<const eShadowTestCell*>& Children() const { return children; }
};

TEST(eShadowServicesTest, TheObjectSearchGoesDepthFirstAndLeavesTheOutputWhenNothingMatches) {
  eShadowTestObject quiet{5, 0}, road{3, 1}, shadow{5, 1}, deeper{5, 1};
  eShadowTestCell leaf{{&deeper}, {}};
  eShadowTestCell child{{&road, &shadow}, {&leaf}};
  eShadowTestCell root{{&quiet}, {&child}};
  eShadowTestObject* found = nullptr;
  // The result reads the other way round from what one may expect: false means an object was found
  // and the search stopped, true means it ran through without a match.
  EXPECT_FALSE(Render::Shadow::FindObjectOfKind(root, found, 5));
  // The root's object has the right kind but answers 0. In the child, its own objects are tried
  // before its children, so this one wins over the deeper one.
  EXPECT_EQ(found, &shadow);
  found = nullptr;
  // Kind -1 accepts any kind, yet the answer still counts: the root's object is passed over and
  // the child's first one is taken.
  EXPECT_FALSE(Render::Shadow::FindObjectOfKind(root, found, -1));
  EXPECT_EQ(found, &road);
  eShadowTestObject keep{0, 0};
  found = &keep;
  EXPECT_TRUE(Render::Shadow::FindObjectOfKind(root, found, 7));
  EXPECT_EQ(found, &keep);
}

TEST_F(eShadowMapTest, TheHeightLimitOnlyGrowsToThePyramidsTop) {
  // The limit is kept between tests, so it is set back here before the check for 0 and again at
  // the end.
  Render::Shadow::ResetHeightLimit();
  Render::Shadow::RaiseHeightLimit();  // no pyramid: nothing changes
  EXPECT_EQ(Render::Shadow::GetHeightLimit(), 0.0f);
  // Captured by reference below, so changing it later moves the pyramid's top without binding
  // again.
  float top = 120.0f;
  Render::Services::Entities().getPyramidRootBox.Bind([&](Box3& box) {
    box = Box3(Vec3(0, 0, -5), Vec3(100, 100, top));
    return true;
  });
  Render::Shadow::RaiseHeightLimit();
  EXPECT_EQ(Render::Shadow::GetHeightLimit(), 120.0f);
  top = 80.0f;
  Render::Shadow::RaiseHeightLimit();
  // A top of 80 lies below the 120 already reached, so the limit stays.
  EXPECT_EQ(Render::Shadow::GetHeightLimit(), 120.0f);
  Render::Shadow::ResetHeightLimit();
}

TEST_F(eShadowMapTest, APrimitiveReceivesTheSunsShadowOnTheGroundOrFromTheCrossTypesOn) {
  const tRef<RenderTests::eTestMaterial> material = RenderTests::MakeMaterial();
  // For a primitive, 0x200 is the flag that makes it receive, whereas in a view's shadow bits
  // above 0x200 means it does not.
  struct eCase {
    int32_t type;
    int32_t layer;
    uint16_t flags;
    uint32_t colour;
    bool receives;
  };
  // Layer 1 receives with type 3 but not with type 2, while layers 3 and 7 do with type 2. The
  // last two rows bracket the alpha limit: 0x32 (50) is too faint, 0x33 (51) is enough.
  const eCase cases[] = {
      {2, 3, 0x200, 0xFFFFFFFF, true}, {2, 1, 0x200, 0xFFFFFFFF, false}, {3, 1, 0x200, 0xFFFFFFFF, true},
      {2, 3, 0, 0xFFFFFFFF, false},    {2, 3, 0x200, 0x32FFFFFF, false}, {2, 7, 0x200, 0x33FFFFFF, true},
  };
  for (const eCase& c : cases) {
    Render::Shadow::SetType(c.type);
    std::unique_ptr<Render::ePrimitive> primitive(RenderTests::MakePrimitive(c.layer, material.Get()));
    primitive->flags = c.flags;
    primitive->colour = c.colour;
    // Despite the function's name, the answer checked here is whether the primitive receives the
    // shadow; casting is decided in AddCasterItem.
    EXPECT_EQ(Render::Shadow::IsCasterPrimitive(*primitive), c.receives) << c.type << " " << c.layer;
  }
}

}  // namespace
