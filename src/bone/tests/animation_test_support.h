// What the animation tests share: ".anm" files in memory below "/anim/", a
// skeleton read from model text with an owner that records its events, the
// scene's quant step run by hand, a 20 ms quant, and the mesh update queue
// emptied afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "bone/animation_system.h"
#include "bone/mesh_updates.h"
#include "bone/skeleton.h"
#include "bone/tests/anm_writer.h"
#include "bone/tests/bone_test_support.h"
#include "core/quant_control.h"
#include "io/repository.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace BoneTests {

// Over any fixture (a recording render device for the tests that touch
// meshes).
template <class Base>
class tAnimationTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    IO::Repository::Clear();
    Core::GetQuantControl().SetQuantStep(kQuant);
  }
  void TearDown() override {
    Bone::ClearMeshUpdates();
    IO::Repository::Clear();
    Base::TearDown();
  }

  // The file "/anim/<name>.anm".
  static void PutAnimation(const std::string& name, const std::string& bytes) {
    IoTests::PutMemoryFile("resource/anim/" + name + ".anm", bytes);
  }

  // A skeleton read from the body of a model block, owned by owner_.
  tRef<eSkeleton> ReadSkeleton(const std::string& body) {
    IoTests::eTextReader reader(body);
    tRef<eSkeleton> skeleton(new eSkeleton(), kAdoptRef);
    skeleton->SetOwner(&owner_);
    skeleton->Load(*reader);
    reader->Close();
    return skeleton;
  }

  // The scene's quant step.
  static void RunQuant() {
    eQuantable<Bone::eAnimationSystem>::Flush();
    eQuantable<Bone::eAnimationSystem>::Run();
    eQuantable<Bone::eAnimationSystem>::Flush();
  }

  static constexpr int32_t kQuant = 20;

  const CoreTests::eQuantControlState quantState_;
  eOwner owner_;
};

using eAnimationTest = tAnimationTest<testing::Test>;

// A file of `frames` frames moving one bone named `bone` along x by one
// unit a frame, with a key at every frame.
inline std::string SlidingBone(int32_t frames, const std::string& bone = "arm") {
  eAnmWriter file;
  file.Header(frames, {bone});
  for (int32_t frame = 0; frame < frames; ++frame) {
    file.Compact(static_cast<uint32_t>(frame), 1).Record(0, 0x1).Position(Vec3(static_cast<float>(frame), 0, 0));
  }
  return file.Bytes();
}

}  // namespace BoneTests
