// The sensor's working side: its schedule, its looks over units kept in the
// scene's spatial storage, its reactions to signals, the reports it sends
// allies, the brains' view of its lists and its danger questions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/service.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/game_entity/linker.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "items/delivery.h"
#include "math/box3.h"
#include "perception/sensor.h"
#include "perception/sensor_detection.h"
#include "perception/sensor_entry.h"
#include "perception/services.h"
#include "platform/counted_ref.h"
#include "scene/players.h"
#include "scene/scene_storage.h"
#include "script/ables.h"
#include "testsupport/core/state_guards.h"

namespace SensorDetectionTests {

namespace {

using Actor::eSensor;
using Actor::Sensor::eMemoryEntry;
using Scene::Signal::eType;

constexpr uint8_t kOwnPlayer = 0;
constexpr uint8_t kEnemyPlayer = 1;
constexpr uint8_t kNeutralPlayer = 2;

// An owner at the origin with player 0 and a sensor, units of its own side,
// of an enemy (player 1) and of a neutral (player 2), each kept in the
// spatial storage as a body zone so that looks find it.
class SensorDetection : public testing::Test {
 protected:
  void SetUp() override {
    Core::GetQuantControl().SetTime(10000);
    Core::GetQuantControl().SetQuantStep(60);
    diplomacy_ = Scene::Players().diplomacy;
    Scene::Players().Cell(kOwnPlayer, kEnemyPlayer) = Scene::RelationEnemy;
    Scene::Players().Cell(kEnemyPlayer, kOwnPlayer) = Scene::RelationEnemy;
    Scene::Players().Cell(kOwnPlayer, kNeutralPlayer) = Scene::RelationNeutral;
    Scene::Players().Cell(kNeutralPlayer, kOwnPlayer) = Scene::RelationNeutral;
    Scene::GetSpatialStorage(0).Init(Box3(Vec3(-4000, -4000, -1000), Vec3(4000, 4000, 1000)));
    owner_ = NewActor(Vec3(0, 0, 0), kOwnPlayer);
    sensor_ = tRef<eSensor>(new eSensor(), kAdoptRef);
    owner_->SetSensor(sensor_);
    sensor_->Attach(owner_.Get());
  }
  void TearDown() override {
    sensor_->Reset();
    for (const tRef<eActor>& unit : units_) {
      if (auto* sensor = Actor::AsSensor(unit->GetSensor())) sensor->Reset();
    }
    owner_->SetSensor(tRef<eResource>());
    sensor_ = tRef<eSensor>();
    zones_.clear();
    Scene::GetSpatialStorage(0).Clear();
    Scene::Players().diplomacy = diplomacy_;
  }

  tRef<eActor> NewActor(const Vec3& at, uint8_t player) {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetState(eEntity::StateShown, true);
    actor->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    actor->ChangePlayer(player);
    actor->SetActorState(eActor::StateOperatable, true);
    return actor;
  }
  // A unit the looks find.
  eActor& Unit(const Vec3& at, uint8_t player) {
    units_.push_back(NewActor(at, player));
    eActor& unit = *units_.back();
    Zone(unit);
    return unit;
  }
  void Zone(eActor& unit) {
    auto zone = std::make_unique<eZone>();
    zone->circle = eBoundingCircle2(Vec2(unit.GetPosition().x, unit.GetPosition().y), 5.0f);
    zone->handle.owner = &unit;
    zone->handle.Init(&Scene::GetSpatialStorage(0), &zone->circle, eGameEntityZone::MaskBody, 0);
    zone->handle.Register(-1);
    zones_.push_back(std::move(zone));
  }
  // The unit and its zone somewhere else.
  void Move(eActor& unit, const Vec3& to) {
    unit.SetPlacement(&to, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    for (const std::unique_ptr<eZone>& zone : zones_) {
      if (zone->handle.owner != &unit) continue;
      zone->circle.centre = Vec2(to.x, to.y);
      zone->handle.Update();
    }
  }
  void Advance(int32_t ms) { Core::GetQuantControl().SetTime(Core::GetTime() + ms); }
  std::vector<eGameEntity*> List(int list) const {
    std::vector<eGameEntity*> units;
    for (const eMemoryEntry* entry : sensor_->GetLists()[static_cast<size_t>(list)]) units.push_back(entry->unit);
    return units;
  }
  static Actor::Sensor::eSignal Signal(eType kind, const Vec3& at, eGameEntity* source) {
    Actor::Sensor::eSignal signal;
    signal.kind = kind;
    signal.position = at;
    signal.source = source;
    return signal;
  }

  struct eZone {
    eBoundingCircle2 circle;
    Entity::eZoneHandle handle;
    ~eZone() { handle.Destroy(); }
  };

  const CoreTests::eQuantControlState time_;
  const CoreTests::eFreshRandom random_;
  std::array<int32_t, Scene::kMaxPlayers * Scene::kMaxPlayers> diplomacy_{};
  tRef<eActor> owner_;
  tRef<eSensor> sensor_;
  std::vector<tRef<eActor>> units_;
  std::vector<std::unique_ptr<eZone>> zones_;
};

// --- The schedule ---------------------------------------------------------------------------

TEST(SensorSchedule, TheLoadInterpolatesBetweenTwentyAndAHundredMilliseconds) {
  struct eCase {
    int32_t quant;
    float seconds;
  };
  for (const eCase c : {eCase{10, 0.1f}, eCase{20, 0.1f}, eCase{60, 0.3f}, eCase{100, 0.5f}, eCase{200, 0.5f}}) {
    EXPECT_FLOAT_EQ(Actor::Sensor::ByLoad(0.1f, 0.5f, c.quant), c.seconds) << c.quant;
  }
}

TEST_F(SensorDetection, AnActiveSensorLooksEveryThreeTenthsOfASecondJitteredAtSixtyMilliseconds) {
  Advance(200);  // past the attach's 0.1 s
  // What the update draws, in order: the rates' phase, then the inform,
  // look and notice delays.
  eRandom replay = *Core::g_CurrentRandom;
  (void)replay.Next();
  const auto jitter = [&replay] { return 0.8f + 0.4f * static_cast<float>(replay.Next()) * 0x1p-24f; };
  const float inform = jitter() * 0.5f;
  const float look = jitter() * 0.3f;
  const float notify = jitter() * 0.2f;
  const uint32_t drawsBefore = Core::g_CurrentRandom->GetCount();
  const int32_t now = Core::GetTime();
  EXPECT_TRUE(sensor_->Update()) << "the brain reads the sensor at once";
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - drawsBefore, 4u);
  EXPECT_EQ(sensor_->GetNextInformTime(), now + Core::SecondsToMs(inform));
  EXPECT_EQ(sensor_->GetNextLookTime(), now + Core::SecondsToMs(look));
  EXPECT_GE(sensor_->GetNextLookTime() - now, 240);
  EXPECT_LE(sensor_->GetNextLookTime() - now, 360);
  EXPECT_FALSE(sensor_->Update()) << "nothing is due again in the same quant";
  (void)notify;
  // Calm, a sensor looks every 1 to 3 s by the load.
  sensor_->SetCalm(true);
  Advance(1000);
  (void)sensor_->Update();
  EXPECT_GE(sensor_->GetNextLookTime() - Core::GetTime(), Core::SecondsToMs(0.8f * 2.0f));
  EXPECT_LE(sensor_->GetNextLookTime() - Core::GetTime(), Core::SecondsToMs(1.2f * 2.0f));
}

TEST_F(SensorDetection, AShotWakesTheSensorAndItCalmsThreeSecondsLater) {
  sensor_->SetCalm(true);
  sensor_->HandleSignal(Signal(eType::Shot, Vec3(400, 0, 0), nullptr));
  EXPECT_FALSE(sensor_->IsCalm());
  EXPECT_EQ(sensor_->GetNextLookTime(), Core::GetTime() + 100);
  Advance(2990);
  (void)sensor_->Update();
  EXPECT_FALSE(sensor_->IsCalm());
  Advance(20);
  (void)sensor_->Update();
  EXPECT_TRUE(sensor_->IsCalm());
}

// --- Looks --------------------------------------------------------------------------------------

TEST_F(SensorDetection, FriendsWithinThirtyMetresAreKnownAtOnceAndKeptInSightWithoutACone) {
  eActor& mate = Unit(Vec3(300, 0, 0), kOwnPlayer);
  eActor& far = Unit(Vec3(700, 0, 0), kOwnPlayer);
  sensor_->Look();
  const eMemoryEntry* entry = sensor_->FindEntry(&mate);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->Has(eMemoryEntry::Visible));
  EXPECT_TRUE(entry->Is(eMemoryEntry::Classified));
  EXPECT_TRUE(entry->Is(eMemoryEntry::TrueFriend));
  EXPECT_EQ(List(eMemoryEntry::ListFriend), std::vector<eGameEntity*>{&mate});
  EXPECT_EQ(sensor_->FindEntry(&far), nullptr) << "a friend beyond 30 m is not looked for";
  // It stays in sight, and its position is followed.
  Advance(500);
  Move(mate, Vec3(350, 50, 0));
  sensor_->Look();
  EXPECT_TRUE(entry->Has(eMemoryEntry::Visible));
  EXPECT_FLOAT_EQ(entry->position.x, 350.0f);
  EXPECT_EQ(entry->positionTime, Core::GetTime());
}

TEST_F(SensorDetection, AnEnemyWithoutSightIsNoticedButNeitherSeenNorRemembered) {
  eActor& enemy = Unit(Vec3(100, 0, 0), kEnemyPlayer);
  sensor_->Look();  // the sensor has no visor
  EXPECT_EQ(sensor_->FindEntry(&enemy), nullptr);
  EXPECT_FLOAT_EQ(sensor_->GetScanRadius(), 100.0f);
}

TEST_F(SensorDetection, RecognitionTakesLongerTheFartherTheUnitIs) {
  // A seen unit is recognised once it has been seen for distance / scan
  // radius x the recognise time (2 s); without visors the radius is 5 m.
  // Friends' entries not yet classified (as a saved game may leave them)
  // are seen without a cone.
  struct eCase {
    float distance;
    int32_t seenMs;
    bool classified;
  };
  const eCase cases[] = {{0.0f, 0, true},       {50.0f, 999, false},  {50.0f, 1000, true},
                         {100.0f, 1999, false}, {100.0f, 2000, true}, {100.0f, 0, false}};
  for (const eCase& c : cases) {
    sensor_->Reset();
    eActor& mate = Unit(Vec3(c.distance, 0, 0), kOwnPlayer);
    eMemoryEntry* entry = sensor_->CreateEntry(&mate);
    entry->classification = eMemoryEntry::TrueFriend;
    if (c.seenMs > 0) {
      entry->state |= eMemoryEntry::WasVisible;
      entry->visibilityChangeTime = Core::GetTime() - c.seenMs;
    }
    sensor_->Look();
    EXPECT_TRUE(entry->Has(eMemoryEntry::Visible)) << c.distance;
    EXPECT_EQ(entry->Is(eMemoryEntry::Classified), c.classified) << c.distance << " m after " << c.seenMs << " ms";
    Move(mate, Vec3(5000, 5000, 0));
  }
}

TEST_F(SensorDetection, AListOneOverItsCapacityMarksItsWeakestUnseenEntryAndForgetsItNextLook) {
  // Eleven neutral actors (the neutral list keeps ten), one of them far.
  std::vector<eActor*> near;
  for (int i = 0; i < 10; ++i) near.push_back(&Unit(Vec3(20.0f * static_cast<float>(i), 100, 0), kNeutralPlayer));
  eActor& far = Unit(Vec3(2000, 0, 0), kNeutralPlayer);
  for (eActor* unit : near) {
    eMemoryEntry* entry = sensor_->CreateEntry(unit);
    sensor_->Classify(*entry);
  }
  eMemoryEntry* weak = sensor_->CreateEntry(&far);
  sensor_->Classify(*weak);
  weak->position = far.GetPosition();
  weak->state |= eMemoryEntry::PositionKnown;
  sensor_->Look();  // they move from the enemy list to the neutral one
  ASSERT_EQ(sensor_->GetLists()[eMemoryEntry::ListNeutral].size(), 11u);
  for (const eMemoryEntry* entry : sensor_->GetLists()[eMemoryEntry::ListNeutral]) {
    EXPECT_EQ(entry->Has(eMemoryEntry::Visible), entry != weak);
  }
  Advance(300);
  sensor_->Look();
  EXPECT_TRUE(weak->Has(eMemoryEntry::ForgetNext));
  EXPECT_GT(sensor_->GetListForgetScore(eMemoryEntry::ListNeutral), 1.0f);
  ASSERT_EQ(sensor_->GetLists()[eMemoryEntry::ListNeutral].size(), 11u);

  // Seen again in between, it is kept.
  Move(far, Vec3(0, 200, 0));
  Advance(300);
  sensor_->Look();
  EXPECT_EQ(sensor_->FindEntry(&far), weak);
  EXPECT_TRUE(weak->Has(eMemoryEntry::Visible));

  // Gone out of sight again, it is marked and then forgotten.
  Move(far, Vec3(2000, 0, 0));
  Advance(300);
  sensor_->Look();
  Advance(300);
  sensor_->Look();
  EXPECT_EQ(sensor_->FindEntry(&far), nullptr);
  EXPECT_EQ(sensor_->GetLists()[eMemoryEntry::ListNeutral].size(), 10u);
}

// A look walks the lists in order, so an entry that moves to a later list
// is walked there again in the same look: a friends' list it takes one over
// its capacity marks its weakest entry at once, while a neutral list (which
// comes before the enemy list the entries start in) waits for the next look.
TEST_F(SensorDetection, AnEntryMovedToALaterListIsWalkedAgainInTheSameLook) {
  struct eCase {
    uint8_t player;
    int list;
    bool markedInItsFirstLook;
  };
  for (const eCase c : {eCase{kOwnPlayer, eMemoryEntry::ListFriend, true},
                        eCase{kNeutralPlayer, eMemoryEntry::ListNeutral, false}}) {
    SCOPED_TRACE(c.list);
    sensor_->Reset();
    const size_t capacity = Actor::Sensor::kListCapacity[static_cast<size_t>(c.list)];
    // Unseen units far off (beyond every near radius), already classified
    // and with a known position: an entry starts in the enemy list and
    // moves in the look after it is made. The list is filled first; the
    // last one, the farthest and so the weakest, comes a look later.
    std::vector<eMemoryEntry*> entries;
    const auto remember = [&](size_t i) {
      const float x = i == capacity ? 6000.0f : 1000.0f + 100.0f * static_cast<float>(i);
      eActor& unit = Unit(Vec3(x, 0, 0), c.player);
      eMemoryEntry* entry = sensor_->CreateEntry(&unit);
      sensor_->Classify(*entry);
      entry->position = unit.GetPosition();
      entry->state |= eMemoryEntry::PositionKnown;
      entry->positionTime = Core::GetTime();
      entries.push_back(entry);
    };
    for (size_t i = 0; i < capacity; ++i) remember(i);
    sensor_->Look();
    ASSERT_EQ(sensor_->GetLists()[static_cast<size_t>(c.list)].size(), capacity);
    Advance(300);
    remember(capacity);
    eMemoryEntry* weakest = entries.back();
    const eGameEntity* farthest = weakest->unit;
    sensor_->Look();
    ASSERT_EQ(sensor_->GetLists()[static_cast<size_t>(c.list)].size(), capacity + 1);
    EXPECT_EQ(weakest->Has(eMemoryEntry::ForgetNext), c.markedInItsFirstLook);
    for (const eMemoryEntry* entry : entries) {
      EXPECT_TRUE(entry == weakest || !entry->Has(eMemoryEntry::ForgetNext));
    }
    // The next look forgets what the first marked, or marks it now.
    Advance(300);
    sensor_->Look();
    if (c.markedInItsFirstLook) {
      EXPECT_EQ(sensor_->FindEntry(farthest), nullptr);
    } else {
      EXPECT_TRUE(weakest->Has(eMemoryEntry::ForgetNext));
    }
  }
}

// Two runs of the same looks from the same seed, the second with its units
// made in the opposite order (so that their addresses are ordered the other
// way) and their entity ids shuffled alike, keep the same lists in the same
// order look after look.
TEST_F(SensorDetection, TwoRunsFromOneSeedGiveTheSameListsInTheSameOrder) {
  constexpr int kCount = 24;
  using eLists = std::vector<std::vector<uint16_t>>;
  const auto run = [this](bool reversed) {
    sensor_->Reset();
    zones_.clear();
    units_.clear();
    *Core::g_CurrentRandom = eRandom();
    Core::GetQuantControl().SetTime(10000);
    std::mt19937 layout(41u);
    std::uniform_real_distribution<float> along(-500.0f, 500.0f);
    std::vector<Vec3> places;
    std::vector<uint8_t> players;
    std::vector<uint16_t> ids;
    for (int i = 0; i < kCount; ++i) {
      places.emplace_back(along(layout), along(layout), 0.0f);
      players.push_back(static_cast<uint8_t>(i % 3));
      ids.push_back(static_cast<uint16_t>(1000 + (i * 7) % kCount));  // not the making order
    }
    std::vector<tRef<eActor>> made(kCount);
    for (int k = 0; k < kCount; ++k) {
      const int i = reversed ? kCount - 1 - k : k;
      made[static_cast<size_t>(i)] = NewActor(places[static_cast<size_t>(i)], players[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < kCount; ++i) {
      eActor& unit = *made[static_cast<size_t>(i)];
      unit.SetId(ids[static_cast<size_t>(i)]);
      units_.push_back(made[static_cast<size_t>(i)]);
      Zone(unit);
      // Every third one is remembered from before, whatever it is.
      if (i % 3 == 1) {
        eMemoryEntry* entry = sensor_->CreateEntry(&unit);
        entry->position = unit.GetPosition();
        entry->state |= eMemoryEntry::PositionKnown;
        entry->positionTime = Core::GetTime();
      }
    }
    (void)sensor_->AddNoise(Vec3(40, 40, 0), 100.0f, false);
    std::vector<eLists> looks;
    for (int look = 0; look < 12; ++look) {
      Advance(300);
      for (int i = look % 4; i < kCount; i += 4) {
        Move(*made[static_cast<size_t>(i)], Vec3(along(layout), along(layout), 0.0f));
      }
      if (look == 5) sensor_->HandleSignal(Signal(eType::Movement, Vec3(0, 0, 0), made[4].Get()));
      sensor_->Look();
      eLists lists;
      for (const eSensor::eList& list : sensor_->GetLists()) {
        std::vector<uint16_t> order;
        for (const eMemoryEntry* entry : list) order.push_back(entry->unit ? entry->unit->GetId() : 0);
        lists.push_back(order);
      }
      looks.push_back(lists);
    }
    return looks;
  };
  const std::vector<eLists> first = run(false);
  const std::vector<eLists> second = run(true);
  size_t entries = 0;
  for (const std::vector<uint16_t>& list : first.back()) entries += list.size();
  EXPECT_GT(entries, 4u) << "the looks remember something";
  EXPECT_EQ(first, second);
}

TEST_F(SensorDetection, ACarriedUnitIsSeenWithItsCarrier) {
  // An enemy remembered from before rides inside a friend's vehicle next
  // to the owner: the vehicle is kept in sight, and so is its passenger.
  eActor& carrier = Unit(Vec3(100, 0, 0), kOwnPlayer);
  const tRef<eActor> passenger = NewActor(Vec3(100, 0, 5), kEnemyPlayer);
  eMemoryEntry* entry = sensor_->CreateEntry(passenger.Get());
  entry->state |= eMemoryEntry::PositionKnown;
  passenger->CreateLinker().SetLink(&carrier, Entity::eLinker::LinkInside);
  sensor_->Look();
  EXPECT_TRUE(entry->Has(eMemoryEntry::Visible));
  EXPECT_TRUE(entry->Has(eMemoryEntry::FirstHand));
  EXPECT_FLOAT_EQ(entry->position.z, 5.0f);
  // Out of the vehicle and out of sight, it is not seen.
  passenger->GetLinker().SetLink(nullptr, 0);
  sensor_->Look();
  EXPECT_FALSE(entry->Has(eMemoryEntry::Visible));
  sensor_->Reset();
}

TEST_F(SensorDetection, AUnitBeingShutDownIsForgottenInTheNextLook) {
  eActor& gone = Unit(Vec3(2000, 0, 0), kEnemyPlayer);
  gone.SetState(eEntity::StateShutDown, true);
  eMemoryEntry* entry = sensor_->CreateEntry(&gone);
  EXPECT_EQ(entry->unit, nullptr);
  const size_t live = Actor::Sensor::GetLiveEntries();
  sensor_->Look();
  EXPECT_EQ(Actor::Sensor::GetLiveEntries(), live - 1);
  EXPECT_TRUE(sensor_->GetLists()[eMemoryEntry::ListEnemy].empty());
}

// --- Signals -----------------------------------------------------------------------------------

TEST_F(SensorDetection, SignalsSetThreatAttackAndInjuryByKindAndDistance) {
  struct eCase {
    const char* name;
    eType kind;
    float distance;  // of the signal from the owner
    bool threat;
    bool attack;
    bool injury;
    bool unmasked;
  };
  const eCase cases[] = {
      {"an injury far away", eType::Injure, 2000.0f, true, true, true, true},
      {"a hit within the threat zone", eType::Hit, 200.0f, true, false, false, false},
      {"a hit within the attack zone", eType::Hit, 50.0f, true, true, false, true},
      {"an explosion beyond the threat zone", eType::Explosion, 400.0f, false, false, false, false},
      {"a shot next to the owner", eType::Shot, 10.0f, false, false, false, false},
  };
  for (const eCase& c : cases) {
    sensor_->Reset();
    // An enemy disguised as one of ours.
    eActor& enemy = Unit(Vec3(c.distance, 0, 0), kEnemyPlayer);
    enemy.SetMaskPlayer(kOwnPlayer);
    enemy.SetAbility(Actor::eAbles::Unmask, true);
    eMemoryEntry* entry = sensor_->CreateEntry(&enemy);
    sensor_->Classify(*entry);
    ASSERT_TRUE(entry->Is(eMemoryEntry::ApparentFriend)) << c.name;
    sensor_->HandleSignal(Signal(c.kind, Vec3(c.distance, 0, 0), &enemy));
    EXPECT_EQ(entry->Is(eMemoryEntry::Threat), c.threat) << c.name;
    EXPECT_EQ(entry->Is(eMemoryEntry::ThreatKnown), c.threat) << c.name;
    EXPECT_EQ(entry->Is(eMemoryEntry::Attack), c.attack) << c.name;
    EXPECT_EQ(entry->Is(eMemoryEntry::Injury), c.injury) << c.name;
    EXPECT_EQ(entry->Is(eMemoryEntry::Unmasked), c.unmasked) << c.name;
    EXPECT_TRUE(entry->Has(eMemoryEntry::FirstHand)) << c.name;
    EXPECT_EQ(entry->lastAttackTime, Core::GetTime()) << c.name;
    EXPECT_EQ(sensor_->GetSecondsSinceInjury() == 0.0f, c.injury) << c.name;
    Move(enemy, Vec3(5000, 5000, 0));
  }
}

TEST_F(SensorDetection, ThreatBitsFadeLookByLook) {
  eActor& enemy = Unit(Vec3(3000, 0, 0), kEnemyPlayer);
  sensor_->HandleSignal(Signal(eType::Injure, Vec3(0, 0, 0), &enemy));
  eMemoryEntry* entry = sensor_->FindEntry(&enemy);
  ASSERT_NE(entry, nullptr);
  struct eCase {
    int32_t after;
    bool injury;
    bool attack;
    bool threat;
  };
  int32_t elapsed = 0;
  for (const eCase c : {eCase{400, true, true, true}, eCase{401, false, true, true}, eCase{1001, false, false, true},
                        eCase{2001, false, false, false}}) {
    Advance(c.after - elapsed);
    elapsed = c.after;
    sensor_->Look();
    EXPECT_EQ(entry->Is(eMemoryEntry::Injury), c.injury) << c.after;
    EXPECT_EQ(entry->Is(eMemoryEntry::Attack), c.attack) << c.after;
    EXPECT_EQ(entry->Is(eMemoryEntry::Threat), c.threat) << c.after;
    EXPECT_TRUE(entry->Is(eMemoryEntry::ThreatKnown));
  }
}

TEST_F(SensorDetection, AFriendsShotOnlyTellsWhereItIsAndMovementGivesAnUncertainPlace) {
  eActor& mate = Unit(Vec3(1000, 0, 0), kOwnPlayer);
  sensor_->HandleSignal(Signal(eType::Shot, Vec3(1000, 0, 0), &mate));
  const eMemoryEntry* ours = sensor_->FindEntry(&mate);
  ASSERT_NE(ours, nullptr);
  EXPECT_TRUE(ours->Has(eMemoryEntry::PositionKnown));
  EXPECT_FALSE(ours->Has(eMemoryEntry::FirstHand));
  EXPECT_FALSE(ours->Is(eMemoryEntry::Threat));
  EXPECT_TRUE(ours->Is(eMemoryEntry::TrueFriend));
  EXPECT_EQ(ours->lastAttackTime, Core::GetTime());
  EXPECT_EQ(ours->uncertainty, 0.0f);

  // An unseen enemy moving 50 m away: 0.3 x the distance, narrowing only.
  eActor& enemy = Unit(Vec3(1000, 0, 0), kEnemyPlayer);
  sensor_->HandleSignal(Signal(eType::Movement, Vec3(1000, 0, 0), &enemy));
  const eMemoryEntry* heard = sensor_->FindEntry(&enemy);
  ASSERT_NE(heard, nullptr);
  EXPECT_FLOAT_EQ(heard->uncertainty, 300.0f);
  EXPECT_TRUE(heard->Has(eMemoryEntry::FirstHand));
  Move(enemy, Vec3(2000, 0, 0));
  sensor_->HandleSignal(Signal(eType::Movement, Vec3(2000, 0, 0), &enemy));
  EXPECT_FLOAT_EQ(heard->uncertainty, 300.0f);
  EXPECT_FLOAT_EQ(heard->position.x, 2000.0f);
  Move(enemy, Vec3(500, 0, 0));
  sensor_->HandleSignal(Signal(eType::Movement, Vec3(500, 0, 0), &enemy));
  EXPECT_FLOAT_EQ(heard->uncertainty, 150.0f);

  // A death with its victim as the source is a noise at its place.
  sensor_->HandleSignal(Signal(eType::ManDie, Vec3(0, 400, 0), &enemy));
  const eMemoryEntry* noise = sensor_->GetLists()[eMemoryEntry::ListEnemy].back();
  EXPECT_TRUE(noise->Has(eMemoryEntry::Sourceless));
  EXPECT_FLOAT_EQ(noise->uncertainty, 200.0f);
  // Sounds and movement without a source add nothing.
  const size_t before = sensor_->GetLists()[eMemoryEntry::ListEnemy].size();
  sensor_->HandleSignal(Signal(eType::Sound, Vec3(0, 400, 0), nullptr));
  sensor_->HandleSignal(Signal(eType::Movement, Vec3(0, 400, 0), nullptr));
  EXPECT_EQ(sensor_->GetLists()[eMemoryEntry::ListEnemy].size(), before);
}

TEST_F(SensorDetection, AnOwnerThatCannotActHearsNothing) {
  owner_->SetActorState(eActor::StateOperatable, false);
  eActor& enemy = Unit(Vec3(100, 0, 0), kEnemyPlayer);
  sensor_->HandleSignal(Signal(eType::Injure, Vec3(0, 0, 0), &enemy));
  EXPECT_EQ(sensor_->FindEntry(&enemy), nullptr);
}

// --- Informing allies ----------------------------------------------------------------------------

TEST_F(SensorDetection, OneAllyPerStepLearnsWhatTheSensorKnowsFirstHandAndNeverPassesItOn) {
  // Two friends in range with sensors of their own.
  std::vector<eActor*> mates;
  std::vector<tRef<eSensor>> sensors;
  for (int i = 0; i < 2; ++i) {
    eActor& mate = Unit(Vec3(100.0f + 50.0f * static_cast<float>(i), 0, 0), kOwnPlayer);
    sensors.emplace_back(new eSensor(), kAdoptRef);
    mate.SetSensor(sensors.back());
    sensors.back()->Attach(&mate);
    mates.push_back(&mate);
  }
  sensor_->Look();  // both are near: friends at once
  ASSERT_EQ(sensor_->GetLists()[eMemoryEntry::ListFriend].size(), 2u);
  eActor& enemy = Unit(Vec3(3000, 0, 0), kEnemyPlayer);
  sensor_->HandleSignal(Signal(eType::Injure, Vec3(0, 0, 0), &enemy));

  const uint32_t drawsBefore = Core::g_CurrentRandom->GetCount();
  eRandom replay = *Core::g_CurrentRandom;
  const size_t picked = replay.Next() % 2;
  sensor_->Inform();
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - drawsBefore, 1u) << "the first try is in range";
  const eMemoryEntry* learnt = sensors[picked]->FindEntry(&enemy);
  ASSERT_NE(learnt, nullptr);
  EXPECT_EQ(sensors[1 - picked]->FindEntry(&enemy), nullptr);
  EXPECT_TRUE(learnt->Has(eMemoryEntry::PositionKnown));
  EXPECT_TRUE(learnt->Is(eMemoryEntry::ThreatKnown));
  EXPECT_FALSE(learnt->Has(eMemoryEntry::FirstHand));

  // The ally has nothing first-hand of the enemy to share: its report
  // holds only what it saw itself, and the other friend still learns
  // nothing of the enemy from it.
  sensors[picked]->Look();
  sensors[picked]->Inform();
  EXPECT_EQ(sensors[1 - picked]->FindEntry(&enemy), nullptr);

  // Friends out of range are tried five times at most, and none hears.
  sensor_->Reset();
  for (eActor* mate : mates) Move(*mate, Vec3(0, 3000, 0));
  for (int i = 0; i < 7; ++i) {
    eActor& mate = Unit(Vec3(0, 3000, 0), kOwnPlayer);
    eMemoryEntry* entry = sensor_->CreateEntry(&mate);
    sensor_->Classify(*entry);
    entry->position = mate.GetPosition();
    entry->state |= eMemoryEntry::PositionKnown;
  }
  sensor_->HandleSignal(Signal(eType::Injure, Vec3(0, 0, 0), &enemy));
  sensor_->Look();
  ASSERT_EQ(sensor_->GetLists()[eMemoryEntry::ListFriend].size(), 7u);
  const uint32_t tries = Core::g_CurrentRandom->GetCount();
  sensor_->Inform();
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - tries, 5u);
}

// --- The brains' view -------------------------------------------------------------------------

TEST_F(SensorDetection, TheBrainsReadTheListsAsRecordsThatKeepTheirPlace) {
  eActor& enemy = Unit(Vec3(3000, 0, 0), kEnemyPlayer);
  sensor_->HandleSignal(Signal(eType::Injure, Vec3(0, 0, 0), &enemy));
  const std::span<const Actor::Sensor::eEntry> records = Actor::SensorCalls().memory(sensor_.Get(), 1);
  ASSERT_EQ(records.size(), 1u);
  const Actor::Sensor::eEntry& record = records[0];
  EXPECT_EQ(record.unit, &enemy);
  EXPECT_EQ(record.entity, &enemy);
  EXPECT_FLOAT_EQ(record.point.x, 3000.0f);
  EXPECT_NE(record.relation & 0x200u, 0u) << "it injured the owner";
  EXPECT_NE(record.status & eMemoryEntry::PositionKnown, 0u);
  EXPECT_EQ(record.status & 0xFFFFu, 0u) << "the reference count is not the brains'";
  EXPECT_EQ(Actor::SensorCalls().externalSubject(sensor_.Get()), nullptr);
  EXPECT_TRUE(Actor::SensorCalls().memory(sensor_.Get(), 4).empty());
  // Asked again without a change: the same record.
  EXPECT_EQ(Actor::SensorCalls().memory(sensor_.Get(), 1).data(), &record);
  // The update asks the brain to think.
  Advance(200);
  EXPECT_TRUE(Actor::SensorCalls().nextQuant(sensor_.Get()));
  // The owner's hurt: an injury from the attacker.
  eActor& sniper = Unit(Vec3(0, 3000, 0), kEnemyPlayer);
  Actor::SensorCalls().stimulus(sensor_.Get(), 4, Vec3(0, 0, 0), &sniper);
  const eMemoryEntry* shooter = sensor_->FindEntry(&sniper);
  ASSERT_NE(shooter, nullptr);
  EXPECT_TRUE(shooter->Is(eMemoryEntry::Injury));
}

TEST_F(SensorDetection, AChangedUnitInSightIsClassifiedAgain) {
  eActor& mate = Unit(Vec3(100, 0, 0), kOwnPlayer);
  sensor_->Look();
  eMemoryEntry* entry = sensor_->FindEntry(&mate);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->Is(eMemoryEntry::ApparentFriend));
  mate.ChangePlayer(kEnemyPlayer);
  Entity::Delivery::eNotification changed;
  changed.entity = &mate;
  changed.bits = 1;
  sensor_->OnSenderLost(changed);
  EXPECT_TRUE(entry->Is(eMemoryEntry::Hostile));
  EXPECT_FALSE(entry->Is(eMemoryEntry::ApparentFriend));
}

// --- Danger -----------------------------------------------------------------------------------

TEST_F(SensorDetection, DangerAndTheSafestDirection) {
  // No friends and no enemies: every direction scores 1, the first wins.
  const Vec2 alone = sensor_->FindSafeDirection(100.0f);
  EXPECT_FLOAT_EQ(alone.x, 100.0f);
  EXPECT_FLOAT_EQ(alone.y, 0.0f);
  EXPECT_FLOAT_EQ(sensor_->GetDanger().second, 0.0f);

  // One hostile enemy east, rates (2, 0), range 10 m, at 5 m: a threat of
  // 1.5 x 2 = 3 against the owner's hit points (1, 0).
  eActor& enemy = Unit(Vec3(100, 0, 0), kEnemyPlayer);
  eMemoryEntry* e = sensor_->CreateEntry(&enemy);
  sensor_->Classify(*e);
  ASSERT_TRUE(e->Is(eMemoryEntry::Hostile));
  e->position = enemy.GetPosition();
  e->state |= eMemoryEntry::PositionKnown;
  e->attackRates[0] = 2.0f;
  e->attackRates[1] = 0.0f;
  e->weaponRange = 200.0f;
  e->hitPoints[0] = 1.0f;
  e->hitPoints[1] = 0.0f;
  const auto [power, danger] = sensor_->GetDanger();
  const eMemoryEntry self = sensor_->MakeSelfEntry();
  const float ownHuman = self.hitPoints[0];
  const float expected = ownHuman < 0.1f ? 10.0f : 3.0f / ownHuman;
  EXPECT_FLOAT_EQ(danger, expected) << "the whole of one enemy's threat is the owner's";
  EXPECT_FLOAT_EQ(power, 0.0f) << "the owner has no attack rates";
  // Away from it is safest: west.
  const Vec2 away = sensor_->FindSafeDirection(100.0f);
  EXPECT_FLOAT_EQ(away.x, -100.0f);
  EXPECT_NEAR(away.y, 0.0f, 1e-4f);

  // A remembered noise counts in the hostile side's power but not in the
  // danger.
  eMemoryEntry* noise = sensor_->AddNoise(Vec3(0, 100, 0), 10.0f, false);
  noise->attackRates[0] = 5.0f;
  noise->weaponRange = 200.0f;
  EXPECT_GT(sensor_->GetPower(Vec2(0, 100), false).x, sensor_->GetThreatAt(*e, Vec2(0, 100)).x);
  EXPECT_FLOAT_EQ(sensor_->GetDanger().second, danger);
}

}  // namespace

}  // namespace SensorDetectionTests
