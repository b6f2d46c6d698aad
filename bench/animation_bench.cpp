// One quant of 1,000 animated models: every player ticks its looping
// sequence (60 key frames of a 40-bone rig, played at 0.75 of its speed, so
// most quanta fall between two keys) and then every bone's world matrix is
// read, as drawing does. Beside it, the same poses computed by a flat-array
// reference: the keys sampled into local matrices and multiplied down the
// rig in one pass over plain arrays, with no bone tree, player or cache.
//
// Each model starts at another frame. Before timing, both run 130 quanta and
// every world matrix of every model is compared (the largest difference is
// reported, and must stay below 1e-5); each benchmark
// reports the bones it posed per quant.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bone/animation_system.h"
#include "bone/binary_animation.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "math/mat34.h"
#include "math/quaternion.h"
#include "testsupport/io/memory_storage.h"

namespace {

constexpr int kModels = 1000;
constexpr int kBones = 40;
constexpr int kFrames = 60;
constexpr float kSpeedScale = 0.75f;  // the sequence's "speed"
constexpr int32_t kQuant = 20;

// Bone i hangs under bone (i - 1) / 3; bone 0 under the skeleton.
int ParentOf(int bone) { return bone == 0 ? -1 : (bone - 1) / 3; }

// The ".anm" bytes: a key for every bone in every frame.
std::string MakeFile(std::vector<eBinaryAnimation::eKey>& keys) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::string bytes;
  auto le = [&bytes](uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  auto f32 = [&le](float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    le(bits, 4);
  };
  bytes += "EANM";
  le(0x30000, 4);
  bytes += "FRMS";
  le(kFrames, 4);
  bytes += "BMAP";
  le(kBones, 4);
  for (int bone = 0; bone < kBones; ++bone) {
    const std::string name = "b" + std::to_string(bone);
    le(static_cast<uint32_t>(name.size()), 4);
    bytes += name;
  }
  for (int frame = 0; frame < kFrames; ++frame) {
    bytes += "FRM2";
    le(static_cast<uint32_t>(frame), 2);
    le(kBones, 1);
    for (int bone = 0; bone < kBones; ++bone) {
      Vec3 axis(unit(random), unit(random), unit(random));
      axis.ScaleToLength(1.0f);
      Quat q = Quat::FromAxisAngle(0.6f * unit(random), axis, false);
      if (q.w < 0.0f) q = Quat(-q.w, -q.x, -q.y, -q.z);
      const Vec3 position(2.0f + unit(random), unit(random), unit(random));
      le(static_cast<uint32_t>(bone), 1);
      le(0x3, 2);
      f32(position.x);
      f32(position.y);
      f32(position.z);
      f32(q.x);
      f32(q.y);
      f32(q.z);
      // The key as the loader makes it: w from the three components.
      const float w = std::sqrt(std::fabs(1.0f - q.x * q.x - q.y * q.y - q.z * q.z));
      keys.push_back({Quat(w, q.x, q.y, q.z), position});
    }
  }
  return bytes;
}

std::string RigText(int bone) {
  std::string text = "{Bone \"b" + std::to_string(bone) + "\"";
  for (int child = 3 * bone + 1; child <= 3 * bone + 3 && child < kBones; ++child) text += " " + RigText(child);
  return text + "}";
}

Mat34 ModelPlace(int model) {
  Mat34 place = Mat34::Identity;
  place.T = Vec3(static_cast<float>(model % 40) * 10.0f, static_cast<float>(model / 40) * 10.0f, 0.0f);
  return place;
}

// The players and their bone trees.
struct eTreeWorld {
  tRef<eSkeleton> definition;
  std::vector<tRef<eSkeleton>> models;
  std::vector<std::vector<eBone*>> bones;  // by model, in bone order

  void Build() {
    IoTests::PutMemoryFile("resource/anim/rig.anm", file);
    std::string text = RigText(0) + " {Animation {sequence \"run\" {file \"/anim/rig.anm\"} {speed 0.75}}}";
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    definition = tRef<eSkeleton>(new eSkeleton(), kAdoptRef);
    definition->Load(reader);
    reader.Close();
    for (int model = 0; model < kModels; ++model) {
      const tRef<eResource> copy = definition->Instance(eResource::CopyFlag);
      tRef<eSkeleton> skeleton(static_cast<eSkeleton*>(copy.Get()));
      skeleton->SetLocalMatrix(ModelPlace(model));
      Bone::eAnimator* animator =
          skeleton->GetAnimationSystem().Animate(eTag("run"), Bone::ANM_START | Bone::ANM_LOOP, 1.0f, 0);
      animator->Control(Bone::ANM_SET_POSITION, static_cast<float>(model % kFrames));
      std::vector<eBone*> list;
      for (int bone = 0; bone < kBones; ++bone) list.push_back(skeleton->FindBone(eTag("b" + std::to_string(bone))));
      bones.push_back(std::move(list));
      models.push_back(std::move(skeleton));
    }
  }

  // The scene's quant step, then every world matrix read.
  float Quant() {
    eQuantable<Bone::eAnimationSystem>::Flush();
    eQuantable<Bone::eAnimationSystem>::Run();
    eQuantable<Bone::eAnimationSystem>::Flush();
    float sum = 0.0f;
    for (const std::vector<eBone*>& list : bones) {
      for (eBone* bone : list) sum += bone->GetWorldMatrix().T.x;
    }
    return sum;
  }

  std::string file;
};

// The flat-array reference: positions, keys and world matrices in arrays.
struct eFlatWorld {
  std::vector<eBinaryAnimation::eKey> keys;  // frame by frame, kBones each
  std::vector<float> positions;              // frames, by model
  std::vector<Mat34> worlds;                 // kBones by model
  float step = 0.0f;                         // frames per quant

  void Build() {
    positions.resize(kModels);
    worlds.resize(static_cast<size_t>(kModels) * kBones);
    // As the sequence keeps it: frames per millisecond, times the quant.
    step = static_cast<float>(kQuant) * (kSpeedScale * 50.0f / 1000.0f) * 1.0f;
    // The start: frame 0 shown, then moved to the model's frame.
    for (int model = 0; model < kModels; ++model)
      positions[static_cast<size_t>(model)] = static_cast<float>(model % kFrames);
  }

  // Poses the frame position: the keys around it blended, down the rig.
  void Pose(int model, float position) {
    const int key = std::min(static_cast<int>(position), kFrames - 1);
    const int next = std::min(key + 1, kFrames - 1);
    const float t = key == next ? 0.0f : position - static_cast<float>(key);
    Mat34* world = &worlds[static_cast<size_t>(model) * kBones];
    const Mat34 place = ModelPlace(model);
    for (int bone = 0; bone < kBones; ++bone) {
      const eBinaryAnimation::eKey& a = keys[static_cast<size_t>(key * kBones + bone)];
      const eBinaryAnimation::eKey& b = keys[static_cast<size_t>(next * kBones + bone)];
      Mat34 local;
      Quat::Interpolate(a.rotation, b.rotation, t).ToMatrix(local);
      local.T = Vec3(a.position.x + t * (b.position.x - a.position.x), a.position.y + t * (b.position.y - a.position.y),
                     a.position.z + t * (b.position.z - a.position.z));
      const int parent = ParentOf(bone);
      MultiplyMat34(world[bone], local, parent < 0 ? place : world[parent]);
    }
  }

  float Quant() {
    float sum = 0.0f;
    for (int model = 0; model < kModels; ++model) {
      float& position = positions[static_cast<size_t>(model)];
      // Past the last frame: the loop starts again at frame 0.
      if (position > static_cast<float>(kFrames - 1)) position = 0.0f;
      Pose(model, position);
      position += step;
      for (int bone = 0; bone < kBones; ++bone) sum += worlds[static_cast<size_t>(model) * kBones + bone].T.x;
    }
    return sum;
  }
};

struct eWorlds {
  eTreeWorld tree;
  eFlatWorld flat;
  float largestDifference = 0.0f;
};

eWorlds& Worlds() {
  static eWorlds* worlds = [] {
    auto* made = new eWorlds;
    Core::GetQuantControl().SetQuantStep(kQuant);
    made->tree.file = MakeFile(made->flat.keys);
    made->tree.Build();
    made->flat.Build();
    // Both run on, and every world matrix agrees.
    for (int quant = 0; quant < 130; ++quant) {
      made->tree.Quant();
      made->flat.Quant();
    }
    for (int model = 0; model < kModels; ++model) {
      for (int bone = 0; bone < kBones; ++bone) {
        const float* a =
            &made->tree.bones[static_cast<size_t>(model)][static_cast<size_t>(bone)]->GetWorldMatrix().R0.x;
        const float* b = &made->flat.worlds[static_cast<size_t>(model) * kBones + bone].R0.x;
        for (int i = 0; i < 12; ++i)
          made->largestDifference = std::max(made->largestDifference, std::fabs(a[i] - b[i]));
      }
    }
    if (!(made->largestDifference < 1e-5f)) {
      std::fprintf(stderr, "the poses differ by %g\n", static_cast<double>(made->largestDifference));
      std::abort();
    }
    return made;
  }();
  return *worlds;
}

void BM_PlayersAndWorldMatrices(benchmark::State& state) {
  eWorlds& worlds = Worlds();
  for (auto _ : state) benchmark::DoNotOptimize(worlds.tree.Quant());
  state.counters["bones"] = kModels * kBones;
  state.counters["largest_difference"] = worlds.largestDifference;
}
BENCHMARK(BM_PlayersAndWorldMatrices)->Unit(benchmark::kMicrosecond);

void BM_FlatArrayReference(benchmark::State& state) {
  eWorlds& worlds = Worlds();
  for (auto _ : state) benchmark::DoNotOptimize(worlds.flat.Quant());
  state.counters["bones"] = kModels * kBones;
}
BENCHMARK(BM_FlatArrayReference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
