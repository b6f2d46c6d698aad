/*
 * Checks how a primitive runs its passes, replaces textures in the simple mode, is submitted to a
 * layer and counts its references. Material events and the device log together show what one
 * Execute did, so tests clear them just before the call they measure. Execute is given a context
 * that was never initialised, while the submission test calls Init first because it needs layers.
 * A primitive that stays with its test sits in a unique_ptr; a submitted one belongs to its layer
 * or goes back to the pool.
 */
#include <gtest/gtest.h>

#include "render/context.h"
#include "render/layer_registry.h"
#include "render/primitive.h"
#include "render/primitive_pool.h"
#include "render_fixture.h"

namespace PrimitiveTests {

namespace {

using namespace RenderTests;
using Render::ePrimitive;

class ePrimitiveTest : public eRenderTest {
 protected:
  Render::eContext context_;
};

TEST_F(ePrimitiveTest, EveryPassIsBegunAndEndedAndSkippingTheFirstPassDrawsOnlyTheOthers) {
  struct eCase {
    uint16_t passes;
    bool skipPass0;
    std::vector<std::string> events;
  };
  // A skipped pass 0 is still begun and ended and lacks only its Bind. The second case shows the
  // exception: a primitive with a single pass is drawn even with the switch on.
  const eCase cases[] = {
      {0, false, {}},
      {1, true, {"BeginPass 0", "Bind 1", "EndPass 0"}},
      {3,
       false,
       {"BeginPass 0", "Bind 1", "EndPass 0", "BeginPass 1", "Bind 1", "EndPass 1", "BeginPass 2", "Bind 1",
        "EndPass 2"}},
      {3,
       true,
       {"BeginPass 0", "EndPass 0", "BeginPass 1", "Bind 1", "EndPass 1", "BeginPass 2", "Bind 1", "EndPass 2"}},
  };
  const tRef<eTestMaterial> material = MakeMaterial();
  std::unique_ptr<ePrimitive> primitive(MakePrimitive(1, material.Get()));
  primitive->Execute(context_);  // the first draw registers r_skipPass0
  Core::eConsoleVariable* skipPass0 = Core::FindVariable("r_skipPass0");
  ASSERT_NE(skipPass0, nullptr);
  const CoreTests::eSavedVariable saved(*skipPass0);
  // The cases set the same format and shader again and again; with this off the repeated calls
  // still reach the log, so the counts of 1 hold for each case.
  Variable("r_stateOptimize").SetInt(0);
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.passes << " passes, skip " << c.skipPass0);
    skipPass0->SetBool(c.skipPass0);
    primitive->passes = c.passes;
    Events().clear();
    Log().Clear();
    primitive->Execute(context_);
    EXPECT_EQ(Events(), c.events);
    // The format and the shader are set even when nothing is drawn.
    EXPECT_EQ(Log().Count("SetFVF", {D3D9::FVF_XYZ}), 1u);
    EXPECT_EQ(Log().Count("SetVertexShader"), 1u);
  }
}

// A material whose passes bind one texture to stages 0 to 3.
class eTexturingMaterial : public eTestMaterial {
 public:
  // Keeps a plain pointer without a reference, so the texture has to outlive the draws made with
  // this material.
  explicit eTexturingMaterial(D3D9::eBaseTexture9* texture) : texture_(texture) {}
  void BeginPass(int, const Render::ePrimitive&) override {
    // Four stages are bound though the simple mode replaces three, so stage 3 shows that the rest
    // is left alone.
    for (uint32_t stage = 0; stage < 4; ++stage) Render::GetDevice()->SetTexture(stage, texture_);
  }

 private:
  D3D9::eBaseTexture9* texture_;
};

// With r_modeSimple every layer but the dialog layer (and the z-pass's
// layer -1) draws stages 0 to 2 with the dummy texture, here absent, so with
// none; a primitive of no passes touches no stage.
TEST_F(ePrimitiveTest, TheSimpleModeTakesTheTexturesOfTheFirstThreeStagesOutsideTheDialogLayer) {
  const CoreTests::eSavedVariable modeSimple(Variable("r_modeSimple"));
  Variable("r_stateOptimize").SetInt(0);
  tRef<D3D9::eTexture9> texture;
  ASSERT_TRUE(Render::GetDevice()->CreateTexture(8, 8, 1, 0, D3D9::FMT_A8R8G8B8, D3D9::POOL_MANAGED, texture, false));
  const tRef<eTexturingMaterial> material(new eTexturingMaterial(texture.Get()), kAdoptRef);
  struct eCase {
    bool modeSimple;
    int32_t layer;
    uint16_t passes;
    bool replaced;
  };
  // Layers 19 and 20 stand on either side of the border: 20 is the dialog layer and keeps its
  // textures. The case of two passes shows that the replacement is repeated, since the second
  // BeginPass binds the texture anew.
  const eCase cases[] = {
      {false, 1, 1, false}, {true, 1, 1, true},   {true, 1, 2, true},
      {true, 19, 1, true},  {true, 20, 1, false}, {true, -1, 1, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "simple " << c.modeSimple << ", layer " << c.layer << ", " << c.passes
                                    << " passes");
    Variable("r_modeSimple").SetBool(c.modeSimple);
    std::unique_ptr<ePrimitive> primitive(MakePrimitive(c.layer, material.Get()));
    primitive->passes = c.passes;
    primitive->Execute(context_);
    for (uint32_t stage = 0; stage < 4; ++stage) {
      // BeginPass has just bound the texture to these stages, so an empty one can only come from a
      // replacement made after it.
      EXPECT_EQ(Recording().BoundTexture(stage), c.replaced && stage < 3 ? nullptr : texture.Get()) << stage;
    }
  }
  Variable("r_modeSimple").SetBool(true);
  Log().Clear();
  std::unique_ptr<ePrimitive> none(MakePrimitive(1, material.Get()));
  none->passes = 0;
  none->Execute(context_);
  EXPECT_EQ(Log().Count("SetTexture"), 0u);
  // The last case, on layer -1, left the texture bound, and it must still be there although the
  // simple mode is on.
  EXPECT_EQ(Recording().BoundTexture(0), texture.Get());
  // The stages are emptied while the test still holds the texture, so no binding outlasts it.
  for (uint32_t stage = 0; stage < 4; ++stage) Render::GetDevice()->SetTexture(stage, nullptr);
}

TEST_F(ePrimitiveTest, SubmittingHandsThePrimitiveToItsLayerOrDropsItBackIntoThePool) {
  const CoreTests::eSavedVariable noAlphaTest(Variable("r_noAlphaTest"));
  context_.Init(false);
  const tRef<eTestMaterial> material = MakeMaterial();

  Variable("r_noAlphaTest").SetInt(1);
  ePrimitive* alphaTested = MakePrimitive(Render::LAYER_ENTITY_ALPHATEST, material.Get());
  alphaTested->Submit(context_);
  // Submit rewrites the layer number before queueing. Reading the primitive afterwards is allowed
  // here because the opaque layer now owns it.
  EXPECT_EQ(alphaTested->layer, Render::LAYER_ENTITY_OPAQUE);
  ASSERT_EQ(context_.FindLayer(Render::LAYER_ENTITY_OPAQUE)->GetOperations().size(), 1u);
  EXPECT_EQ(context_.FindLayer(Render::LAYER_ENTITY_OPAQUE)->GetOperations()[0].get(), alphaTested);
  EXPECT_FALSE(context_.FindLayer(Render::LAYER_ENTITY_ALPHATEST)->HasItems());

  // A shadow draw in a context without shadow layers is dropped: its slot is
  // free again and its material reference given back.
  const uint16_t references = material->RefCount();
  ePrimitive* shadow = MakePrimitive(Render::LAYER_SHADOWCASTER, material.Get());
  // Taken after the primitive got its slot, so the drop shows as exactly one more free slot. The
  // pointer must not be used after Submit.
  const size_t freeBefore = Render::PrimitivePool().GetFreeCount();
  shadow->Submit(context_);
  EXPECT_EQ(Render::PrimitivePool().GetFreeCount(), freeBefore + 1);
  EXPECT_EQ(material->RefCount(), references);
}

TEST_F(ePrimitiveTest, MaterialsAndMeshesAreHeldByCountedReferences) {
  const tRef<eTestMaterial> first = MakeMaterial();
  const tRef<eTestMaterial> second = MakeMaterial();
  std::unique_ptr<ePrimitive> primitive(MakePrimitive(1, first.Get()));
  EXPECT_EQ(first->RefCount(), 2);
  primitive->SetMaterial(first.Get());
  // Setting the material it already holds leaves the count at 2: the test's reference and the
  // primitive's.
  EXPECT_EQ(first->RefCount(), 2);
  {
    // A copy (the silhouette layer's duplicates) holds references of its own.
    const std::unique_ptr<ePrimitive> copy(new ePrimitive(*primitive));
    // The third reference ends with this block, so the count of 1 below is the test's own once the
    // primitive has moved on to the second material.
    EXPECT_EQ(first->RefCount(), 3);
    EXPECT_EQ(copy->mesh, primitive->mesh);
  }
  primitive->SetMaterial(second.Get());
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(second->RefCount(), 2);
  primitive->SetMaterial(nullptr);
  EXPECT_EQ(second->RefCount(), 1);
}

}  // namespace

}  // namespace PrimitiveTests
