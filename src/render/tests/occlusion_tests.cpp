// Occlusion culling on the recording device, whose occlusion queries count
// the samples and answer after the latency its script gives: the question
// and its intervals, the layer that draws the queued tests, the reading of
// results, the records' references and the support switch.
#include <gtest/gtest.h>

#include <vector>

#include "core/console.h"
#include "io/repository.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/context.h"
#include "render/layer_registry.h"
#include "render/occlusion.h"
#include "render/scene_services.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"

namespace {

using Render::eOcclusionTest;

// Sets up occlusion with support on and makes the frame number a plain member, so a test decides
// when a frame passes or is skipped. Script().occlusionSamples is the count a query reports, and
// zero means hidden.
class eOcclusionTestFixture : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    Render::Caps().hardwareShadows = true;
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    Render::Services::Scene().getFrameNumber.Bind([this] { return frame_; });
    Render::Occlusion::Init();
    ASSERT_TRUE(Render::Occlusion::IsSupported());
    context_.Init(false);
    eCamera::Perspective().SetFieldOfView(1.0f);
    eCamera::Perspective().Update();
  }
  void TearDown() override {
    // The fixture's references go back while the occlusion module is still up, before Shutdown.
    for (eOcclusionTest* record : records_) record->Release();
    Render::Occlusion::Shutdown();
    Render::Services::Scene().getFrameNumber.Unbind();
    IO::Repository::Clear();
    Render::Caps() = savedCaps_;
    eCamera::Perspective().Assign(savedMain_);
    eRenderTest::TearDown();
  }

  // The fixture keeps the creating reference and releases it in TearDown, so a caller must not
  // release the record itself.
  eOcclusionTest* Record(const Box3* box) {
    records_.push_back(eOcclusionTest::Create(box, false));
    return records_.back();
  }
  // One scene frame: the results read, the question asked, the tests drawn.
  bool Frame(eOcclusionTest& record) {
    // The number advances first, so the question falls in a new frame; results are collected
    // before the question, so it sees them; a test it queues is drawn last. A test drawn in frame
    // 102 can therefore change the answer in 103 at the earliest.
    ++frame_;
    Render::Occlusion::CollectResults();
    const bool occluded = record.IsOccluded();
    DrawTests();
    return occluded;
  }
  void DrawTests() {
    Render::e_LAYER_OCCLUSIONTEST layer(Render::LAYER_OCCLUSION_TEST);
    layer.SetContext(&context_);
    layer.SetCamera(&eCamera::Perspective());
    if (layer.HasItems()) layer.Draw();
  }
  D3D9::eRecordingScript& Script() { return direct3d_->Script(); }

  int32_t frame_ = 100;
  const Render::eCaps savedCaps_ = Render::Caps();
  const eCamera savedMain_ = eCamera::Perspective();
  const CoreTests::eSavedVariable visibleFrames_{RenderTests::Variable("r_occlusionVisibleFrames")};
  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  IoTests::eWorkingFolder workingFolder_;
  const CoreTests::eSavedVariable culling_{RenderTests::Variable("r_occlusionCulling")};
  std::vector<eOcclusionTest*> records_;
  Render::eContext context_;
  const Box3 box_{Vec3(-10, -10, 0), Vec3(10, 10, 20)};
};

// The questions fall in frames 101, 102 and 103: the first draws nothing, the second draws one
// test, the third reads its zero samples and answers hidden. Adding 3, plus the step inside Frame,
// puts the fourth question in 107, so the run of frames is broken and the record starts over.
TEST_F(eOcclusionTestFixture, AnObjectAskedForTheFirstTimeOrAfterASkippedFrameIsVisibleAndUntested) {
  RenderTests::Variable("r_occlusionVisibleFrames").SetInt(0);
  Script().occlusionSamples = 0;  // every test finds the box hidden
  eOcclusionTest& record = *Record(&box_);
  EXPECT_FALSE(Frame(record));
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
  // Asked again the next frame: tested, still visible until the result.
  EXPECT_FALSE(Frame(record));
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 1u);
  EXPECT_TRUE(Frame(record));
  // A skipped frame makes it visible again, untested.
  frame_ += 3;
  Log().Clear();
  EXPECT_FALSE(Frame(record));
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
  EXPECT_EQ(record.flags & eOcclusionTest::Pending, 0u);
}

TEST_F(eOcclusionTestFixture, WithNoVisibleFramesAVisibleObjectIsTestedEveryFrameAndOtherwiseHeldForAWhile) {
  Script().occlusionSamples = 40;
  eOcclusionTest& record = *Record(&box_);
  RenderTests::Variable("r_occlusionVisibleFrames").SetInt(0);
  (void)Frame(record);
  // The first frame draws no test, so it is kept out of the count of five.
  Log().Clear();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Frame(record));
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 5u);

  // With 10 the next test waits 5 to 14 frames.
  RenderTests::Variable("r_occlusionVisibleFrames").SetInt(10);
  (void)Frame(record);
  Log().Clear();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Frame(record));
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
  // The four frames before lie below the shortest wait of 5, so none may draw. These 11 bring the
  // total to 15, past the longest wait of 14, so at least one must; two short waits may also fit,
  // hence no exact count.
  for (int i = 0; i < 11; ++i) EXPECT_FALSE(Frame(record));
  EXPECT_GE(Log().Count("DrawIndexedPrimitive"), 1u);
}

TEST_F(eOcclusionTestFixture, StoppingTheIssuingRepeatsTheLastStateAndSwitchingCullingOffShowsAll) {
  RenderTests::Variable("r_occlusionVisibleFrames").SetInt(0);
  Script().occlusionSamples = 0;
  eOcclusionTest& record = *Record(&box_);
  (void)Frame(record);
  (void)Frame(record);
  ASSERT_TRUE(Frame(record));
  const CoreTests::eSavedVariable stop{RenderTests::Variable("dbg_occlusionStopIssuing")};
  RenderTests::Variable("dbg_occlusionStopIssuing").SetBool(true);
  Log().Clear();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Frame(record));
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
  RenderTests::Variable("dbg_occlusionStopIssuing").SetBool(false);
  RenderTests::Variable("r_occlusionCulling").SetBool(false);
  // Asked again without a new frame: the switch alone turns the hidden answer into visible.
  EXPECT_FALSE(record.IsOccluded());
}

TEST_F(eOcclusionTestFixture, ABoxThatContainsTheCameraIsAlwaysVisible) {
  RenderTests::Variable("r_occlusionVisibleFrames").SetInt(0);
  Script().occlusionSamples = 0;
  const Vec3 eye = eCamera::Perspective().GetEye();
  const Box3 around(Vec3(eye.x - 5, eye.y - 5, eye.z - 5), Vec3(eye.x + 5, eye.y + 5, eye.z + 5));
  eOcclusionTest& record = *Record(&around);
  // Four frames are enough for an ordinary box to turn hidden at zero samples, which happens in
  // the third. Staying visible with no draw shows that this box is never tested.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Frame(record));
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
}

TEST_F(eOcclusionTestFixture, AHiddenObjectsResultIsAwaitedAndAVisibleOnesReadLater) {
  RenderTests::Variable("r_occlusionVisibleFrames").SetInt(0);
  Script().queryLatency = 3;
  Script().occlusionSamples = 0;
  eOcclusionTest& record = *Record(&box_);
  (void)Frame(record);
  (void)Frame(record);  // issued while visible: read without waiting
  EXPECT_FALSE(Frame(record));
  EXPECT_EQ(Render::Occlusion::GetIssuedCount(), 1u);
  // The flag is looked at before each frame, so the loop stops at the frame that read the hidden
  // result; the bound of five makes a result that never comes fail the assertion below instead of
  // looping forever.
  for (int i = 0; i < 5 && (record.flags & eOcclusionTest::Visible) != 0; ++i) (void)Frame(record);
  ASSERT_EQ(record.flags & eOcclusionTest::Visible, 0u);
  // That frame issued the next test while hidden: the next frame waits for
  // its answer.
  ASSERT_NE(record.flags & eOcclusionTest::WasHidden, 0u);
  Script().occlusionSamples = 9;
  ++frame_;
  // Called once, with no question and no draw: although the latency is 3, the issued test has to
  // be finished by this call, and its 9 samples make the object visible again.
  Render::Occlusion::CollectResults();
  EXPECT_EQ(Render::Occlusion::GetIssuedCount(), 0u);
  EXPECT_NE(record.flags & eOcclusionTest::Visible, 0u);
}

TEST_F(eOcclusionTestFixture, ARecordReleasedWhileItsTestIsQueuedIsFreedWhenTheTestIsDropped) {
  RenderTests::Variable("r_occlusionVisibleFrames").SetInt(0);
  const size_t before = Render::Occlusion::GetRecordCount();
  // Made directly rather than through Record, since the test releases it itself and TearDown must
  // not do so again.
  eOcclusionTest* record = eOcclusionTest::Create(&box_, false);
  ++frame_;
  (void)record->IsOccluded();
  // The second question in consecutive frames queues a test, and with no draw in between it stays
  // queued, holding a reference of its own.
  ++frame_;
  (void)record->IsOccluded();
  ASSERT_EQ(Render::Occlusion::GetQueuedCount(), 1u);
  EXPECT_EQ(record->GetReferences(), 2u);
  record->Release();
  EXPECT_EQ(Render::Occlusion::GetRecordCount(), before + 1);
  DrawTests();  // the test held the last reference: dropped, not drawn
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
  EXPECT_EQ(Render::Occlusion::GetRecordCount(), before);
  // The freed slot is the next one handed out.
  EXPECT_EQ(Render::AllocateOcclusionRecord(), static_cast<void*>(record));
  Render::FreeOcclusionRecord(record);
  Render::FreeOcclusionRecord(nullptr);
}

TEST_F(eOcclusionTestFixture, WithoutHardwareShadowsOcclusionIsUnsupportedAndTheContextHasNoTestLayer) {
  // SetUp started the module with support on. Init is what looks at the capability, so the module
  // is shut down before each change and started again after it.
  Render::Occlusion::Shutdown();
  Render::Caps().hardwareShadows = false;
  Render::Occlusion::Init();
  EXPECT_FALSE(Render::Occlusion::IsSupported());
  Render::eContext context;
  context.Init(true);
  for (const auto& layer : context.GetLayers()) EXPECT_NE(layer->GetId(), Render::LAYER_OCCLUSION_TEST);

  Render::Occlusion::Shutdown();
  Render::Caps().hardwareShadows = true;
  Render::Occlusion::Init();
  EXPECT_EQ(Render::Occlusion::GetPooledQueryCount(), 250u);
  // The same context is initialised a second time, and its layers now follow the new state of
  // support.
  context.Init(true);
  const Render::eLayer* layer = context.FindLayer(Render::LAYER_OCCLUSION_TEST);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetId(), Render::LAYER_OCCLUSION_TEST);
}

}  // namespace
