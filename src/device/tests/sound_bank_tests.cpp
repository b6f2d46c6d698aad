/*
 * Checks how a sound name becomes a bank, an entry and a voice, and how a folder's settings reach
 * its channel. Tests write clips and folder.set files into memory, start the manager themselves,
 * then play or preload by name and inspect the banks, loaded sounds and voices that result. Banks
 * are read on demand, so mistakes in a folder surface when it is first used and not at Init. The
 * fixture also records the scene signals that 3D plays send, which lets the last test follow them
 * over game time.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "device/services.h"
#include "device/sound/sound_front_end.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "io/repository.h"
#include "platform/sound/sound_library.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"

namespace {

namespace Snd = Device::Sound;

// Loudness distances are multiplied by 20 on the way to a channel: "default" 2 30 becomes 40 and
// 600, and "far" 10 200 becomes 200 and 4000. The optional third number is the priority, which
// stays -1 when it is left out.
constexpr const char* kBankSoundSet = R"({sound
  {loudness "default" 2 30}
  {loudness "far" 10 200 7}
})";

// Banks over files in memory, the manager started on the deterministic back
// end, and the scene's signals recorded.
class SoundBanks : public ::testing::Test {
 protected:
  // One signal as the scene received it. The time is the game time at the moment of sending, and
  // the sender is kept only to compare addresses.
  struct eSent {
    std::string kind;
    float radius;
    const void* sender;
    int32_t time;
  };

  // Init is left to each test, because the files a test needs have to be in the repository first.
  void SetUp() override {
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/sound/sound.set", kBankSoundSet);
    Platform::Sound::UseDeterministicOutput();
    Startup::Menus().currentOptions.Bind([this] { return static_cast<DDA::eServer*>(&options_); });
    Core::FindVariable("snd_disable")->SetInt(0);
    Device::Services::Scene().sendSignal.Bind(
        [this](const Device::Services::eSceneSignal& signal, const void* sender, const Vec3&, const void*) {
          sent_.push_back({signal.kind, signal.radius, sender, Core::GetTime()});
        });
  }
  void TearDown() override {
    Snd::Manager().Shutdown();
    Device::Services::Scene().sendSignal.Unbind();
    // Only the test of folder.set mistakes binds this, but it is unbound here so that the binding
    // can't outlast that test. With nothing bound, kinds such as "noise" and "engine" are accepted
    // unchecked.
    Device::Services::Scene().isSignalKind.Unbind();
    Startup::Menus().currentOptions.Unbind();
    IO::Repository::Clear();
  }

  // The default of 2,205 frames at 22,050 Hz is a clip of 100 ms.
  static void PutSound(const std::string& name, size_t frames = 2205) {
    IoTests::PutMemoryFile("resource/sound/" + name, DeviceTests::MakeSineWav(frames, 22050));
  }
  static std::string EntryOf(int32_t handle) {
    const Snd::eVoice* voice = Snd::Manager().FindVoice(handle);
    return voice && voice->entry ? voice->entry->name : "<none>";
  }
  static void Quant() {
    eEvent quant{.id = Snd::eManager::kEventQuant};
    eEvent::Send(quant);
  }

  DeviceTests::eSoundOptions options_;
  CoreTests::eSavedVariable disable_{*Core::FindVariable("snd_disable")};
  // Tests reseed the shared random generator and move the game time, so both are put under guards
  // for the length of each test.
  CoreTests::eRandomState random_;
  CoreTests::eQuantControlState time_;
  std::vector<eSent> sent_;
};

TEST_F(SoundBanks, AFolderOfThreeFilesPlaysEachOnceOverThreePlays) {
  for (const char* name : {"bag/a.wav", "bag/b.wav", "bag/c.wav", "bag/deeper/d.wav"}) PutSound(name);
  Snd::Manager().Init();
  // Three plays use up the bag of three, so every seed starts on a freshly filled one.
  for (uint32_t seed : {1u, 77u, 123456u}) {
    Core::g_CurrentRandom->SetSeed(seed);
    std::set<std::string> run;
    // The set swallows repeats, so it reaches three names only if no entry came twice.
    for (int i = 0; i < 3; ++i) run.insert(EntryOf(Snd::PlayInterface("bag")));
    EXPECT_EQ(run, (std::set<std::string>{"a", "b", "c"})) << "seed " << seed << ": a subfolder's file is no entry";
  }
  const Snd::eFolder* bank = Snd::Manager().GetFolder("bag/");
  EXPECT_EQ(bank->path, "/sound/bag/");
  // A second bank under the bare name would have its own bag, and plays through the two spellings
  // could then repeat an entry.
  EXPECT_EQ(Snd::Manager().Folders().count("bag"), 0u) << "a folder played by its bare name has one bank";
  // Nine plays were made in all, yet the later ones found their sound already loaded.
  EXPECT_EQ(Snd::Manager().LoadedSounds().size(), 3u) << "each file is loaded once";
  EXPECT_EQ(bank->entries[0].name, "a") << "the bag reorders an order of its own, never the entries voices point at";
}

TEST_F(SoundBanks, AFileIsPlayedByItsNameWithOrWithoutExtensionAndAOneEntryFolderDrawsNothing) {
  PutSound("ui/click.wav");
  PutSound("ui/close.wav");
  PutSound("single/only.wav");
  Snd::Manager().Init();
  EXPECT_EQ(EntryOf(Snd::PlayInterface("ui/click.wav")), "click");
  // Case and the kind of slash don't matter, and the extension may be left out.
  EXPECT_EQ(EntryOf(Snd::PlayInterface("UI\\Click")), "click");
  // With one entry there is nothing to choose, so playing it must not advance the random sequence
  // that other code draws from.
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  EXPECT_EQ(EntryOf(Snd::PlayInterface("single")), "only");
  EXPECT_EQ(EntryOf(Snd::PlayInterface("single")), "only");
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws);

  CoreTests::eWarnings warnings;
  // Covers a missing file in a known folder, a file in an unknown folder and bare names that match
  // nothing. Each gives -1 and one warning that quotes the name as the caller wrote it.
  for (const char* name : {"ui/missing.wav", "nowhere/x", "empty", "nowhere"}) {
    EXPECT_EQ(Snd::PlayInterface(name), -1) << name;
    EXPECT_EQ(warnings.Count(std::string("unknown sound file '") + name + "'"), 1u) << name;
  }
  EXPECT_FALSE(Snd::IsFolder("ui/click.wav"));
}

TEST_F(SoundBanks, AFolderWithOnlySubfoldersIsNoFolderOfSounds) {
  PutSound("outer/inner/x.wav");
  // Sounds further down don't count; a folder needs a sound file directly inside it.
  EXPECT_FALSE(Snd::IsFolder("outer"));
  EXPECT_TRUE(Snd::IsFolder("outer/inner"));
  EXPECT_TRUE(Snd::IsFolder("outer/inner/"));
}

TEST_F(SoundBanks, FolderSetKeywordsSetTheChannelAndSubfoldersInheritIt) {
  struct eCase {
    const char* text;
    int32_t group;
    float minDistance;
    float maxDistance;
    float period;
    int32_t priority;
    const char* signal;
    float radius;
  };
  // The first row shows the defaults that the others change. Distance values are taken as written,
  // while a signal radius is scaled by 20, so 1.5 becomes 30. Keywords, tags and loudness names
  // ignore case, and an unknown tag or loudness gives the same result as none.
  const eCase cases[] = {
      {"{sound}", 4, 40.0f, 600.0f, -1.0f, -1, "", 0.0f},
      {"{sound {Tag Speech} {Distance 5 40}}", 2, 5.0f, 40.0f, -1.0f, -1, "", 0.0f},
      {"{sound {tag EFFECTS} {MinDistance 3} {MaxDistance 9} {SignalPeriod 2.5}}", 0, 3.0f, 9.0f, 2.5f, -1, "", 0.0f},
      {"{sound {Loudness \"FAR\"} {Signal noise 1.5}}", 4, 200.0f, 4000.0f, -1.0f, 7, "noise", 30.0f},
      {"{sound {Loudness \"unheard of\"} {Tag whatever}}", 4, 40.0f, 600.0f, -1.0f, -1, "", 0.0f},
  };
  int n = 0;
  for (const eCase& c : cases) {
    const std::string folder = "case" + std::to_string(n++);
    IoTests::PutMemoryFile("resource/sound/" + folder + "/folder.set", c.text);
    PutSound(folder + "/x.wav");
    // The subfolder has no folder.set of its own, so whatever its channel holds beyond the
    // defaults comes from the parent.
    PutSound(folder + "/sub/y.wav");
  }
  Snd::Manager().Init();
  n = 0;
  for (const eCase& c : cases) {
    const std::string folder = "case" + std::to_string(n++);
    // Parent and subfolder are held to the same expected values, which is the check on
    // inheritance.
    for (const std::string& name : {folder + "/", folder + "/sub/"}) {
      const Snd::eChannel& channel = Snd::Manager().GetFolder(name)->channel;
      EXPECT_EQ(channel.group, c.group) << c.text;
      EXPECT_FLOAT_EQ(channel.minDistance, c.minDistance) << c.text;
      EXPECT_FLOAT_EQ(channel.maxDistance, c.maxDistance) << c.text;
      EXPECT_FLOAT_EQ(channel.signalPeriod, c.period) << c.text;
      EXPECT_EQ(channel.priority, c.priority) << c.text;
      EXPECT_EQ(channel.signal.kind, c.signal) << c.text;
      EXPECT_FLOAT_EQ(channel.signal.radius, c.radius) << c.text;
    }
  }
  // The root has no folder.set here, so it shows 100 and not the 600 that the "default" loudness
  // would give.
  EXPECT_FLOAT_EQ(Snd::Manager().GetFolder("")->channel.maxDistance, 100.0f) << "the root keeps the defaults";
}

TEST_F(SoundBanks, FolderSetMistakesAreFatalAndNameTheFileAndLine) {
  // Binding the check makes "bogus" an unknown kind; without it a signal of that name would not be
  // refused.
  Device::Services::Scene().isSignalKind.Bind([](const std::string& kind) { return kind == "noise"; });
  struct eCase {
    const char* text;
    const char* message;
  };
  // Most texts break off or go wrong after a line break, so that the mistake lies beyond the line
  // with the signature.
  const eCase cases[] = {
      {"{sound\n{Volume 0.5}}", "unexpected token"},           {"{sound\n{Loud \"x\"}}", "unexpected token"},
      {"{sound\n{Signal bogus 2}}", "Unknown signal"},         {"{sound\n{Distance 5}}", "Number expected!"},
      {"{sound\n{Tag effects}", "Block terminator expected!"}, {"{music}", "File signature mismatch"},
  };
  int n = 0;
  for (const eCase& c : cases) {
    const std::string folder = "bad" + std::to_string(n++);
    IoTests::PutMemoryFile("resource/sound/" + folder + "/folder.set", c.text);
    PutSound(folder + "/x.wav");
  }
  // Init gets past all the bad folders, since their settings are not read until GetFolder asks for
  // them below.
  Snd::Manager().Init();
  n = 0;
  for (const eCase& c : cases) {
    const std::string folder = "bad" + std::to_string(n++);
    const std::string message = CoreTests::RaisedMessage([&] { (void)Snd::Manager().GetFolder(folder + "/"); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
    EXPECT_NE(message.find("/sound/" + folder + "/folder.set"), std::string::npos) << message;
  }
  // Asking again must fail in the same way. A bank stored before its settings were read would be
  // returned here with no error.
  const std::string again = CoreTests::RaisedMessage([] { (void)Snd::Manager().GetFolder("bad0/"); });
  EXPECT_NE(again.find("unexpected token"), std::string::npos) << "no half-read bank is kept: " << again;
  EXPECT_NE(again.find("2:\t{Volume"), std::string::npos) << "the line of the block: " << again;

  IoTests::PutMemoryFile("resource/sound/sound.set", R"({sound {loudness "near" 1 2}})");
  IoTests::PutMemoryFile("resource/sound/nodefault/folder.set", "{sound}");
  // Starting again picks up the replaced sound.set. The lack of a "default" loudness still passes
  // Init and only becomes fatal when a folder's settings need it.
  Snd::Manager().Init();
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Snd::Manager().GetFolder("nodefault/"); }),
            "No 'default' loudness in sound.set");
}

TEST_F(SoundBanks, PreloadLoadsAFoldersSoundsOnceAndPlaysReuseThem) {
  for (const char* name : {"guns/a.wav", "guns/b.wav", "misc/c.wav"}) PutSound(name);
  Snd::Manager().Init();
  // Preload takes a folder or a single file: two sounds from "guns" and one from "misc" make the
  // three expected.
  Snd::Preload("guns");
  Snd::Preload("misc/c");
  EXPECT_EQ(Snd::Manager().LoadedSounds().size(), 3u);
  EXPECT_EQ(Snd::Manager().FreeSlots().Count(), static_cast<int32_t>(Snd::Manager().Voices().size()))
      << "every voice is given back at once";
  (void)Snd::Play("guns/a", Vec3());
  (void)Snd::PlayInterface("misc/c.wav");
  EXPECT_EQ(Snd::Manager().LoadedSounds().size(), 3u);
  // With sound enabled the entry holds real data, in contrast to the disabled case below.
  ASSERT_NE(Snd::Manager().LoadedSounds()[0].resource.Get(), nullptr);

  // The sounds must be unloaded before the variable is set, or the play of "guns/b" would find the
  // data loaded by the preload.
  Snd::Manager().UnloadSounds();
  EXPECT_TRUE(Snd::Manager().LoadedSounds().empty());
  Core::FindVariable("snd_disable")->SetInt(1);
  const int32_t silent = Snd::PlayInterface("guns/b");
  EXPECT_NE(Snd::Manager().FindVoice(silent), nullptr) << "a voice is still handed out";
  // The list was emptied above, so its first element is the record made by this silent play.
  EXPECT_EQ(Snd::Manager().LoadedSounds()[0].resource.Get(), nullptr) << "without sound data";
  EXPECT_FALSE(Snd::Manager().FindVoice(silent)->IsStarted());
}

TEST_F(SoundBanks, PreloadAndPlayFindOneBankHoweverTheFolderIsWritten) {
  for (const char* name : {"guns/a.wav", "guns/b.wav"}) PutSound(name);
  Snd::Manager().Init();
  // Each spelling is brought to the one key "guns/", in lower case with a forward slash at the
  // end. Otherwise every variant would get a bank and a bag of its own.
  for (const char* name : {"GUNS", "Guns/", "guns\\"}) Snd::Preload(name);
  (void)Snd::PlayInterface("guns");
  std::vector<std::string> banks;
  for (const auto& [name, bank] : Snd::Manager().Folders()) banks.push_back(name);
  // The root bank, under the empty name, is there as well and comes first in the order of
  // iteration.
  EXPECT_EQ(banks, (std::vector<std::string>{"", "guns/"}));
  EXPECT_EQ(Snd::Manager().LoadedSounds().size(), 2u);
}

TEST_F(SoundBanks, LoopsPlayOnAfterARestartInterfaceLoopsAsWellAs3DOnes) {
  PutSound("ui/hum.wav");
  PutSound("world/wind.wav");
  Snd::Manager().Init();
  const int32_t interfaceLoop = Snd::PlayInterfaceLoop("ui/hum");
  const int32_t placedLoop = Snd::PlayLoop("world/wind", Vec3());
  Quant();
  // Both loops must already play, or the checks after the restart could not show that they were
  // resumed.
  for (int32_t handle : {interfaceLoop, placedLoop}) ASSERT_TRUE(Snd::Manager().FindVoice(handle)->IsPlaying());
  // The handles stay good across the restart, and the quant that follows is what gets the loops
  // playing again.
  Snd::Restart();
  Quant();
  EXPECT_TRUE(Snd::Manager().FindVoice(interfaceLoop)->IsPlaying()) << "the interface loop";
  EXPECT_TRUE(Snd::Manager().FindVoice(placedLoop)->IsPlaying()) << "the 3D loop";
}

TEST_F(SoundBanks, ALoopingSoundSignalsAtThePlayAndEveryPeriodOfGameTimeUntilStopped) {
  IoTests::PutMemoryFile("resource/sound/engine/folder.set", "{sound {Signal engine 2} {SignalPeriod 2}}");
  PutSound("engine/idle.wav");
  Snd::Manager().Init();
  // Set before the play, because the period of 2 seconds is counted from the time of the play.
  Core::GetQuantControl().SetTime(10000);
  // Only the address of this variable matters; it stands for the object that makes the sound.
  const int owner = 0;
  const int32_t handle = Snd::PlayLoop("engine", Vec3(1.0f, 2.0f, 0.0f), &owner);
  (void)Snd::Play("engine/idle", Vec3(), &owner);
  (void)Snd::PlayInterfaceLoop("engine/idle");
  ASSERT_EQ(sent_.size(), 2u) << "both 3D plays signal at once; the interface one never";
  EXPECT_EQ(sent_[0].kind, "engine");
  // The radius of 2 from folder.set is scaled by 20.
  EXPECT_FLOAT_EQ(sent_[0].radius, 40.0f);
  EXPECT_EQ(sent_[0].sender, &owner);
  ASSERT_EQ(Snd::Manager().Signals().size(), 1u) << "only the loop repeats";

  // Drops the two signals sent by the plays, so that only the repeats are counted from here on.
  sent_.clear();
  // From a play at 10,000 the repeats fall due at 12,000, 14,000 and 16,000. The next would be at
  // 18,000, after the last step, and the quant at 10,000 must not send the first signal again.
  for (int32_t t = 10000; t <= 16500; t += 500) {
    Core::GetQuantControl().SetTime(t);
    Quant();
  }
  std::vector<int32_t> times;
  for (const eSent& s : sent_) times.push_back(s.time);
  EXPECT_EQ(times, (std::vector<int32_t>{12000, 14000, 16000}));
  EXPECT_TRUE(Snd::Stop(handle));
  // Stop removes the repeating signal at once, while the voice itself stays until the next quant.
  EXPECT_TRUE(Snd::Manager().Signals().empty());
  // This is past 18,000, when a fourth signal would have been due, so a count still at three shows
  // that the repeats ended.
  Core::GetQuantControl().SetTime(20000);
  Quant();
  EXPECT_EQ(sent_.size(), 3u);
  EXPECT_EQ(Snd::Manager().FindVoice(handle), nullptr) << "the stopped voice is freed by the quant";
  EXPECT_FALSE(Snd::Stop(handle));
}

}  // namespace
