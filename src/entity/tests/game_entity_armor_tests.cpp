// A game entity's armour: a table of projectile and blast hits against one
// armoured volume, which setting a hit finds, the "Armor" block and its
// errors, how recorded wounds weaken the spot, and the break-armour event.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/interaction_info.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

// "steel" halves pierce damage and doubles blasts; "soft" takes both whole.
// Both know wounds of calibres in (5, 9], so hits leave marks on them.
constexpr const char* kMaterials =
    R"({materials {steel {Efficiency {Pierce 0.5} {Blast 2}} {Damage {Radius 1}} {Wound {Range 5 9} {Stage}}})"
    R"( {soft {Damage {Radius 1}} {Wound {Range 5 9} {Stage}}}})";

// Each test starts with the two materials loaded and ends with them cleared. The scene and service
// doubles are members, so they already exist when the constructor body loads the materials.
class Armour : public ::testing::Test {
 protected:
  Armour() {
    // The text has to be stored under this path before LoadMaterials runs, since that is where the
    // materials are read from.
    IoTests::PutMemoryFile("resource/set/material.set", kMaterials);
    Entity::LoadMaterials();
  }
  // The materials are held outside the fixture and would otherwise still be there for the next
  // test.
  ~Armour() override { Entity::ClearMaterials(); }

  // A tank with a steel hull and a soft hatch, every side 10 thick, and the
  // armour block given.
  tRef<eGameEntity> Tank(const std::string& armour) {
    // The given text lands inside the Armor block, so a test writes just its settings; an empty
    // text leaves a block without any. The member keeps the latest prototype, and a second call in
    // the same test replaces it.
    prototype_ = ParseGameEntity(
        R"({game_entity {Skeleton {Bone "body"}})"
        R"( {Volume "hull" {Bone "body"} {Box 4 4 2} {Thickness 10} {Material "steel"}})"
        R"( {Volume "hatch" {Bone "body"} {Box 1 1 1} {Position 0 0 2} {Thickness 10} {Material "soft"}})"
        R"( {Armor )" +
        armour + "}}");
    return GameCopyOf(*prototype_);
  }
  // The volume is looked up in the entity passed in, so a hit belongs to that entity and should
  // not be reused for another tank.
  static eArmorHit HitOn(eGameEntity& entity, const char* volume, int32_t side = 0, Vec3 point = Vec3(0, 0, 1)) {
    eArmorHit hit;
    hit.point = point;
    hit.direction = Vec3(0, 1, 0);
    hit.side = side;
    hit.volume = entity.GetVolumeSet().Find(eTag(volume));
    return hit;
  }
  // The amount is stated in armour units. The default calibre of 0 lies outside the materials'
  // wound range of 5 to 9; a test that wants a mark has to pass one.
  static eArmorDamage Damage(float armourUnits, uint8_t flags = 0, float calibre = 0.0f) {
    eArmorDamage damage;
    damage.flags = flags;
    damage.calibre = calibre;
    damage.value.Set(Entity::eDamageValue::KindArmour, armourUnits);
    return damage;
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  tRef<eGameEntity> prototype_;
};

TEST_F(Armour, ATableOfPierceAndBlastHits) {
  struct eCase {
    const char* name;
    const char* armour;
    const char* volume;
    // Picks one of a setting's four thicknesses. With 40 20 10 5, a hit of 15 does not get through
    // on side 3, which has 20, but does on side 4, which has 10. Side -1 falls back to the first
    // number, 40.
    int32_t side;
    bool blast;
    bool harmless;
    // The amount before any efficiency is applied, and the one the threshold looks at. That is why
    // a blast of 0.5 on steel does nothing, although doubled it would be 1.
    float value;
    // Flags the damage carries into the call. 0x10 makes the hit ignore max_absorb, and it must
    // still be set in the result.
    uint8_t flagsIn;
    uint8_t flags;
    // The amount left in the damage after the call. A hit that does nothing leaves it as it came
    // in.
    float result;
  };
  // Pierce on steel counts half: 0.6 becomes 0.3, and 20 is first held to the thickness of 10 and
  // then halved to 5. The soft hatch takes the full 10, which uses it up. A blast of 8 on steel
  // counts as 16, and 5 is the amount that exactly spends 10. With a limit of 4, a blast of 3
  // counts as 6 and is cut to 4.
  const eCase cases[] = {
      // Thickness 10, threshold 5 %: 0.5 does nothing at all.
      {"at the threshold", "", "hull", 0, false, false, 0.5f, 0, 0, 0.5f},
      {"just above it", "", "hull", 0, false, false, 0.6f, 0, 0x1, 0.3f},
      {"through, efficiency x E", "", "hull", 0, false, false, 20.0f, 0, 0x1 | 0x2, 5.0f},
      {"through and used up", "", "hatch", 0, false, false, 20.0f, 0, 0x1 | 0x2 | 0x4, 10.0f},
      {"cut by the limit", R"({setting "a" {max_absorb 3}})", "hull", 0, false, false, 20.0f, 0, 0x1 | 0x2, 3.0f},
      {"limit ignored", R"({setting "a" {max_absorb 3}})", "hull", 0, false, false, 20.0f, 0x10, 0x10 | 0x1 | 0x2,
       5.0f},
      {"harmless", "", "hull", 0, false, true, 20.0f, 0, 0x1, 0.05f},
      {"harmless, soft", "", "hatch", 0, false, true, 1000.0f, 0, 0x1, 0.1f},
      {"side of a setting", R"({setting "a" {thickness 40 20 10 5}})", "hull", 3, false, false, 15.0f, 0, 0x1, 7.5f},
      {"rear of a setting", R"({setting "a" {thickness 40 20 10 5}})", "hull", 4, false, false, 15.0f, 0, 0x1 | 0x2,
       5.0f},
      {"no side is the front", R"({setting "a" {thickness 40 20 10 5}})", "hull", -1, false, false, 15.0f, 0, 0x1,
       7.5f},
      {"blast too weak", "", "hull", 0, true, false, 0.5f, 0, 0, 0.5f},
      {"blast taken", "", "hull", 0, true, false, 3.0f, 0, 0x1, 3.0f},
      {"blast through", "", "hull", 0, true, false, 8.0f, 0, 0x1 | 0x4, 5.0f},
      {"blast cut by the limit", R"({setting "a" {max_absorb 4}})", "hull", 0, true, false, 3.0f, 0, 0x1 | 0x8, 4.0f},
      {"blast limit ignored", R"({setting "a" {max_absorb 4}})", "hull", 0, true, false, 3.0f, 0x10, 0x10 | 0x1, 3.0f},
      {"harmless blast", "", "hull", 0, true, true, 300.0f, 0, 0x1, 0.1f},
  };
  for (const eCase& c : cases) {
    // A fresh tank for each row, because the settings differ and nothing from an earlier hit may
    // carry over.
    const tRef<eGameEntity> tank = Tank(c.armour);
    tank->SetImpregnability(c.harmless ? eGameEntity::ImpregnabilityHarmless : eGameEntity::ImpregnabilityDisabled);
    const eArmorHit hit = HitOn(*tank, c.volume, c.side);
    eArmorDamage damage = Damage(c.value, c.flagsIn);
    // Both calls work on the damage in place: they read the amount and flags from it and write the
    // outcome back, which is what the checks below compare.
    if (c.blast) {
      tank->GetArmour().Blast(hit, damage);
    } else {
      tank->GetArmour().Pierce(hit, damage);
    }
    EXPECT_EQ(damage.flags, c.flags) << c.name;
    EXPECT_FLOAT_EQ(damage.value.amount, c.result) << c.name;
    // The amount changes but its unit must not, since callers go on to use the value as armour
    // units.
    EXPECT_EQ(damage.value.kind, Entity::eDamageValue::KindArmour) << c.name;
  }
}

TEST_F(Armour, AHarmlessEntityNeverTakesMoreThanOnePercentOfItsThickness) {
  const tRef<eGameEntity> tank = Tank("");
  tank->SetImpregnability(eGameEntity::ImpregnabilityHarmless);
  // The values run from just above the threshold of 0.5, past the thickness of 10, to a million.
  // One percent of 10 is 0.1, so the cap has to hold for hits that would get through as well as
  // for those that would not.
  for (float value : {0.6f, 1.0f, 9.99f, 10.0f, 1e6f}) {
    for (const char* volume : {"hull", "hatch"}) {
      eArmorDamage damage = Damage(value);
      tank->GetArmour().Pierce(HitOn(*tank, volume), damage);
      EXPECT_LE(damage.value.amount, 0.1f) << value << volume;
      // The damage is built anew because Pierce has already overwritten it with its capped result;
      // without this the blast would be tested with a tiny amount.
      damage = Damage(value);
      tank->GetArmour().Blast(HitOn(*tank, volume), damage);
      EXPECT_LE(damage.value.amount, 0.1f) << value << volume;
    }
  }
}

TEST_F(Armour, TheFirstMatchingSettingWinsAndOneWithoutVolumesMatchesAll) {
  // The order of the settings is the point here: "rest" names no volumes and so takes whatever
  // "top" has left, which means "late" is not reached although it names the hull exactly.
  const tRef<eGameEntity> tank = Tank(R"({setting "top" {volumes "hat*" "x"} {thickness 1}})"
                                      R"( {setting "rest" {thickness 2}})"
                                      R"( {setting "late" {volumes "hull"} {thickness 3}})");
  const eGameEntityArmor& armour = tank->GetArmour();
  // The mask "hat*" covers "hatch". The second mask, "x", matches nothing on this tank; one
  // fitting mask in the list is enough.
  EXPECT_EQ(armour.FindSetting(HitOn(*tank, "hatch")).name, eTag("top"));
  EXPECT_EQ(armour.FindSetting(HitOn(*tank, "hull")).name, eTag("rest"));
  EXPECT_EQ(armour.GetThickness(HitOn(*tank, "hull")), 2.0f);

  // Without a match the shared default: the volume's own thickness.
  const tRef<eGameEntity> other = Tank(R"({setting "top" {volumes "hat*"} {thickness 1}})");
  // An empty name marks the shared default setting. With it the hull keeps the 10 from its own
  // description, while the hatch takes the 1 from "top".
  EXPECT_TRUE(other->GetArmour().FindSetting(HitOn(*other, "hull")).name.IsEmpty());
  EXPECT_EQ(other->GetArmour().GetThickness(HitOn(*other, "hull")), 10.0f);
  EXPECT_EQ(other->GetArmour().GetThickness(HitOn(*other, "hatch")), 1.0f);
}

TEST(ArmourMasks, StarStandsForAnyRun) {
  struct eCase {
    const char* name;
    const char* mask;
    bool match;
  };
  // The mask has to cover the whole name, so "hul" does not fit "hull". A star may stand for
  // nothing: "a*ab" fits "aab". It must also be able to take more than the first chance offers:
  // for "*ab" on "abab" it has to swallow the first "ab", so a matcher that stops at the earliest
  // fit would fail.
  for (const eCase& c : std::vector<eCase>{{"hull", "hull", true},
                                           {"hull", "hul", false},
                                           {"hull", "*", true},
                                           {"", "*", true},
                                           {"", "", true},
                                           {"hull_front", "hull*", true},
                                           {"hull_front", "*front", true},
                                           {"hull_front", "h*l*t", true},
                                           {"abab", "*ab", true},
                                           {"aab", "a*ab", true},
                                           {"hull", "hull*x", false},
                                           {"turret", "hull*", false}}) {
    EXPECT_EQ(MatchVolumeMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
  }
}

TEST_F(Armour, TheBlockReadsEveryEntryAndALaterBlockContinuesASetting) {
  // Three blocks but two settings: "Main" and "main" are the same name apart from case, so the
  // third block adds to the first and does not start a new setting.
  const tRef<eGameEntity> tank =
      Tank(R"({setting "Main" {max_absorb 7} {threshold 0.25} {volumes "a" "b*"} {thickness 4 3}})"
           R"( {setting "second" {thickness 9} {whole_wound} {disable_damage_acc 1}})"
           R"( {setting "main" {volumes "c"} {whole_wound 0} {disable_damage_acc}})");
  const std::vector<eGameEntityArmor::eSetting>& settings = tank->GetArmour().GetSettings();
  ASSERT_EQ(settings.size(), 2u);
  const eGameEntityArmor::eSetting& main = settings[0];
  EXPECT_EQ(main.name, eTag("main"));
  // Given only in the first block. The later block does not mention it, so it must survive the
  // continuation, as must the threshold.
  EXPECT_EQ(main.maxAbsorb, 7.0f);
  EXPECT_EQ(main.threshold, 0.25f);
  // The continuation appends its masks to the list and does not replace it.
  EXPECT_EQ(main.volumes, (std::vector<std::string>{"a", "b*", "c"}));
  // Of two numbers the first goes to the front and the second to the three other sides. A single
  // number, as in "second", fills all four.
  EXPECT_EQ(main.thickness, (std::array<float, 4>{4, 3, 3, 3}));
  // A flag written without a number is switched on and one with 0 is switched off, so "main" ends
  // with the accumulation flag alone.
  EXPECT_EQ(main.flags, eGameEntityArmor::eSetting::FlagNoAccumulation);
  EXPECT_EQ(settings[1].thickness, (std::array<float, 4>{9, 9, 9, 9}));
  EXPECT_EQ(settings[1].flags,
            eGameEntityArmor::eSetting::FlagNoAccumulation | eGameEntityArmor::eSetting::FlagWholeWound);

  // Armour can be read on its own, without an entity around it. Four numbers are taken one per
  // side, in the order written.
  eGameEntityArmor four;
  IoTests::eTextReader reader(R"({setting "x" {thickness 1 2 3 4}})");
  four.Read(*reader);
  EXPECT_EQ(four.GetSettings()[0].thickness, (std::array<float, 4>{1, 2, 3, 4}));
  // The copy of the prototype's armour carries the settings and factor.
  EXPECT_EQ(prototype_->GetArmour().GetSettings().size(), 2u);
}

TEST_F(Armour, MisplacedWordsAndAThreeNumberThicknessAreFatal) {
  struct eCase {
    const char* text;
    const char* message;
  };
  // One, two or four thicknesses are accepted; after a third number the reader insists on the
  // fourth, hence its own message. The other rows put an unknown word inside a setting, an unknown
  // block beside one, or a setting's entry after the setting has closed.
  for (const eCase& c : std::vector<eCase>{{R"({setting "x" {thickness 1 2 3}})", "Number expected!"},
                                           {R"({setting "x" {thick 1}})", "unexpected token"},
                                           {R"({setting "x" {volumes "a"} {max 1}})", "unexpected token"},
                                           {R"({settings "x"})", "unexpected token"},
                                           {R"({setting "x"} {volumes "a"})", "unexpected token"},
                                           {R"({wounds {scar "hull" 0 0}})", "unexpected token"}}) {
    // A new armour per row, as a fatal error leaves the reading half done. The reader is created
    // inside the call, so an error raised while setting it up is caught as well.
    eGameEntityArmor armour;
    EXPECT_EQ(CoreTests::FatalMessage([&] {
                IoTests::eTextReader reader(c.text);
                armour.Read(*reader);
              }),
              c.message)
        << c.text;
  }
}

TEST_F(Armour, AWoundWeakensTheSpotUntilAHitThereDestroysIt) {
  const tRef<eGameEntity> tank = Tank("");
  eGameEntityArmor& armour = tank->GetArmour();
  const eArmorHit hit = HitOn(*tank, "hull");
  // 6 units of 10 recorded: the spot is 4 thick, a spot 2 m away is not.
  eArmorDamage damage = Damage(8.0f, 0, 7.0f);
  // The calibre of 7 lies within the range both materials know. The hit comes first because it
  // sets the engaged flag that AddWound requires; 8 units pass the threshold but, halved to 4, do
  // not wear out the 10.
  armour.Pierce(hit, damage);
  EXPECT_EQ(damage.flags, 0x1);
  armour.AddWound(hit, Entity::eDamageValue{Entity::eDamageValue::KindArmour, 6.0f}, damage);
  EXPECT_FLOAT_EQ(armour.GetEffectiveThickness(hit), 4.0f);
  EXPECT_FLOAT_EQ(armour.GetEffectiveThickness(HitOn(*tank, "hull", 0, Vec3(0, 0, 41))), 10.0f);
  // The plain thickness ignores wounds. Code that needs what is left at the spot has to ask for
  // the effective one, here 10 - 6 = 4.
  EXPECT_EQ(armour.GetThickness(hit), 10.0f);

  // The same 8 units as in the first hit, this time at the weakened spot, so the different outcome
  // is due to the wound alone.
  damage = Damage(8.0f);
  armour.Pierce(hit, damage);
  EXPECT_EQ(damage.flags, 0x1 | 0x4);  // 0.5 x 8 = 4 reaches what is left

  // A blast's value counts by the material's blast efficiency unless the
  // absorb limit cut it.
  const tRef<eGameEntity> other = Tank("");
  const eArmorHit far = HitOn(*other, "hull");
  eArmorDamage blast = Damage(1.0f);
  // The flag is set by hand, because no Blast call is made here and AddWound would otherwise
  // record nothing.
  blast.flags = eArmorDamage::FlagEngaged;
  other->GetArmour().AddWound(far, Entity::eDamageValue{Entity::eDamageValue::KindBlast, 1.0f}, blast);
  // Steel doubles blasts, so a value of 1 takes 2 from the thickness: 10 - 2 = 8.
  EXPECT_FLOAT_EQ(other->GetArmour().GetEffectiveThickness(far), 8.0f);
  blast.flags |= eArmorDamage::FlagBlastAbsorbed;
  // With the absorbed flag set, the value counts as it stands: the second wound takes 1 more, and
  // the two add up to 10 - 2 - 1 = 7.
  other->GetArmour().AddWound(far, Entity::eDamageValue{Entity::eDamageValue::KindBlast, 1.0f}, blast);
  EXPECT_FLOAT_EQ(other->GetArmour().GetEffectiveThickness(far), 7.0f);
}

TEST_F(Armour, NoWoundIsRecordedWhenNotEngagedDisabledOrOnTheSharedArmour) {
  // The setting covers the hatch alone, so the hull can still record wounds and serve as the
  // counter-check.
  const tRef<eGameEntity> tank = Tank(R"({setting "off" {volumes "hatch"} {disable_damage_acc}})");
  const Entity::eDamageValue value{Entity::eDamageValue::KindArmour, 5.0f};
  const eArmorDamage engaged = Damage(5.0f, eArmorDamage::FlagEngaged);
  // Two refusals for different reasons: the first damage lacks the engaged flag, the second has it
  // but hits a volume whose setting turns accumulation off.
  tank->GetArmour().AddWound(HitOn(*tank, "hull"), value, Damage(5.0f));
  tank->GetArmour().AddWound(HitOn(*tank, "hatch"), value, engaged);
  EXPECT_TRUE(tank->GetArmour().GetWounds().Damages().empty());
  // The same volume and value as in the first call, now engaged. It shows that the empty list
  // above came from the two rules and not from a hit that could not be recorded anyway.
  tank->GetArmour().AddWound(HitOn(*tank, "hull"), value, engaged);
  EXPECT_EQ(tank->GetArmour().GetWounds().Damages().size(), 1u);

  // A description without an Armor block gets no armour of its own and uses the shared default.
  const tRef<eGameEntity> plain =
      ParseGameEntity(R"({game_entity {Volume "hull" {Box 1 1 1} {Thickness 10} {Material "soft"}}})");
  eGameEntityArmor& shared = plain->GetArmour();
  ASSERT_EQ(&shared, &eGameEntityArmor::Default());
  // The default is shared between entities, so a wound stored in it would weaken all the others
  // that use it. The call has to pass without leaving anything behind.
  shared.AddWound(HitOn(*plain, "hull"), value, engaged);
  EXPECT_TRUE(shared.GetWounds().IsEmpty());
}

TEST_F(Armour, ImpregnabilityIsKeptToItsThreeValues) {
  const tRef<eGameEntity> tank = Tank("");
  for (const auto& [written, kept] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 0}}) {
    // Values outside 0 to 2 go to the nearer end: 3 is kept as 2 and -1 as 0. The same tank is
    // reused, so each write must also fully replace the one before.
    tank->SetImpregnability(written);
    EXPECT_EQ(tank->GetImpregnability(), kept) << written;
  }
  // The neighbouring flags stay as they were.
  EXPECT_TRUE(tank->HasFlag(eGameEntity::FlagDiscovered));
}

TEST_F(Armour, BreakingTheArmourRunsTheTypesHandlerWithTheValueInArmourUnitsAndItsKind) {
  using Interaction::eInfo;
  const tRef<eGameEntity> tank = Tank("");
  Entity::eVolume* hull = tank->GetVolumeSet().Find(eTag("hull"));
  // Tells the services that this entity type answers the event with handler 9, the number the
  // recorded runs are checked against.
  services_.slots[Entity::eInteractionCalls::SlotBreakArmour] = 9;
  // Ten armour units to one unit of any other kind.
  Entity::ItemCalls().convertDamage.Bind(
      [](int32_t from, float amount, int32_t to) { return from == to ? amount : amount * 10.0f; });
  // Holds copies of what the handler saw, since the info arrives as a reference and is not kept
  // beyond the call.
  struct eRun {
    int handler;
    float value;
    std::string kind;
    uint32_t flags;
  };
  std::vector<eRun> runs;
  Physics::InteractionCalls().runHandler.Bind([&](const eInfo& info, int handler) {
    runs.push_back({handler, info.GetData(), info.GetName().GetText(), info.GetFlags()});
  });
  bool broken = false;
  std::vector<std::string> asked;
  // Notes each component asked about and answers with the current value of broken, so a test step
  // can change the answer without binding again.
  Entity::ActorCalls().isComponentBroken.Bind([&](const eGameEntity*, const eTag& component) {
    asked.push_back(component.GetText());
    return broken;
  });
  // Either form: the context alone, or with its entity and volume given as
  // the game's types (the hit code's).
  bool given = false;
  // Raises the event for the hull and returns the context, so that a caller can also see what was
  // filled in when no handler ran. Which of the two forms is used depends on given, which the loop
  // below switches.
  const auto raise = [&](int32_t kind, float amount) {
    eInfo context(tank.Get());
    context.SetVolume(hull);
    Entity::eDamageValue value;
    value.Set(kind, amount);
    if (given) {
      Entity::RaiseArmorBreak(context, value, *tank, hull);
    } else {
      Entity::RaiseArmorBreak(context, value);
    }
    return context;
  };

  // Pierce and blast are converted, 3 to 30 and 2 to 20, and leave their kind as the name. A value
  // already in armour units passes unchanged and sets no name, so the name flag is missing in that
  // row.
  const struct {
    int32_t kind;
    float amount;
    float value;
    const char* tag;
    uint32_t flags;
  } cases[] = {
      {Entity::eDamageValue::KindPierce, 3.0f, 30.0f, "pierce", eInfo::FlagVolume | eInfo::FlagData | eInfo::FlagName},
      {Entity::eDamageValue::KindBlast, 2.0f, 20.0f, "blast", eInfo::FlagVolume | eInfo::FlagData | eInfo::FlagName},
      {Entity::eDamageValue::KindArmour, 4.0f, 4.0f, "", eInfo::FlagVolume | eInfo::FlagData},
  };
  for (const bool form : {false, true}) {
    SCOPED_TRACE(form ? "given" : "looked up");
    given = form;
    // The list is shared by both forms, and the check for exactly one question further down needs
    // it empty at the start of each.
    asked.clear();
    for (const auto& c : cases) {
      runs.clear();
      raise(c.kind, c.amount);
      EXPECT_EQ(runs.size(), 1u) << c.tag;
      // Looping over the runs instead of taking the first avoids reading from an empty list when
      // the count check above has failed without ending the test.
      for (const eRun& run : runs) {
        EXPECT_EQ(run.handler, 9) << c.tag;
        EXPECT_FLOAT_EQ(run.value, c.value) << c.tag;
        EXPECT_EQ(run.kind, c.tag);
        EXPECT_EQ(run.flags, c.flags) << c.tag;
      }
    }
    EXPECT_TRUE(asked.empty()) << "a volume of no actor component is never broken";

    // The hull as the actor component of its name: broken, nothing happens.
    hull->component = reinterpret_cast<Actor::eComponent*>(hull);
    runs.clear();
    broken = true;
    // The volume flag is the one raise set itself. No data or name flag has been added, so the
    // component is asked about before the context is filled.
    const eInfo untouched = raise(Entity::eDamageValue::KindPierce, 3.0f);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(untouched.GetFlags(), eInfo::FlagVolume);
    // Exactly one question, under the volume's name, whichever form was used.
    EXPECT_EQ(asked, (std::vector<std::string>{"hull"}));
    broken = false;
    raise(Entity::eDamageValue::KindPierce, 3.0f);
    EXPECT_EQ(runs.size(), 1u) << "whole again";
    // Takes the component away again, so that the second form starts with a volume that belongs to
    // none and the check for no questions holds there too.
    hull->component = nullptr;
  }

  // A type without a handler for it: the context is filled, nothing runs.
  services_.slots.erase(Entity::eInteractionCalls::SlotBreakArmour);
  runs.clear();
  const eInfo filled = raise(Entity::eDamageValue::KindBlast, 1.0f);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(filled.GetName().GetText(), "blast");

  // The bound function writes into the local list of runs, so it must not stay bound once the test
  // returns.
  Physics::InteractionCalls().runHandler.Unbind();
}

}  // namespace
