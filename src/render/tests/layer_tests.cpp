/*
 * Checks how render layers order and draw the operations submitted to them, and how layers are
 * made, shown and hidden. Tests submit primitives with chosen material keys and depths to a
 * context, then make a layer sort or draw and read back the order, the recorded events or the
 * device state. The tag passed to MakePrimitive ends up as the primitive count, which is how a
 * primitive is recognised afterwards. The console command test works without a context, on the
 * shown state that Render::IsLayerShown reports.
 */
#include <gtest/gtest.h>

#include "io/active_template.h"
#include "render/clear_rect.h"
#include "render/context.h"
#include "render/fixed_layers.h"
#include "render/layer.h"
#include "render/layer_registry.h"
#include "render_fixture.h"
#include "testsupport/core/log_capture.h"

namespace LayerTests {

namespace {

using namespace RenderTests;
using Render::ePrimitive;

// Owns a context whose life lies inside that of the base fixture: it is initialised after the base
// SetUp and destroyed before the base TearDown.
class eLayerTest : public eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    context_.Init(false);
  }
  void TearDown() override {
    context_.Destroy();
    eRenderTest::TearDown();
  }

  // Dereferences the lookup without a check, so the id must be that of a layer the context has.
  Render::eLayer& Layer(int32_t id) { return *context_.FindLayer(id); }
  // The primitive counts (tags) in the layer's order.
  std::vector<int32_t> Tags(int32_t id) {
    // The cast holds for layers filled with primitives alone; a test that submits another kind of
    // operation has to compare GetKind instead.
    std::vector<int32_t> tags;
    for (const auto& operation : Layer(id).GetOperations()) {
      tags.push_back(static_cast<const ePrimitive&>(*operation).primitiveCount);
    }
    return tags;
  }

  Render::eContext context_;
};

TEST_F(eLayerTest, AMaterialIsBegunOnlyWhenTheShaderKeyOrTheLowFlagBitsChange) {
  const tRef<eTestMaterial> first = MakeMaterial();
  const tRef<eTestMaterial> alike = MakeMaterial();  // same flags
  MakePrimitive(Render::LAYER_GROUND, first.Get(), 5, 1)->Submit(context_);
  MakePrimitive(Render::LAYER_GROUND, alike.Get(), 5, 2)->Submit(context_);
  MakePrimitive(Render::LAYER_GROUND, first.Get(), 7, 3)->Submit(context_);
  Layer(Render::LAYER_GROUND).Draw();
  // The first two primitives use different materials but share key 5 and flags, so one Begin and
  // End enclose both, with a pass for each. Key 7 closes that effect and begins again, although
  // the material is the first one.
  EXPECT_EQ(Events(), (std::vector<std::string>{"Begin 0x0005", "BeginPass 0", "Bind 1", "EndPass 0", "BeginPass 0",
                                                "Bind 2", "EndPass 0", "End 0x0005", "Begin 0x0007", "BeginPass 0",
                                                "Bind 3", "EndPass 0", "End 0x0007"}));
}

TEST_F(eLayerTest, CullingFollowsThePrimitiveAndCounterClockwiseWinsOverClockwise) {
  Variable("r_stateOptimize").SetInt(0);
  const tRef<eTestMaterial> material = MakeMaterial();
  const std::pair<uint16_t, uint32_t> cases[] = {
      {0, D3D9::CULL_NONE},
      {ePrimitive::CullCW, D3D9::CULL_CW},
      {ePrimitive::CullCCW, D3D9::CULL_CCW},
      {ePrimitive::CullCW | ePrimitive::CullCCW, D3D9::CULL_CCW},
  };
  for (const auto& [flags, cull] : cases) {
    // Held by a unique_ptr because it goes straight to PrepareOperation. Primitives given to
    // Submit are not deleted by the tests.
    std::unique_ptr<ePrimitive> primitive(MakePrimitive(Render::LAYER_GROUND, material.Get()));
    primitive->flags = flags;
    Layer(Render::LAYER_GROUND).PrepareOperation(*primitive);
    EXPECT_EQ(State(D3D9::RS_CULLMODE), cull) << flags;
  }
}

TEST_F(eLayerTest, SortingGroupsByMaterialKeyThenTextureThenNearFirst) {
  // Saves the setting, since the test switches it both ways.
  const CoreTests::eSavedVariable sortEntity(Variable("r_sortEntity"));
  const tRef<eTestMaterial> material = MakeMaterial();
  auto submit = [&](uint16_t key, uint16_t depth, int32_t tag) {
    ePrimitive* primitive = MakePrimitive(Render::LAYER_ENTITY_OPAQUE, material.Get(), key, tag);
    primitive->depthKey = depth;
    primitive->Submit(context_);
  };
  submit(0x0200, 10, 1);
  submit(0x0100, 900, 2);
  submit(0x0200, 5, 3);
  submit(0x0100, 20, 4);
  auto& opaque = static_cast<Render::eLayer3d&>(Layer(Render::LAYER_ENTITY_OPAQUE));
  // The unsorted case has to come first, while the layer still holds the submission order; the
  // second Sort changes it for good.
  Variable("r_sortEntity").SetBool(false);
  opaque.Sort(true);
  EXPECT_EQ(Tags(Render::LAYER_ENTITY_OPAQUE), (std::vector<int32_t>{1, 2, 3, 4}));
  Variable("r_sortEntity").SetBool(true);
  opaque.Sort(true);
  // Key 0x0100 comes first with depths 20 and 900, tags 4 and 2; then key 0x0200 with depths 5 and
  // 10, tags 3 and 1.
  EXPECT_EQ(Tags(Render::LAYER_ENTITY_OPAQUE), (std::vector<int32_t>{4, 2, 3, 1}));
}

TEST_F(eLayerTest, AlphaDrawsGoFarFirstAndEqualDepthsKeepTheirSubmissionOrder) {
  const tRef<eTestMaterial> material = MakeMaterial();
  const uint16_t depths[] = {100, 500, 100, 500, 100};
  for (int32_t i = 0; i < 5; ++i) {
    ePrimitive* primitive = MakePrimitive(Render::LAYER_ALPHA, material.Get(), 0x0100, i + 1);
    primitive->depthKey = depths[i];
    primitive->Submit(context_);
  }
  // SetTransforms is what sorts this layer. Depth 500 puts tags 2 and 4 in front, then 1, 3 and 5
  // follow at depth 100; an unstable sort could mix up the tags within a depth, and blended draws
  // would change their result.
  Layer(Render::LAYER_ALPHA).SetTransforms();
  EXPECT_EQ(Tags(Render::LAYER_ALPHA), (std::vector<int32_t>{2, 4, 1, 3, 5}));
}

// Only primitives belong in the layers that sort; a cleared rectangle sent
// there anyway sorts as a draw without key instead of being read as one.
TEST_F(eLayerTest, AnOperationThatIsNoPrimitiveSortsWithoutAKey) {
  const tRef<eTestMaterial> material = MakeMaterial();
  for (const int32_t id : {Render::LAYER_ENTITY_OPAQUE, Render::LAYER_ALPHA, Render::LAYER_ALPHAZWRITE}) {
    MakePrimitive(id, material.Get(), 0x0100, 1)->Submit(context_);
    // Submitted between two primitives, so its place after sorting comes from the sort and not
    // from the submission order.
    auto* clear = new Render::eClearRect();
    clear->layer = id;
    clear->Submit(context_);
    MakePrimitive(id, material.Get(), 0x0100, 2)->Submit(context_);
  }
  static_cast<Render::eLayer3d&>(Layer(Render::LAYER_ENTITY_OPAQUE)).Sort(true);
  // Keys ascend here, so the operation without one comes before 0x0100. The alpha layer below puts
  // it last instead.
  EXPECT_EQ(Layer(Render::LAYER_ENTITY_OPAQUE).GetOperations()[0]->GetKind(), Render::eOperation::KindClearRect);
  Layer(Render::LAYER_ALPHA).SetTransforms();
  EXPECT_EQ(Layer(Render::LAYER_ALPHA).GetOperations()[2]->GetKind(), Render::eOperation::KindClearRect);
  Layer(Render::LAYER_ALPHAZWRITE).SetTransforms();
  // Checks that sorting loses no operation; the order is left open for this layer.
  EXPECT_EQ(Layer(Render::LAYER_ALPHAZWRITE).GetOperations().size(), 3u);
}

TEST_F(eLayerTest, UnknownLayersAreNotMadeAndSayWhy) {
  CoreTests::eWarnings warnings;
  EXPECT_EQ(Render::CreateLayer(21), nullptr);
  EXPECT_EQ(warnings.Count("no render layer has the id 21"), 1u);
  // Stops the test on null, because the next line dereferences such a result.
  ASSERT_NE(Render::CreateLayer(Render::LAYER_DIALOG), nullptr);
  EXPECT_EQ(Render::CreateLayer(Render::LAYER_DIALOG)->GetId(), Render::LAYER_DIALOG);
}

TEST(RenderLayerCommand, ShowsHidesAndReportsLayersByName) {
  const Core::eCommand* command = Core::FindCommand("r_layer");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->help, "r_layer [show|hide] \"layer_name\"");
  CoreTests::eConsoleLines console({"con_debugs", "con_errors"});
  ActiveTemplate::eContext context;
  auto run = [&context](const std::string& line) {
    // Cleared before each line so that the returned error belongs to that line and not to an
    // earlier one.
    context.error.clear();
    ActiveTemplate::Execute(context, line);
    return context.error;
  };

  // Without a mode the command reports the layer's state, 1 here and 0 after the hide; the lines
  // are checked at the end. Layer names match in any case.
  EXPECT_EQ(run("r_layer \"dialog\""), "");
  EXPECT_EQ(run("r_layer hide \"DIALOG\""), "");
  EXPECT_FALSE(Render::IsLayerShown(Render::LAYER_DIALOG));
  EXPECT_EQ(run("r_layer \"dialog\""), "");
  // The mode, unlike the name, must be in lower case; the refused line leaves the layer shown.
  EXPECT_EQ(run("r_layer Hide \"info\""), "invalid layer mode");
  EXPECT_TRUE(Render::IsLayerShown(Render::LAYER_INFO));
  // An unknown layer gives no script error; it is reported on the console.
  EXPECT_EQ(run("r_layer show \"nowhere\""), "");
  // The extra word makes the whole line fail, so the dialog layer must still be hidden.
  EXPECT_EQ(run("r_layer show \"dialog\" now"), "syntax error");
  EXPECT_FALSE(Render::IsLayerShown(Render::LAYER_DIALOG));
  // Besides testing show, this brings the dialog layer back to shown, as the state outlives the
  // command.
  EXPECT_EQ(run("r_layer show \"Dialog\""), "");
  EXPECT_TRUE(Render::IsLayerShown(Render::LAYER_DIALOG));

  std::vector<std::string> lines;
  for (const std::string& line : console.Lines()) {
    // Drops lines that mention the command itself, so that the first two left are the state
    // reports.
    if (line.find("r_layer") == std::string::npos) lines.push_back(line);
  }
  ASSERT_EQ(console.Count("layer not found"), 1u);
  // Guards the indexing below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[0].find('1'), std::string::npos);
  EXPECT_NE(lines[1].find('0'), std::string::npos);
}

}  // namespace

}  // namespace LayerTests
