/*
 * Saves an entity's interaction state as text, reads it into another entity and checks that the
 * two agree and go on alike. The fixture loads a table whose actions put off work and sets the
 * clock to 1000 ms, so due times can be worked out: a delay of 2 s is due at 3000. The text holds
 * the seconds left, so two writes compare only while the clock stands still. The last test follows
 * a linked sound from start to stop.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/data_storage.h"
#include "core/eventable.h"
#include "device/sound/sound_front_end.h"
#include "device/sound/sound_manager.h"
#include "device/tests/sound_test_support.h"
#include "entity/services.h"
#include "interaction/action.h"
#include "interaction/entity_handler.h"
#include "interaction/tests/interaction_test_support.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/sound/sound_library.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

using Interaction::eEntityHandler;
using Interaction::eInfo;

// Per-entity data of an action: a count, saved.
class eCounter : public DataStorage::eDataGeneric {
 public:
  void Load(eSDLReader& reader) override { count = reader.GetInt(); }
  void Save(eSDLWriter& writer) const override { writer.Stream().WriteInt(count); }
  // Goes into the saved text ahead of the value, and must match the name registered below for the
  // reader to make an eCounter again.
  const char* KindName() const override { return "interaction_counter"; }

  int32_t count = 0;
};
// A global whose constructor registers the kind, so it is known before the first test runs.
struct eCounterRegistration {
  eCounterRegistration() {
    DataStorage::RegisterKind("interaction_counter",
                              []() -> std::unique_ptr<DataStorage::eDataGeneric> { return std::make_unique<eCounter>(); });
  }
} g_counterRegistration;

// The two actions get ids 0 and 1. The first puts off a call by 2 s under the name soon, the
// second by 0.5 s without a name.
const char* const kSaving = R"({entities {"generic"
  {on "later" {mark_later 2 "soon" "boom"} {mark_later 0.5}}
}})";

class SavedState : public InteractionTests::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    Load(kSaving);
    Core::GetQuantControl().SetTime(1000);
  }
  // The game entity's keys as a save of the options writes them.
  std::string Saved(eGameEntity& entity, uint32_t options) {
    scene_.saveOptions = options;
    return EntityTests::WrittenGame(entity, *made_.front());
  }
  static std::array<uint8_t, 16> Checksummed(const eEntityHandler& state) {
    std::array<uint8_t, 16> bytes{};
    Entity::InteractionCalls().getState(&state, bytes.data());
    return bytes;
  }

  CoreTests::eQuantControlState time_;
};

TEST_F(SavedState, TheInteractionBlockIsWrittenOnlyWithTheRunTimeStateAndReadsBackToTheSameBytes) {
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  for (const char* flag : {"open", "burnt"}) state.SetFlag(Interaction::GetFlagIndex(eTag(flag)));
  eInfo raised(unit.Get());
  raised.SetName(eTag("left"));
  raised.SetPosition(Vec3(1, 2, 3));
  // Queues both calls, due at 3000 and 1500; they stay in the order of the table, not of their due
  // times.
  raised.Raise(eTag("later"));
  state.AddEffect(eTag("boom"), 1.5f);
  auto counter = std::make_unique<eCounter>();
  counter->count = 7;
  state.Set(std::move(counter), Interaction::GetActionById(1));

  EXPECT_EQ(Saved(*unit, 0x1).find("Interaction"), std::string::npos) << "a map save has no run-time state";
  const std::string text = Saved(*unit, 0x12F);
  // Flags in the order of their names' indexes.
  const bool openFirst = Interaction::GetFlagIndex(eTag("open")) < Interaction::GetFlagIndex(eTag("burnt"));
  const std::string flags = openFirst ? R"({Flags "open" "burnt"})" : R"({Flags "burnt" "open"})";
  EXPECT_NE(text.find("{Interaction " + flags), std::string::npos) << text;
  EXPECT_NE(text.find(R"({Calls)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"soon" 0 2 {Info )"), std::string::npos) << "the name, the action id, the delay: " << text;
  EXPECT_NE(text.find(R"({Name "left"}{Position 1 2 3}})"), std::string::npos) << text;
  // Seconds left as the float nearest to them.
  EXPECT_NE(text.find(R"({Effects "boom" 1.5})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({Datas)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({1 "interaction_counter" 7})"), std::string::npos) << text;

  const tRef<eGameEntity> loaded = EntityTests::GameCopyOf(*made_.front(), text);
  eEntityHandler& back = State(*loaded);
  EXPECT_EQ(Saved(*loaded, 0x12F), text);
  EXPECT_EQ(Checksummed(back), Checksummed(state));
  ASSERT_EQ(back.GetCalls().size(), 2u);
  EXPECT_EQ(back.GetCalls()[0].due, 3000);
  ASSERT_NE(back.GetCalls()[0].kept, nullptr);
  EXPECT_EQ(back.GetCalls()[0].kept->GetName(), eTag("left"));
  EXPECT_EQ(back.GetCalls()[1].name, eTag()) << "a call without a name";
  EXPECT_EQ(static_cast<eCounter*>(back.Get(Interaction::GetActionById(1)))->count, 7);

  // The game goes on alike: the call runs with its context when it is due.
  Core::GetQuantControl().SetTime(3000);
  // At 3000 both calls are due, and they run in list order although the second was due at 1500.
  // The boom effect, due at 2500, has no handler in this table and leaves no mark.
  back.Update();
  EXPECT_EQ(InteractionTests::Marks(), (std::vector<std::string>{"boom later/left", " later/left"}));
}

TEST_F(SavedState, ASavedActionIdOutsideTheDataIsSkippedWithAWarning) {
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  const CoreTests::eWarnings warnings;
  // The first id past the list, one far beyond and a negative one.
  const std::string past = std::to_string(Interaction::ActionCount());
  // The data has ids 0 and 1, so past is 2. Skipped entries still carry a context or a counter
  // value that must be read past, or what follows them would be misread.
  IoTests::eTextReader reader("{Calls {\"x\" 99 1 {Info 0}} {0 1} {" + past +
                              " 1}} {Datas {-1 \"interaction_counter\" 5}}");
  state.Read(*reader);
  EXPECT_EQ(warnings.Count("Interaction: saved action id " + past + " out of range"), 1u);
  EXPECT_EQ(warnings.Count("Interaction: saved action id 99 out of range"), 1u);
  EXPECT_EQ(warnings.Count("Interaction: saved action id -1 out of range"), 1u);
  ASSERT_EQ(state.GetCalls().size(), 1u) << "the call of an action the data has is kept";
  EXPECT_EQ(state.GetCalls()[0].action, Interaction::GetActionById(0));
}

// A float steps by about 0.00098 s just below 16,384 s and by about 0.00195 s above it, so a whole
// millisecond is sure to come back only below that point. At 1073741.824 s the step is 0.125 s.
// The last delay, 2147483.75 s, is more milliseconds than a signed 32-bit number holds
// (2147483647).
TEST_F(SavedState, DelaysOfHoursWrittenReadAndWrittenAgainKeepTheirBytes) {
  // Seconds left as the fuzz target found them creep: delays of an hour and
  // more, and ones past what a float tells apart to the millisecond.
  const char* const block =
      R"({Calls {"x" 0 5633.624} {1 16777.217}} {Effects "boom" 1073741.824 "dust" 9876.543 "far" 2147483.75})";
  const auto written = [](const eEntityHandler& state) {
    return IoTests::Written([&](eSDLWriter& writer) { state.Write(writer); });
  };
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  IoTests::eTextReader reader(block);
  state.Read(*reader);
  ASSERT_EQ(state.GetCalls().size(), 2u);
  EXPECT_EQ(state.GetCalls()[0].due, 1000 + 5633624) << "below 16,384 s the millisecond comes back";
  // The first text need not equal the block, since reading may round a delay. What must hold is
  // that this text, read and written again, stays the same.
  const std::string first = written(state);

  const tRef<eGameEntity> loaded = Make("unit");
  eEntityHandler& back = State(*loaded);
  IoTests::eTextReader again(first);
  back.Read(*again);
  EXPECT_EQ(written(back), first);
  EXPECT_EQ(back.GetCalls()[0].due, state.GetCalls()[0].due);
  // Index 1 is dust at 9876.543 s, below the limit like the first call, so its due time must agree
  // to the millisecond; the longer delays are held only to the same text.
  EXPECT_EQ(back.GetEffects()[1].due, state.GetEffects()[1].due);
}

TEST_F(SavedState, ALinkedSoundFollowsItsEntityAndStopsWhenTheEntityLeaves) {
  Write("sound/sound.set", "{sound}");
  Write("sound/amb/engine.wav", DeviceTests::MakeSineWav(22050, 22050));
  Describe();
  Platform::Sound::UseDeterministicOutput();
  DeviceTests::eSoundOptions options;
  Startup::Menus().currentOptions.Bind([&] { return static_cast<DDA::eServer*>(&options); });
  CoreTests::eSavedVariable disable(*Core::FindVariable("snd_disable"));
  Core::FindVariable("snd_disable")->SetInt(0);
  Device::Sound::Manager().Init();
  const auto quant = [] {
    eEvent event{.id = Device::Sound::eManager::kEventQuant, .data = 0};
    eEvent::Send(event);
  };

  const tRef<eGameEntity> unit = Make("unit");
  const Vec3 start(10, 0, 0);
  unit->SetPlacement(&start, nullptr, eEntity::PlacePosition);
  eEntityHandler& state = State(*unit);
  state.LinkSound(eTag("engine"), "amb/engine");
  eEntityHandler::eLinkedSound* engine = state.FindLinkedSound(eTag("ENGINE"));
  ASSERT_NE(engine, nullptr);
  // The handle is stored in the link by hand, since it is what lets the state move and stop this
  // voice.
  engine->handle = Device::Sound::PlayLoop(engine->file, unit->GetPosition(), unit.Get());
  quant();
  const Device::Sound::eVoice* voice = Device::Sound::Manager().FindVoice(engine->handle);
  ASSERT_NE(voice, nullptr);
  ASSERT_TRUE(voice->IsPlaying());

  const Vec3 moved(30, 40, 0);
  unit->SetPlacement(&moved, nullptr, eEntity::PlacePosition);
  unit->NotifyTransform();
  // No quant is sent after the move, so the position must have reached the voice without one. The
  // start had y 0, so 40 can only come from the move.
  EXPECT_EQ(voice->GetStoredPosition().y, 40.0f);

  // Copied because the shutdown notice empties the list of linked sounds, and engine must not be
  // used after that.
  const int32_t handle = engine->handle;
  Entity::InteractionCalls().notify(&state, Entity::eInteractionCalls::NoticeShutdown, 0);
  quant();
  EXPECT_TRUE(state.GetLinkedSounds().empty());
  const Device::Sound::eVoice* stopped = Device::Sound::Manager().FindVoice(handle);
  EXPECT_TRUE(!stopped || !stopped->IsPlaying());

  Device::Sound::Manager().Shutdown();
  Startup::Menus().currentOptions.Unbind();
}

}  // namespace
