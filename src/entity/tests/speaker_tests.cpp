// The speaker: what it plays and when (cycles, signals, recovery, the
// switch), its keys against the description's speaker, and its entity shown
// only while a map or mission is edited.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "dda/function.h"
#include "dda/server.h"
#include "device/sound/sound_manager.h"
#include "device/sound/sound_voice.h"
#include "entity/extenders/speaker.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "platform/little_endian.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace SpeakerTests {

namespace {

using Entity::eSpeakerExtender;
using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;
namespace Snd = Device::Sound;

// A mono 16-bit ".wav" image of silence.
std::string SilentWav(uint32_t frames) {
  std::string file = "RIFF";
  // The size in a RIFF header leaves out its first 8 bytes: 36 bytes of header remain, plus 2
  // bytes per frame. For 64 frames that is 36 + 128 = 164.
  Platform::AppendLe32(file, 36 + frames * 2);
  file += "WAVEfmt ";
  // The format block is 16 bytes long: PCM, one channel, 22050 frames a second, 44100 bytes a
  // second (22050 times 2), 2 bytes per frame, 16 bits per sample. These must agree with each
  // other if the rate or width is changed.
  Platform::AppendLe32(file, 16);
  Platform::AppendLe16(file, 1);
  Platform::AppendLe16(file, 1);
  Platform::AppendLe32(file, 22050);
  Platform::AppendLe32(file, 44100);
  Platform::AppendLe16(file, 2);
  Platform::AppendLe16(file, 16);
  file += "data";
  Platform::AppendLe32(file, frames * 2);
  // Signed 16-bit samples are silent at zero.
  return file + std::string(frames * 2, '\0');
}

// Speakers over sounds in memory, the sound manager set up but its output
// never started (voices are made and asked to play, which is what the
// speaker decides).
class Speakers : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    // The files must be in the repository before the manager is set up and a speaker asks for its
    // sound.
    IoTests::PutMemoryFile("resource/sound/sound.set", R"({sound {loudness "default" 2 30}})");
    IoTests::PutMemoryFile("resource/sound/ambient/wind.wav", SilentWav(64));
    Snd::Manager().Init();
    // Each test starts at 1000 ms, and the expected times below are counted from there.
    Core::GetQuantControl().SetTime(1000);
  }
  void TearDown() override {
    // The manager goes before the files that its sounds were read from.
    Snd::Manager().Shutdown();
    IO::Repository::Clear();
  }

  tRef<eGameEntity> Speaker(const std::string& keys) {
    // The prototype is kept because the writing tests use its speaker as the reference.
    prototypes_.push_back(ParseGameEntity(R"({game_entity {Extender "speaker" )" + keys + "}}"));
    return GameCopyOf(*prototypes_.back());
  }
  static eSpeakerExtender& Of(eGameEntity& entity) {
    return *dynamic_cast<eSpeakerExtender*>(entity.FindExtender(eTag("speaker")));
  }
  static void Refresh(eGameEntity& entity) { entity.SendExtenderEvent(Entity::eExtender::EventRefresh); }
  // The clock is moved before the event is sent, since the speaker compares its next start with
  // the game time while handling it.
  static void Quant(eGameEntity& entity, int32_t time) {
    Core::GetQuantControl().SetTime(time);
    entity.SendExtenderEvent(Entity::eExtender::EventQuant);
  }
  static void Signal(eGameEntity& entity, Entity::eSignalType type) {
    // The signal lives on this stack frame and travels as an address in an integer, so it is valid
    // only until the call returns.
    const Entity::eSignal signal{static_cast<int32_t>(type), 100.0f};
    entity.SendExtenderEvent(Entity::eExtender::EventSignal, reinterpret_cast<intptr_t>(&signal));
  }
  // Whether the speaker's sound is asked to play (and loops).
  static bool Playing(eGameEntity& entity) {
    // A speaker that is silent holds the handle -1. A handle without a voice counts as not
    // playing.
    const Snd::eVoice* voice = Snd::Manager().FindVoice(Of(entity).GetHandle());
    return voice && (voice->state & Snd::eVoice::kPlayRequested);
  }
  static bool Looping(eGameEntity& entity) {
    const Snd::eVoice* voice = Snd::Manager().FindVoice(Of(entity).GetHandle());
    return voice && (voice->state & Snd::eVoice::kLoop);
  }
  static std::string Written(eSpeakerExtender& speaker, const Entity::eExtender* reference) {
    return IoTests::Written([&](eSDLWriter& writer) { speaker.Write(writer, reference); });
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  CoreTests::eQuantControlState time_;
  CoreTests::eRandomState random_;
  std::vector<tRef<eGameEntity>> prototypes_;
};

TEST_F(Speakers, AOneShotSoundStartsAgainWithinItsCycleFromEachStart) {
  const tRef<eGameEntity> entity = Speaker(R"({SoundName "Ambient\Wind"} {CycleTime 10 2})");
  // The sound name is stored in lower case with forward slashes, whatever the description uses.
  EXPECT_EQ(Of(*entity).GetSoundName(), "ambient/wind");
  EXPECT_TRUE(entity->IsQuantable()) << "the quant event makes the entity quantable";
  Refresh(*entity);
  ASSERT_TRUE(Playing(*entity));
  EXPECT_FALSE(Looping(*entity));
  int32_t start = 1000;
  // Each cycle is drawn at random, so one round would prove little. Twenty rounds check the limits
  // again and again.
  for (int cycle = 0; cycle < 20; ++cycle) {
    const int32_t next = Of(*entity).GetNextStart();
    // A cycle of 10 with a spread of 2 is in seconds and the clock in milliseconds, so the gap
    // lies between 8000 and 12000.
    ASSERT_GE(next - start, 8000) << cycle;
    ASSERT_LE(next - start, 12000) << cycle;
    const int32_t handle = Of(*entity).GetHandle();
    Quant(*entity, next - 1);
    ASSERT_EQ(Of(*entity).GetHandle(), handle) << "not before its time";
    Quant(*entity, next);
    // A new handle is the sign of a new start: one millisecond earlier it was still the old one.
    // The next cycle counts from this moment.
    ASSERT_NE(Of(*entity).GetHandle(), handle) << "played again";
    ASSERT_TRUE(Playing(*entity));
    start = next;
  }
}

TEST_F(Speakers, ASignalOfAChosenTypeSilencesALoopForItsRecoveryTime) {
  const tRef<eGameEntity> entity =
      Speaker(R"({SoundName "ambient/wind"} {Loop} {SignalDepend "shot explosion"} {RecoveryTime 5})");
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagHearsSignals));
  Refresh(*entity);
  ASSERT_TRUE(Looping(*entity));
  EXPECT_EQ(Of(*entity).GetNextStart(), 0) << "a loop has no cycle";
  Signal(*entity, Entity::eSignalType::Movement);
  EXPECT_TRUE(Looping(*entity)) << "movement is not chosen";
  // Kept aside because the speaker forgets its handle when it stops, and the voice could not be
  // looked up through it any more.
  const int32_t handle = Of(*entity).GetHandle();
  Core::GetQuantControl().SetTime(2000);
  Signal(*entity, Entity::eSignalType::Shot);
  EXPECT_FALSE(Snd::Manager().FindVoice(handle)->state & Snd::eVoice::kPlayRequested) << "stopped";
  EXPECT_EQ(Of(*entity).GetHandle(), -1);
  // The signal came at 2000 and the recovery takes 5 seconds, so the loop is due again at 7000.
  EXPECT_EQ(Of(*entity).GetNextStart(), 7000);
  Quant(*entity, 6999);
  EXPECT_EQ(Of(*entity).GetHandle(), -1);
  Quant(*entity, 7000);
  EXPECT_TRUE(Looping(*entity));
  // Once the loop runs again nothing is scheduled, and 0 stands for that.
  EXPECT_EQ(Of(*entity).GetNextStart(), 0);
  // Without a recovery time a signal silences it until something restarts it.
  const tRef<eGameEntity> silent = Speaker(R"({SoundName "ambient/wind"} {Loop} {SignalDepend "shot"})");
  Refresh(*silent);
  Signal(*silent, Entity::eSignalType::Shot);
  // No recovery time means no next start, so the quants alone will not bring the loop back.
  EXPECT_EQ(Of(*silent).GetHandle(), -1);
  EXPECT_EQ(Of(*silent).GetNextStart(), 0);
}

TEST_F(Speakers, TheSwitchStartsASpeakerThatWasOffAtOnce) {
  const tRef<eGameEntity> entity = Speaker(R"({SoundName "ambient/wind"} {On 0})");
  Refresh(*entity);
  EXPECT_EQ(Of(*entity).GetHandle(), -1);
  // The switch takes one integer, where 0 is off and 1 is on. Value and type are set separately,
  // and the type stays valid when the value is changed for the second call.
  std::vector<DDA::eArgument> arguments(1);
  arguments[0].value.Set<int32_t>(0);
  arguments[0].type = &typeid(int32_t);
  ASSERT_TRUE(DDA::Call(*entity, DDA::ePath("speaker/Switch"), nullptr, &arguments, nullptr));
  EXPECT_EQ(Of(*entity).GetHandle(), -1) << "off stays off";
  arguments[0].value.Set<int32_t>(1);
  ASSERT_TRUE(DDA::Call(*entity, DDA::ePath("speaker/Switch"), nullptr, &arguments, nullptr));
  EXPECT_TRUE(Of(*entity).IsOn());
  EXPECT_TRUE(Playing(*entity));
  // A stored function object does the same.
  const DDA::eFunctionNode* node = DDA::FindFunction("speaker/switch");
  ASSERT_NE(node, nullptr);
  DDA::eFunctionHolder off(node->factory(*node));
  // The factory hands out a general function object. The cast holds because the node found for
  // this path makes eFunctionOn objects, and mode plays the part of the argument above.
  static_cast<Entity::eFunctionOn*>(off.get())->mode = 0;
  ASSERT_TRUE(DDA::ExecuteFunction(*entity, off.get()));
  EXPECT_FALSE(Of(*entity).IsOn());
  EXPECT_EQ(Of(*entity).GetHandle(), -1);
}

TEST_F(Speakers, ALoopGoesWithItsEntity) {
  tRef<eGameEntity> entity = Speaker(R"({SoundName "ambient/wind"} {Loop})");
  Refresh(*entity);
  // Read while the entity still exists, since the voice has to be looked up after it is gone.
  const int32_t handle = Of(*entity).GetHandle();
  ASSERT_TRUE(Snd::Manager().FindVoice(handle)->state & Snd::eVoice::kLoop);
  // Drops the last reference to the copy. The prototype stays in the fixture but was never
  // refreshed, so it plays nothing.
  entity.Reset();
  const Snd::eVoice* voice = Snd::Manager().FindVoice(handle);
  // The manager may have let the voice go or merely stopped it, and either is fine as long as it
  // no longer asks to play.
  EXPECT_TRUE(!voice || !(voice->state & Snd::eVoice::kPlayRequested));
}

TEST_F(Speakers, ASpeakerWithoutASoundNeverPlays) {
  const tRef<eGameEntity> entity = Speaker(R"({Loop 1} {CycleTime 1})");
  Refresh(*entity);
  // Far beyond the cycle of one second, so a speaker with any start scheduled would have played by
  // now.
  Quant(*entity, 100000);
  EXPECT_EQ(Of(*entity).GetHandle(), -1);
  EXPECT_EQ(Of(*entity).GetNextStart(), 0);
}

TEST_F(Speakers, TheEntityShowsOnlyWhileAMapOrMissionIsEdited) {
  const tRef<eGameEntity> entity = Speaker(R"({SoundName "ambient/wind"})");
  scene_.editingLayer = 1;
  Refresh(*entity);
  EXPECT_TRUE(entity->HasState(eEntity::StateShown));
  scene_.editingLayer = 0;
  // The speaker takes up the new layer when this event arrives, so the event is sent after each
  // change of the layer.
  eEvent page{.id = eSpeakerExtender::kEventEditorPage};
  eEvent::Send(page);
  EXPECT_FALSE(entity->HasState(eEntity::StateShown));
  scene_.editingLayer = 2;
  eEvent::Send(page);
  EXPECT_TRUE(entity->HasState(eEntity::StateShown));
}

TEST_F(Speakers, KeysAreWrittenWhereTheyDifferFromTheDescriptionsSpeaker) {
  const tRef<eGameEntity> entity =
      Speaker(R"({SoundName "ambient/wind"} {SignalDepend "Shot bogus"} {CycleTime 4 1} {RecoveryTime 3})");
  eSpeakerExtender& speaker = Of(*entity);
  // The unknown word is dropped, and "Shot" is recognised despite its capital.
  EXPECT_EQ(speaker.GetSignals().Get(), 1u << 2) << "only shot";
  const Entity::eExtender* reference = prototypes_.back()->FindExtender(eTag("speaker"));
  // The copy still equals its description, so nothing is written. Switching it off then adds
  // exactly one key.
  EXPECT_EQ(Written(speaker, reference), "");
  speaker.Switch(false);
  EXPECT_EQ(Written(speaker, reference), "{On 0}");
  // Without a reference every key.
  const std::string all = Written(speaker, nullptr);
  // The keys come in a fixed order, and the signal list is written from the stored set, so "bogus"
  // does not return.
  EXPECT_EQ(all, R"({On 0}{Loop 0}{CycleTime 4 1}{RecoveryTime 3}{SoundName "ambient/wind"}{SignalDepend "shot"})");
  const tRef<eGameEntity> plain = Speaker("");
  IoTests::eTextReader reader(all);
  Of(*plain).Load(*reader);
  reader->Close();
  // The text was loaded into a speaker without keys. Getting the same text back shows that every
  // key written is also read.
  EXPECT_EQ(Written(Of(*plain), nullptr), all);
}

// A game saved during play keeps when the one-shot sound starts next: the
// loaded speaker's refresh neither plays it nor draws a new cycle, and the
// sound comes on the quant it would have. Outside play (the editor's undo
// records and clipboard ask for the instance state too) nothing is kept, and
// a speaker read back starts its sound at once.
TEST_F(Speakers, ASavedGameKeepsTheNextStartAndTheLoadedSpeakerWaitsForIt) {
  const tRef<eGameEntity> entity = Speaker(R"({SoundName "ambient/wind"} {CycleTime 10 2})");
  const Entity::eExtender* reference = prototypes_.back()->FindExtender(eTag("speaker"));
  Refresh(*entity);
  const int32_t next = Of(*entity).GetNextStart();
  ASSERT_NE(next, 0);
  Core::GetQuantControl().SetTime(4000);
  scene_.saveOptions = 0x20;
  // Two things must hold before the start is kept: this save option and a game in play. Here play
  // is still missing, and below the option is wrong instead.
  EXPECT_EQ(Written(Of(*entity), reference), "") << "the editor's records: not while play stops";
  scene_.playing = true;
  const std::string saved = Written(Of(*entity), reference);
  // What is saved is the time left, not the moment itself. A start due at 11000 and saved at 4000
  // is written as 7000, and a speaker loaded at 4000 adds it up to 11000 again.
  EXPECT_EQ(saved, "{NextStart " + std::to_string(next - 4000) + "}");
  scene_.saveOptions = 0x1;
  EXPECT_EQ(Written(Of(*entity), reference), "") << "a map or mission";

  // Loaded in another session whose game time was restored first.
  const tRef<eGameEntity> loaded = GameCopyOf(*prototypes_.back(), "{Extender \"speaker\" " + saved + "}");
  // The number of random draws is compared because an extra draw on loading would shift every
  // later random result away from the saved game's.
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  Refresh(*loaded);
  EXPECT_EQ(Of(*loaded).GetHandle(), -1) << "silent until its start";
  EXPECT_EQ(Of(*loaded).GetNextStart(), next);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws);
  Quant(*loaded, next - 1);
  EXPECT_EQ(Of(*loaded).GetHandle(), -1);
  // The sound comes on the very quant it was due, and only this start draws the following cycle.
  Quant(*loaded, next);
  EXPECT_TRUE(Playing(*loaded));
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws + 1) << "the next cycle, as the saved game drew it";
  // Refreshed again later (shown, moved), it plays as any speaker does.
  Refresh(*loaded);
  // The kept start spares the speaker a single refresh. This one plays at once and draws a cycle,
  // which makes two draws in all.
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws + 2);
}

}  // namespace

}  // namespace SpeakerTests
