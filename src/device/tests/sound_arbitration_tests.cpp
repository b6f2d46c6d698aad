/*
 * Checks which sounds the manager lets play when more are asked for than may sound at once. The
 * fixture puts a sound set and short clips into the in-memory repository and starts the manager on
 * the deterministic back end. Tests then ask for sounds through the front end, send the quant
 * event that runs the arbitration, and look up the handles to see whether a voice plays, waits or
 * is gone. Rendering frames moves playback on, so quants and renders must come in the order a case
 * needs. The ranking tests compare hand-made candidates directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "device/sound/sound_front_end.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "io/repository.h"
#include "platform/sound/sound_library.h"
#include "startup/services.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"

namespace {

namespace Snd = Device::Sound;

// The driver opens at 44,100 Hz: frames of output per millisecond.
constexpr uint32_t kFramesPerMs = 44;

// The manager on the deterministic back end with a pool of 16 sample
// handles, the effects group limited to a quarter of it.
class SoundArbitration : public ::testing::Test {
 protected:
  // The files and the options binding are in place before Init, so the manager starts with its
  // quotas and loudness available.
  void SetUp() override {
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/sound/sound.set", R"({sound {percent "effects" 25} {loudness "default" 2 30}})");
    IoTests::PutMemoryFile("resource/sound/fx/folder.set", "{sound {Tag effects}}");
    for (const char* name : {"shot/a", "fx/a", "fx/b", "fx/c", "fx/d", "fx/e", "fx/f", "amb/a", "amb/b", "amb/c"}) {
      // 22,050 frames at 22,050 Hz make each clip one second long, longer than the longest gap of
      // 300 ms used between copies.
      IoTests::PutMemoryFile(std::string("resource/sound/") + name + ".wav", DeviceTests::MakeSineWav(22050, 22050));
    }
    Platform::Sound::UseDeterministicOutput();
    // The lambda holds a bare pointer to this fixture, so TearDown has to unbind it before the
    // fixture is destroyed.
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    Snd::Manager().Init();
  }
  // The manager goes down first, while the options it was started with are still bound.
  void TearDown() override {
    Snd::Manager().Shutdown();
    Startup::Menus().currentOptions.Unbind();
    IO::Repository::Clear();
  }

  static void Send(int id, intptr_t data = 0) {
    eEvent event{.id = id, .data = data};
    eEvent::Send(event);
  }
  static void Quant() { Send(Snd::eManager::kEventQuant); }
  // A handle whose voice is gone counts as silent, just like one that waits; tests that need to
  // tell the two apart call FindVoice themselves.
  static bool Sounding(int32_t handle) {
    const Snd::eVoice* voice = Snd::Manager().FindVoice(handle);
    return voice && voice->IsPlaying();
  }
  static int CountSounding(const std::vector<int32_t>& handles) {
    int count = 0;
    for (int32_t handle : handles) count += Sounding(handle);
    return count;
  }

  DeviceTests::eSoundOptions options_;
  // Built with the fixture, before SetUp writes 0, so the guard sees the value the variable had
  // earlier.
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
};

// The limit on copies lies between the 50 ms and 150 ms cases. With no gap all three copies tie
// and one sounds; after 150 ms the first goes on and one of the two new ones joins it, since those
// two have no gap between them.
TEST_F(SoundArbitration, OneSoundSoundsAtMostTwiceAndOnlyWithItsCopiesApart) {
  struct eCase {
    uint32_t gapMs;  // how long the first copy played before two more were asked for
    int sounding;
  };
  for (const eCase& c : {eCase{0, 1}, eCase{50, 1}, eCase{150, 2}, eCase{300, 2}}) {
    const int32_t first = Snd::Play("shot/a", Vec3());
    if (c.gapMs > 0) {
      // The first copy must win a pass and start before the render, or it would make no progress
      // and tie with the later ones.
      Quant();
      (void)Platform::Sound::DeterministicRender(c.gapMs * kFramesPerMs);
    }
    const int32_t second = Snd::Play("shot/a", Vec3());
    const int32_t third = Snd::Play("shot/a", Vec3());
    Quant();
    // Copies asked for in the same quant tie; which of them sounds is the
    // sort's choice.
    const std::vector<int32_t> copies = {first, second, third};
    EXPECT_EQ(CountSounding(copies), c.sounding) << c.gapMs;
    if (c.gapMs > 0) {
      EXPECT_TRUE(Sounding(first)) << "the copy that plays goes on";
    }
    // Losing copies keep their voices through the pass they lose, so it takes a second pass to see
    // them dropped.
    Quant();
    int kept = 0;
    for (int32_t handle : copies) kept += Snd::Manager().FindVoice(handle) != nullptr;
    EXPECT_EQ(kept, c.sounding) << "one-shots that lost are dropped by the next pass";
    // Clears the voices of this case so that they don't compete with the copies of the next one.
    Snd::Manager().StopAll();
  }
}

TEST_F(SoundArbitration, AudibilityHalvesWithEveryMinimumDistanceBeyondTheFirst) {
  struct eCase {
    float distance, minimum, audibility;
  };
  // Only whole minimum distances count: 80 / 40 is 2 steps, giving 0.25, while 39 / 40 is none,
  // giving 1. A minimum of 0 gives the same results here as a minimum of 1.
  for (const eCase& c : {eCase{80.0f, 40.0f, 0.25f}, eCase{39.0f, 40.0f, 1.0f}, eCase{40.0f, 40.0f, 0.5f},
                         eCase{2.0f, 0.0f, 0.25f}, eCase{0.5f, 0.0f, 1.0f}}) {
    EXPECT_FLOAT_EQ(Snd::eCandidate::Audibility(c.distance, c.minimum), c.audibility)
        << c.distance << " with minimum " << c.minimum;
  }
}

TEST_F(SoundArbitration, TheRankingPutsAudibilityThenPriorityThenAgeOfLoopsThenProgress) {
  auto make = [](float audibility, int32_t priority, uint32_t sequence, float progress, bool loop) {
    Snd::eCandidate candidate;
    // The sequence sits above the low 16 bits of the handle, which is where the ranking gets a
    // candidate's age.
    candidate.handle = static_cast<int32_t>(sequence << 16);
    candidate.audibility = audibility;
    candidate.priority = priority;
    candidate.progress = progress;
    candidate.loop = loop;
    return candidate;
  };
  struct eCase {
    Snd::eCandidate first, second;
    const char* why;
  };
  // Where possible the second candidate leads on the lesser keys, so only the key under test can
  // decide. In the first row it has the better priority, sequence, progress and loop flag and
  // still loses on audibility.
  const eCase cases[] = {
      {make(0.9f, 0, 5, 0.9f, false), make(0.5f, 9, 1, 0.0f, true), "more audible"},
      {make(0.5f, 3, 5, 0.9f, false), make(0.500001f, 2, 1, 0.0f, true), "audibility within 1e-5 ties"},
      {make(0.5f, 1, 2, 0.0f, true), make(0.5f, 1, 9, 0.0f, true), "loops: the lower sequence"},
      {make(0.5f, 1, 9, 0.0f, true), make(0.5f, 1, 2, 0.1f, false), "a loop before a one-shot"},
      {make(0.5f, 1, 9, 0.1f, false), make(0.5f, 1, 2, 0.2f, false), "one-shots: less progress"},
      {make(0.5f, 1, 2, 0.1f, false), make(0.5f, 1, 9, 0.1f, false), "one-shots as far: the lower sequence"},
  };
  for (const eCase& c : cases) {
    EXPECT_TRUE(c.first.Precedes(c.second)) << c.why;
    EXPECT_FALSE(c.second.Precedes(c.first)) << c.why;
  }
}

// std::sort needs a strict weak ordering: never a before itself, never both
// ways, and both "before" and "neither before the other" carried over a
// third. Audibilities 0.000008 apart and three priorities once made
// 0.5 (priority 1) before 0.500008 (0) before 0.500016 (-1) before 0.5.
TEST_F(SoundArbitration, TheRankingIsAStrictWeakOrdering) {
  // The loops below build 4 * 3 * 2 * 2 * 2 = 96 candidates, so the laws are checked over all
  // 884,736 ordered triples.
  std::vector<Snd::eCandidate> all;
  for (float audibility : {0.5f, 0.500008f, 0.500016f, 0.9f}) {
    for (int32_t priority : {-1, 0, 1}) {
      for (bool loop : {false, true}) {
        // The second progress is near the top of the float range, about 3.4e38, where scaling by
        // ten would already overflow.
        for (float progress : {0.1f, 5e37f}) {
          for (uint32_t sequence : {1u, 2u}) {
            Snd::eCandidate candidate;
            candidate.handle = static_cast<int32_t>(sequence << 16);
            candidate.audibility = audibility;
            candidate.priority = priority;
            candidate.loop = loop;
            candidate.progress = progress;
            all.push_back(candidate);
          }
        }
      }
    }
  }
  auto before = [](const Snd::eCandidate& a, const Snd::eCandidate& b) { return a.Precedes(b); };
  auto tied = [&](const Snd::eCandidate& a, const Snd::eCandidate& b) { return !before(a, b) && !before(b, a); };
  // Each broken law adds one, which leaves a single expectation at the end instead of one for each
  // triple.
  int faults = 0;
  for (const Snd::eCandidate& a : all) {
    faults += before(a, a);
    for (const Snd::eCandidate& b : all) {
      faults += before(a, b) && before(b, a);
      for (const Snd::eCandidate& c : all) {
        faults += before(a, b) && before(b, c) && !before(a, c);
        // Ties must carry over too: a plain "closer than 1e-5" test would tie neighbours in a
        // chain whose ends don't tie.
        faults += tied(a, b) && tied(b, c) && !tied(a, c);
      }
    }
  }
  EXPECT_EQ(faults, 0);
}

TEST_F(SoundArbitration, EachGroupSoundsWithinItsQuotaAndWaitingLoopsStartWhenThereIsRoom) {
  std::vector<int32_t> effects;
  for (const char* name : {"fx/a", "fx/b", "fx/c", "fx/d", "fx/e", "fx/f"})
    effects.push_back(Snd::PlayLoop(name, Vec3()));
  std::vector<int32_t> ambient;
  // No folder.set tags this folder, so its loops don't count against the effects quota and all
  // three sound.
  for (const char* name : {"amb/a", "amb/b", "amb/c"}) ambient.push_back(Snd::PlayLoop(name, Vec3()));
  Quant();
  EXPECT_EQ(CountSounding(effects), 4) << "a quarter of 16";
  EXPECT_EQ(CountSounding(ambient), 3);
  // The six loops share position, loudness and priority, so age is the key left to decide.
  EXPECT_TRUE(Sounding(effects[0])) << "the oldest loops win";
  EXPECT_FALSE(Sounding(effects[5]));
  // A loop that loses keeps its voice and is marked as waiting, unlike a one-shot, which is
  // dropped.
  EXPECT_NE(Snd::Manager().FindVoice(effects[5])->state & Snd::eVoice::kWaiting, 0);

  EXPECT_TRUE(Snd::Stop(effects[0]));
  EXPECT_TRUE(Snd::Stop(effects[1]));
  // Two of the four places are now free, which is just enough for the two waiting loops.
  Quant();
  EXPECT_EQ(Snd::Manager().FindVoice(effects[0]), nullptr);
  EXPECT_TRUE(Sounding(effects[4]) && Sounding(effects[5])) << "the waiting loops took their places";
  EXPECT_EQ(Snd::Manager().FindVoice(effects[5])->state & Snd::eVoice::kWaiting, 0);
}

TEST_F(SoundArbitration, APauseStopsEveryVoiceAndTheEndOfItRestartsOnlyLoops) {
  // One voice of each kind, 3D or interface and loop or one-shot, since the pause has to treat
  // both paths alike.
  const int32_t loop3d = Snd::PlayLoop("amb/a", Vec3());
  const int32_t once3d = Snd::Play("amb/b", Vec3());
  const int32_t loop2d = Snd::PlayInterfaceLoop("fx/a");
  const int32_t once2d = Snd::PlayInterface("fx/b");
  Quant();
  const std::vector<int32_t> all = {loop3d, once3d, loop2d, once2d};
  EXPECT_EQ(CountSounding(all), 4);

  Send(Snd::eManager::kEventPause, 1);
  Quant();
  EXPECT_EQ(CountSounding(all), 0);
  for (int32_t handle : all) EXPECT_NE(Snd::Manager().FindVoice(handle), nullptr) << "kept through the pause";

  // Data 0 ends the pause. The quant after it restarts the loops and drops the one-shots that were
  // cut.
  Send(Snd::eManager::kEventPause, 0);
  Quant();
  EXPECT_TRUE(Sounding(loop3d));
  EXPECT_TRUE(Sounding(loop2d));
  EXPECT_EQ(Snd::Manager().FindVoice(once3d), nullptr) << "a cut one-shot is dropped";
  EXPECT_EQ(Snd::Manager().FindVoice(once2d), nullptr);
  EXPECT_FALSE(Snd::Stop(once2d));
}

TEST_F(SoundArbitration, AnInterfaceSoundThatEndedIsFreedByTheNextQuant) {
  const int32_t handle = Snd::PlayInterface("fx/c");
  Quant();
  EXPECT_TRUE(Sounding(handle));
  (void)Platform::Sound::DeterministicRender(1100 * kFramesPerMs);
  // The render covered 1100 * 44 = 48,400 frames, about 1,097 ms, so the one-second clip is over,
  // yet its voice stays until a quant runs.
  EXPECT_NE(Snd::Manager().FindVoice(handle), nullptr);
  Quant();
  EXPECT_EQ(Snd::Manager().FindVoice(handle), nullptr);
  EXPECT_FALSE(Snd::Stop(handle));
  // The whole pool of 16 is back, so the ended sound holds no sample handle.
  EXPECT_EQ(Snd::PooledSampleHandles(), 16u);
}

}  // namespace
