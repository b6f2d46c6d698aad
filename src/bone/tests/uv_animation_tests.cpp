/*
 * Plays "uv" blocks from text to mesh. A skeleton is read from a string and copied, the copy
 * starts its animation unasked, and each RunQuant moves the texture offsets that the tests then
 * read off the meshes. A rate of 0.02 is meant per 1/50 s, which is one 20 ms quant, so the
 * expected values are plain multiples of 0.02. Faulty blocks are told apart by the start of their
 * error message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bone/tests/animation_test_support.h"
#include "bone/uv_animation.h"
#include "testsupport/core/raised_errors.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace {

class UvAnimation : public BoneTests::eAnimationTest {
 protected:
  // A copy of a model whose "belt" bone holds the animation and a mesh, and
  // a mesh on the bone below it; copies start their UV animations.
  tRef<eSkeleton> Copy(const std::string& animation) {
    const tRef<eSkeleton> definition = ReadSkeleton(R"({Bone "belt" {Animation )" + animation + R"(} {Bone "wheel"}})");
    // The wheel gets a mesh as well, so that a test can see the offsets stop at the bone that
    // holds the animation.
    for (const char* name : {"belt", "wheel"}) {
      tRef<ePolyView> view(new ePolyView(), kAdoptRef);
      view->SetMesh(tRef<eMultiMesh>(new eMultiMesh(), kAdoptRef));
      definition->FindBone(eTag(name))->AttachView(view.Get(), 0, true);
    }
    const tRef<eResource> copy = definition->Instance(eResource::CopyFlag);
    // The cast holds because the copy of a skeleton is itself a skeleton.
    return tRef<eSkeleton>(static_cast<eSkeleton*>(copy.Get()));
  }
  static eMultiMesh& Mesh(eSkeleton& model, const char* bone) {
    // Takes the first view unchecked: the bone must exist and carry a poly view in front, as Copy
    // arranges.
    return *static_cast<ePolyView*>(model.FindBone(eTag(bone))->GetViews()[0].view.Get())->GetMesh();
  }
};

TEST_F(UvAnimation, AShiftScrollsAndJumpsBackWithoutPingPong) {
  const tRef<eSkeleton> model = Copy(R"({uv "belt" {shiftu 0 1 0.02}})");
  std::vector<float> values;
  // Fifty quants reach the limit and jump; the last two show the scroll going on from 0 to 0.04.
  for (int quant = 0; quant < 52; ++quant) {
    RunQuant();
    values.push_back(Mesh(*model, "belt").textureOffset[0]);
  }
  EXPECT_TRUE(Mesh(*model, "belt").meshFlags & eMultiMesh::FlagTextureOffset);
  EXPECT_NEAR(values[0], 0.02f, 1e-6f);
  EXPECT_NEAR(values[48], 0.98f, 1e-4f);
  // An exact comparison works because the jump assigns the lower limit instead of subtracting the
  // range.
  EXPECT_EQ(values[49], 0.0f);  // 1 reached: back to 0
  EXPECT_NEAR(values[50], 0.02f, 1e-6f);
  EXPECT_EQ(Mesh(*model, "belt").textureOffset[1], 0.0f);
  // The bone below keeps its texture where it is.
  EXPECT_FALSE(Mesh(*model, "wheel").meshFlags & eMultiMesh::FlagTextureOffset);
  // Commands change nothing.
  model->FindBone(eTag("belt"))->GetAnimationSystem().Stop(eTag("belt"));
  // The 52 quants left 0.04, so 0.06 after one more proves that Stop did not halt the scroll.
  RunQuant();
  EXPECT_NEAR(Mesh(*model, "belt").textureOffset[0], 0.06f, 1e-5f);
}

TEST_F(UvAnimation, PingPongRunsBackAndForthWithoutJumps) {
  const tRef<eSkeleton> model = Copy(R"({uv {name "belt"} {shiftv 0 1 0.02 pingpong}})");
  float previous = 0.0f;
  float highest = 0.0f;
  for (int quant = 0; quant < 120; ++quant) {
    RunQuant();
    const float v = Mesh(*model, "belt").textureOffset[1];
    // The bound lies just above one step of 0.02; a jump from 1 to 0 would break it at once.
    EXPECT_LE(std::fabs(v - previous), 0.0201f) << quant;
    highest = std::max(highest, v);
    previous = v;
  }
  EXPECT_NEAR(highest, 1.0f, 1e-4f);
  EXPECT_NEAR(previous, 0.4f, 1e-3f);  // 50 up, 50 down, 20 up
  EXPECT_EQ(Mesh(*model, "belt").textureOffset[0], 0.0f);
}

TEST_F(UvAnimation, BadUvBlocksAreRefused) {
  // The word "back" is not "pingpong", so Load returns it to the reader and the check for the
  // closing brace fails on it.
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Copy(R"({uv {shiftu 0 1 0.02 back}})"); }).substr(0, 26),
            "Block terminator expected!");
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Copy(R"({uv {shift 0 1 0.02}})"); }).substr(0, 16), "unexpected token");
  Bone::eUvAnimation animation;
  IoTests::eTextReader reader(R"({shiftu 0 1 1})");
  animation.Load(*reader);
  IoTests::eTextReader again(R"({shiftv 0 1 1})");
  // The second text sets the other coordinate and is still refused, since one shift present is
  // enough.
  EXPECT_EQ(CoreTests::FatalMessage([&] { animation.Load(*again); }), "Animation already loaded");
}

}  // namespace
