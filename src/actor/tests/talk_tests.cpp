// Talk: the talk table (merged entries, voices, frequencies, its errors),
// the talk extender's phrases (length, localised text, markup, sound
// behind the fog, a crewed vehicle's voice), its description block and
// owner check, and the talk generator kept apart from the game's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/talk.h"
#include "actor/talk_extender.h"
#include "actor/talk_table.h"
#include "actor/tests/fake_world.h"
#include "actor/vitality_extender.h"
#include "core/console.h"
#include "core/error.h"
#include "core/game_time.h"
#include "core/random.h"
#include "entity/placement/placer.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace TalkTests {

namespace {

using Actor::eTalkExtender;
using ActorTests::eFakeWorld;

// The directory holds both talk.set and the errors folder of malformed files; the trailing slash
// lets callers append a bare file name.
std::string TalkData() { return std::string(KESTRAND_TEST_DATA) + "/talk/"; }

// The inverse of an odd number modulo 2^32 (Newton's iteration).
uint32_t Inverse(uint32_t a) {
  // The argument has to be odd, as an even number has no inverse modulo 2^32. The square of an odd
  // number is 1 modulo 8, so starting from x = a already gives three correct low bits.
  uint32_t x = a;
  // Each round doubles the correct low bits: 3, 6, 12, 24, 48, so all 32 are right before the loop
  // ends. For a = 3 the first round gives 3 * (2 - 9) = -21, and 3 * -21 = -63 is 1 modulo 64.
  // Unsigned wraparound supplies the modulus.
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}

// A generator state whose next draw is exactly 0.
eRandom ZeroDraw() {
  // Solves seed * kMultiplier + kIncrement = 0 modulo 2^32 for the seed, so one generator step
  // from it lands on 0.
  const uint32_t seed = (0u - eRandom::kIncrement) * Inverse(eRandom::kMultiplier);
  return eRandom(seed, 0);
}

// Loads the talk table from test data and stands in for the human lookups of voice and
// nationality. Tests steer the voice through voice_, which the bound lambda reads at each call,
// and the clock starts at 10000 ms, the base of the times expected below.
class Talk : public testing::Test {
 protected:
  // The file has to be mounted before the table is loaded, since loading reads it by its resource
  // name.
  Talk() {
    IO::Repository::Mount(TalkData() + "talk.set", "resource/set/talk.set");
    Actor::LoadTalkTable();
    Actor::SeedTalkRandom();
    Actor::HumanCalls().breedVoice.Bind([this](const eActor*) { return voice_; });
    Actor::HumanCalls().breedNationality.Bind([](const eActor*) { return eTag("german"); });
    world_.SetTime(10000);
  }
  // The table, the localised texts and the mounted file outlive the fixture object, so they are
  // taken down here to keep one test's data out of the next.
  ~Talk() override {
    Actor::ClearTalkTable();
    Core::ResetTextsForTests();
    IO::Repository::Remove(eResourceName("/set/talk.set"));
  }

  // A human who may talk, with a talk extender refreshed at 10 s.
  tRef<eActor> Soldier() {
    // The tag comes first because an actor without it says nothing, as
    // APhraseShowsItsTextForItsLength checks. The refresh event then sets the voice variant and
    // the next idle time.
    tRef<eActor> soldier = world_.NewHuman();
    soldier->SetTaggedFlag(eTag("talk"), true);
    soldier->GetOrCreateExtender(eTag("talk"));
    soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
    return soldier;
  }
  // The actor must already own a talk extender. The reference is to the live object, so a test can
  // keep it and watch the state change after later events.
  static eTalkExtender& TalkOf(const eActor& actor) { return *eTalkExtender::Of(&actor); }
  // The name has to be in the loaded table; it is streamed into the failure message to tell which
  // lookup went wrong.
  static const Actor::eTalk& Entry(const char* name) {
    const Actor::eTalk* talk = Actor::FindTalk(name);
    EXPECT_NE(talk, nullptr) << name;
    return *talk;
  }
  // The text of the line the variant chooses, "<none>" for none.
  static std::string Chosen(const char* name, int32_t variant, const char* language = "german") {
    // The scope makes the talk generator current, so the frequency roll draws from the state a
    // test put into GetTalkRandom().
    const Actor::eTalkRandomScope scope;
    const Actor::eTalkPhrase* phrase = Actor::ChoosePhrase(Entry(name), eTag(language), variant);
    return phrase ? phrase->text : "<none>";
  }
  // Filters the fake world's journal by call name; each entry that remains is the call name
  // followed by the sound it was given.
  std::vector<std::string> Sounds() const { return world_.Journal({"Actor::eTalkExtender::PlaySound"}); }

  eFakeWorld world_;
  // Empty at the start, which makes a human's talker fall back to the bound nationality, "german".
  eTag voice_;
};

TEST_F(Talk, EntriesOfOneNameMergeAndTheLaterFrequencyWins) {
  const Actor::eTalk& selection = Entry("SELECTION");
  EXPECT_EQ(selection.freq, 1.0f);
  // The sizes are asserted, not just expected, because the lines below index into both lists.
  ASSERT_EQ(selection.languages.size(), 1u);
  ASSERT_EQ(selection.languages[0].phrases.size(), 2u);
  EXPECT_EQ(selection.languages[0].phrases[0].text, "jawohl");
  EXPECT_EQ(selection.languages[0].phrases[1].text, "zu befehl");
  const Actor::eTalkPhrase& greeting = Entry("greeting").languages.at(0).phrases.at(0);
  EXPECT_EQ(Entry("greeting").languages[0].name, eTag("german")) << "the last language wins";
  EXPECT_EQ(greeting.text_dbg, "dbg greeting");
  EXPECT_EQ(greeting.sound, "Voice/Hello");
  EXPECT_EQ(Entry("mute").languages[0].phrases[1].voice, -1) << "the default voice";
  // The lookup above used "SELECTION" while the list gives "selection": names are found whatever
  // their case. Merged entries must also appear under a single name.
  const std::vector<std::string> names = Actor::ListTalkNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], "selection");
  EXPECT_EQ(std::count(names.begin(), names.end(), "selection"), 1);
}

TEST_F(Talk, FileErrorsAreUnexpectedTokens) {
  for (const char* file : {"not_talk.set", "entry_keyword.set", "phrase_keyword.set"}) {
    SCOPED_TRACE(file);
    const std::string name = "/set/talk_errors/" + std::string(file);
    IO::Repository::Mount(TalkData() + "errors/" + file, "resource" + name);
    // The entries are read straight from the malformed file, leaving the fixture's table out of
    // it. Substrings are compared, so the rest of the message may differ from file to file.
    const std::string message = CoreTests::RaisedMessage([&] {
      eSDLReader reader{eResourceName(name), "talks"};
      Actor::LoadTalkEntries(reader);
      reader.Close();
    });
    EXPECT_NE(message.find("unexpected token"), std::string::npos) << message;
    EXPECT_NE(message.find("(eactortalkextender, "), std::string::npos) << message;
    IO::Repository::Remove(eResourceName(name));
  }
}

TEST_F(Talk, TheVoiceVariantPicksTheVoiceNumber) {
  // The expected texts follow the variant modulo the three voices: 7 leaves 1 and gives "two", 15
  // leaves 0 and gives "one".
  const struct {
    int32_t variant;
    const char* text;
  } cases[] = {{0, "one"}, {3, "one"}, {6, "one"}, {1, "two"}, {4, "two"}, {7, "two"}, {2, "three"}, {15, "one"}};
  for (const auto& c : cases) EXPECT_EQ(Chosen("voices", c.variant), c.text) << c.variant;
  EXPECT_EQ(Chosen("voices", 1, "english"), "yes") << "a list of voice 1 only: every variant says it";
  for (int32_t variant = 0; variant < 16; ++variant) EXPECT_EQ(Chosen("mute", variant), "<none>") << variant;
  EXPECT_EQ(Chosen("voices", 0, "russian"), "<none>") << "no list for the language";
}

TEST_F(Talk, FrequencyRolls) {
  // 1.0 passes whatever the draw; 0.0 only when the draw is exactly 0.
  for (uint32_t seed : {1u, 0x12345678u, 0xFFFFFFFFu}) {
    Actor::GetTalkRandom() = eRandom(seed, 0);
    EXPECT_EQ(Chosen("tank_selection", 0), "panzer bereit") << seed;
    // Choosing a phrase advances the generator, so it is set back to the same seed; both entries
    // then face the same draw.
    Actor::GetTalkRandom() = eRandom(seed, 0);
    EXPECT_EQ(Chosen("never", 0), "<none>") << seed;
  }
  // Passing a frequency of 0.0 on a draw of 0 shows that the comparison includes equality.
  Actor::GetTalkRandom() = ZeroDraw();
  EXPECT_EQ(Chosen("never", 0), "rarely");
}

TEST_F(Talk, APhraseShowsItsTextForItsLength) {
  // Made without Soldier(), so the human starts without the "talk" tag and the first phrase must
  // be refused although the extender exists.
  const tRef<eActor> soldier = world_.NewHuman();
  soldier->GetOrCreateExtender(eTag("talk"));
  Actor::SayPhrase(soldier.Get(), "long");
  EXPECT_FALSE(TalkOf(*soldier).IsShowing()) << "without the ability to talk";
  soldier->SetTaggedFlag(eTag("talk"), true);
  Actor::SayPhrase(soldier.Get(), "long");
  const eTalkExtender& talk = TalkOf(*soldier);
  ASSERT_TRUE(talk.IsShowing());
  EXPECT_EQ(talk.GetShownText(), "<e(shadow)c(00ff00)>abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwx");
  // The 50 letters are the text without its markup prefix: 10000 + 2000 + 50 * 20 = 13000.
  EXPECT_EQ(talk.GetTextEnd(), 13000) << "2 s + 50 x 0.02 s";
  // The end time is exclusive: at 12999 the text is still shown, at 13000 the quant event hides it
  // and resets the end to 0.
  world_.SetTime(12999);
  soldier->SetActorState(eActor::StateOperatable, true);
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_TRUE(talk.IsShowing());
  world_.SetTime(13000);
  soldier->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_FALSE(talk.IsShowing());
  EXPECT_EQ(talk.GetTextEnd(), 0);
}

TEST_F(Talk, TheTextIsLocalisedAndTheSoundPlaysOnlyThroughTheFog) {
  const tRef<eActor> soldier = Soldier();
  // The text is set after the table was loaded, so the key has to be resolved later than loading
  // for "Guten Tag" to appear.
  Core::SetText("talk/hello", "Guten Tag");
  Actor::SayPhrase(soldier.Get(), "greeting");
  const eTalkExtender& talk = TalkOf(*soldier);
  EXPECT_EQ(talk.GetShownText(), "<e(shadow)c(00ff00)>Guten Tag");
  EXPECT_EQ(talk.GetDebugText(), "dbg greeting");
  EXPECT_TRUE(Sounds().empty()) << "hidden in the fog: silent";
  // The same phrase is said again with just this state changed, so the sound now heard comes from
  // being shown through the fog.
  soldier->SetState(eEntity::StateShownThroughFog, true);
  Actor::SayPhrase(soldier.Get(), "greeting");
  // Moving the clock separates a restarted time from a kept one: "Guten Tag" would end at 10000 +
  // 2000 + 9 * 20 = 12180, while "second" ends at 13120.
  world_.Advance(1000);
  Actor::SayPhrase(soldier.Get(), "other");
  EXPECT_EQ(talk.GetShownText(), "<e(shadow)c(00ff00)>second") << "the second phrase replaces the text";
  EXPECT_EQ(talk.GetTextEnd(), 11000 + 2000 + 120) << "and restarts its time";
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Actor::eTalkExtender::PlaySound voice/hello",
                                                "Actor::eTalkExtender::PlaySound voice/second"}));
  EXPECT_TRUE(world_.Journal({"Device::Sound::Stop"}).empty()) << "the first sound goes on";
}

TEST_F(Talk, ASpeakerWhoDiesFallsSilent) {
  const tRef<eActor> soldier = Soldier();
  auto* vitality = dynamic_cast<Actor::eVitalityExtender*>(soldier->GetOrCreateExtender(eTag("vitality")));
  ASSERT_NE(vitality, nullptr);
  Actor::SayPhrase(soldier.Get(), "greeting");
  ASSERT_TRUE(TalkOf(*soldier).IsShowing());
  // The clock stands still and no quant event is sent, so the text disappears because of the death
  // and not because its time ran out.
  vitality->Die();
  EXPECT_FALSE(TalkOf(*soldier).IsShowing());
}

TEST_F(Talk, ACrewedVehicleSpeaksWithItsFirstCrewMembersVoice) {
  const tRef<eActor> soldier = world_.NewHuman();
  const tRef<eActor> tank = world_.NewActor();
  tank->SetTaggedFlag(eTag("talk"), true);
  eTags tags;
  tags.FromString("tank vehicle", ' ');
  tank->SetTags(tags);
  tank->GetOrCreateExtender(eTag("talk"));
  tank->SendExtenderEvent(Entity::eExtender::EventRefresh);
  // The tank has the tag, the extender and the refresh, so the empty crew is what keeps it silent.
  Actor::SayPhrase(tank.Get(), "selection");
  EXPECT_FALSE(TalkOf(*tank).IsShowing()) << "no crew: no talker";
  Entity::ePlacer::ePlace place;
  place.name = eTag("commander");
  tank->CreatePlacer().AddPlace(place);
  // The occupant is set on the place looked up in the placer, not on the local variable it was
  // added from.
  tank->GetPlacer().FindPlace(eTag("commander"))->occupant.Set(soldier.Get());
  tank->SetActorState(eActor::StateOperatable, true);
  voice_ = eTag("German");
  EXPECT_EQ(Actor::GetTalker(*tank), eTag("german"));
  // The tank asks for "selection" but gets the text of the "tank_selection" entry, whose name
  // carries the prefix for its "tank" tag.
  Actor::SayPhrase(tank.Get(), "selection");
  EXPECT_EQ(TalkOf(*tank).GetShownText(), "<e(shadow)c(00ff00)>panzer bereit") << "the \"tank_\" entry";
  tank->SetActorState(eActor::StateOperatable, false);
  EXPECT_TRUE(Actor::GetTalker(*tank).IsEmpty()) << "a vehicle that cannot act has no talker";
  voice_ = eTag();
  EXPECT_EQ(Actor::GetTalker(*soldier), eTag("german")) << "no voice: the nationality";
}

TEST_F(Talk, TalkLeavesTheGameGeneratorAlone) {
  const tRef<eActor> soldier = Soldier();
  // Seed 777 and count 5 are a known starting state; any draw taken from the game's generator
  // would change the count.
  Core::g_GameRandom = eRandom(777, 5);
  eRandom* const game = &Core::g_GameRandom;
  const Core::eRandomScope current(Core::g_GameRandom);
  const uint32_t talkCount = Actor::GetTalkRandom().GetCount();
  Actor::SayPhrase(soldier.Get(), "voices");
  Actor::RaiseTalkEvent(soldier.Get(), {3, 0});
  EXPECT_EQ(Core::g_CurrentRandom, game);
  EXPECT_EQ(Core::g_GameRandom.GetSeed(), 777u);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), 5u);
  EXPECT_GT(Actor::GetTalkRandom().GetCount(), talkCount) << "the phrase drew from the talk generator";
  {
    // A scope inside another keeps the talk generator's draws.
    const Actor::eTalkRandomScope outer;
    const uint32_t before = Actor::GetTalkRandom().GetCount();
    {
      const Actor::eTalkRandomScope inner;
      (void)Core::Random();
    }
    // Leaving the inner scope must not roll the talk generator back to where the outer scope found
    // it, so its one draw still counts.
    EXPECT_EQ(Actor::GetTalkRandom().GetCount(), before + 1);
  }
  // A step that fails inside the scope still gives the game its generator
  // back as it was.
  EXPECT_THROW(
      {
        const Actor::eTalkRandomScope scope;
        Core::g_GameRandom.Next();
        (void)Core::Random();
        throw Error::eFatal();
      },
      Error::eFatal);
  // The step drew from g_GameRandom directly, yet seed and count are back at 777 and 5: the scope
  // restores the generator's state as well as the current pointer, even while an exception
  // unwinds.
  EXPECT_EQ(Core::g_CurrentRandom, game);
  EXPECT_EQ(Core::g_GameRandom.GetSeed(), 777u);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), 5u);
}

TEST_F(Talk, TheDescriptionBlockAndTheOwner) {
  eTalkExtender extender;
  {
    // A block can be loaded into an extender that belongs to no actor; the talker read as "German"
    // compares equal to "german".
    IoTests::eTextReader reader("{talker \"German\"}");
    extender.LoadBlocks(*reader);
  }
  EXPECT_EQ(extender.GetTalker(), eTag("german"));
  const std::string message = CoreTests::FatalMessage([&] {
    IoTests::eTextReader reader("{voice 3}");
    extender.LoadBlocks(*reader);
  });
  EXPECT_EQ(message, "unexpected token");
  // A plain game entity, not an actor, so creating the talk extender on it must end in the fatal
  // error.
  tRef<eGameEntity> house(new eGameEntity(), kAdoptRef);
  EXPECT_EQ(CoreTests::FatalMessage([&] { house->GetOrCreateExtender(eTag("talk")); }),
            "Talk extender can be used only with Actor");
  const tRef<eResource> copy = extender.New();
  // New() gives a separate extender and CopyFrom carries the talker over to it.
  static_cast<eTalkExtender*>(copy.Get())->CopyFrom(extender, 0);
  EXPECT_EQ(static_cast<eTalkExtender*>(copy.Get())->GetTalker(), eTag("german")) << "copied with the description";
}

TEST_F(Talk, TheRefreshStartsTheVoiceAndTheIdleTime) {
  const tRef<eActor> soldier = Soldier();
  const eTalkExtender& talk = TalkOf(*soldier);
  EXPECT_GE(talk.GetVoiceVariant(), 0);
  EXPECT_LE(talk.GetVoiceVariant(), 15);
  // The idle time is drawn between 15 and 45 s after the refresh at 10 s, so it lies from 25000 to
  // 55000 ms.
  EXPECT_GE(talk.GetNextIdle(), 10000 + 15000);
  EXPECT_LE(talk.GetNextIdle(), 10000 + 45000);
  EXPECT_EQ(CoreTests::FatalMessage([&] { Actor::RaiseTalkEvent(soldier.Get(), {27, 0}); }), "Unknown talk event id");
  // With a null actor the bad id is still reported, so the id is checked before a missing speaker
  // could end the call quietly.
  EXPECT_EQ(CoreTests::FatalMessage([&] { Actor::RaiseTalkEvent(nullptr, {-1, 0}); }), "Unknown talk event id");
}

}  // namespace

}  // namespace TalkTests
