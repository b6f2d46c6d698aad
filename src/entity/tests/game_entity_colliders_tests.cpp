/*
 * Tests which entity pairs may touch, block or pass each other, as decided by collider profiles
 * read from text. Each test first reads its profiles, then parses entities that name one, then
 * asks the registry's static functions about pairs whose order matters: the first entity's rules
 * are applied to the second. The profiles and the id names behind their bit masks are shared
 * static state; the fixture clears the profiles after each test, while the id names stay. Rules
 * about sides, wrecks, relations and the chassis go through bound services, which a local double
 * answers for as long as it lives.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/service.h"
#include "entity/class_registry.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace {

// A game entity of the actor kind, so that the actor rules apply.
class eColliderTestActor : public eGameEntity {
 public:
  // The fixture's plain "game_entity" class goes without this kind, which lets one profile be
  // tested both on an actor and on something that is not one.
  eColliderTestActor() { SetKind(KindGameEntity | KindActor); }
};
tRef<eEntity> CreateColliderTestActor() { return tRef<eEntity>(new eColliderTestActor(), kAdoptRef); }
// Registered during static initialisation, so the class name can be parsed before the first test
// runs. The string must stay equal to the one the fixture's Entity() writes.
const Entity::eClassRegistration g_colliderTestActorClass("collider_test_actor", &CreateColliderTestActor);

// Splits at spaces, so "wood big" would give two tags.
eTags ColliderTagsOf(const std::string& text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

// Each profile is a top-level block here; a file read by Load() wraps its profiles in one
// {colliders ...} block instead.
void ReadProfiles(const std::string& text) {
  IoTests::eTextReader reader(text);
  eGameEntityColliders::Read(*reader);
}

// Profiles over the ids "thing", "tank", "man"; tests compare ids through
// the registry.
class Colliders : public ::testing::Test {
 protected:
  // Runs again for each test although the names outlive it, so registering a known name has to be
  // harmless. Having them registered up front also keeps Bits() from meeting an unknown name.
  Colliders() {
    for (const char* name : {"thing", "tank", "man"}) eGameEntityColliders::RegisterId(eTag(name));
  }
  // Drops the profiles only, so that each test starts with no default profile; ReadingErrors
  // depends on that.
  ~Colliders() override { eGameEntityColliders::Clear(); }

  // Builds the expected mask from whatever ids the names have, so no test relies on fixed numbers.
  // With ids 0, 1 and 2 for thing, tank and man, Bits({"thing", "man"}) is 1 | 4 = 5. The names
  // must be registered, because FindId gives -1 for an unknown one and that is no valid shift.
  static uint32_t Bits(std::initializer_list<const char*> names) {
    uint32_t bits = 0;
    for (const char* name : names) bits |= 1u << eGameEntityColliders::FindId(eTag(name));
    return bits;
  }
  // The props text is pasted in as it is, so it must bring its own quotes: Entity("man", true,
  // "\"human\"") parses {collider_test_actor {Collider "man"} {Props "human"}}. Inside the fixture
  // Entity(...) means this function, yet Entity:: still names the namespace, since a lookup before
  // :: skips functions.
  static tRef<eGameEntity> Entity(const char* profile, bool actor = false, const char* props = "") {
    return EntityTests::ParseGameEntity(std::string("{") + (actor ? "collider_test_actor" : "game_entity") +
                                        " {Collider \"" + profile + "\"} {Props " + props + "}}");
  }
};

// Repeated CollideWith keys add to one mask, unless "clear" empties it first or a leading minus
// takes a single name out.
TEST_F(Colliders, IdListsSetExactlyTheirBitsAndMinusNamesRegisterAndClear) {
  ReadProfiles(R"({"base" {ColliderId "thing"} {CollideWith "thing" "tank" "man"}})"
               R"({"only" {CollideWith "thing" "tank"} {CollideWith clear "man"}})"
               R"({"minus" {CollideWith "thing" "tank"} {CollideWith "-tank" "-never_seen_before"}})");
  // Even a name that is only subtracted gets an id, as if it had been added.
  EXPECT_GE(eGameEntityColliders::FindId(eTag("never_seen_before")), 0);
  EXPECT_EQ(eGameEntityColliders::Find(eTag("base"))->collideWith, Bits({"thing", "tank", "man"}));
  // The first key set the bits of thing and tank; "clear" dropped both before man was added.
  EXPECT_EQ(eGameEntityColliders::Find(eTag("only"))->collideWith, Bits({"man"}));
  // Found in capitals although the profile was written in lower case: names compare without case.
  EXPECT_EQ(eGameEntityColliders::Find(eTag("MINUS"))->collideWith, Bits({"thing"}));
  // The default profile is the first of the file, whatever its name.
  EXPECT_EQ(&eGameEntityColliders::GetDefault(), eGameEntityColliders::Find(eTag("base")));
  // "all" is not a known bare word in the list, unlike "clear". Only the first 16 characters, the
  // length of "unexpected token", are compared, which leaves the rest of the message free.
  EXPECT_EQ(CoreTests::FatalMessage([] { ReadProfiles(R"({"bad" {CollideWith all "man"}})"); }).substr(0, 16),
            "unexpected token");
}

// A "from" profile starts as a copy of its parent, and its own keys are then applied on top.
TEST_F(Colliders, FromCopiesEverythingButTheNameAndLaterKeysReplace) {
  // A flag without a number means on, and a 0 switches it off. RejectColliderByVolume is stored
  // inverted, as acceptByVolume being false.
  ReadProfiles(R"({"parent" {ColliderId "tank"} {CanPush "man"} {NoContactsAtAll} {RejectColliderByVolume})"
               R"( {PointCollider 0} {NoCollideForStable 1} {Blocking {Speed 12} {Penetration 0.25}}})"
               R"({"same" from "parent"} {"child" from "parent" {ColliderId "man"} {NoContactsAtAll 0}})");
  const eColliderProfile* parent = eGameEntityColliders::Find(eTag("parent"));
  const eColliderProfile* same = eGameEntityColliders::Find(eTag("same"));
  const eColliderProfile* child = eGameEntityColliders::Find(eTag("child"));
  // Stops the test here if a profile is missing, since the lines below dereference the pointers.
  ASSERT_TRUE(parent && same && child);
  // "same" has no keys of its own, so each value checked on it, apart from the name, came through
  // the copy.
  EXPECT_EQ(same->name, eTag("same"));
  EXPECT_EQ(same->colliderId, eGameEntityColliders::FindId(eTag("tank")));
  EXPECT_EQ(same->canPush, Bits({"man"}));
  EXPECT_TRUE(same->noContactsAtAll);
  EXPECT_FALSE(same->acceptByVolume);
  EXPECT_FALSE(same->pointCollider);
  EXPECT_TRUE(same->noCollideForStable);
  EXPECT_TRUE(same->blocking);
  EXPECT_EQ(same->blockingSpeed, 12.0f);
  EXPECT_EQ(same->blockingPenetration, 0.25f);
  EXPECT_EQ(child->colliderId, eGameEntityColliders::FindId(eTag("man")));
  // The parent's flag was copied as true, then the child's explicit 0 turned it off.
  EXPECT_FALSE(child->noContactsAtAll);
  // The child's ColliderId changed its own copy and left the parent alone.
  EXPECT_EQ(parent->colliderId, eGameEntityColliders::FindId(eTag("tank")));
}

TEST_F(Colliders, ReadingErrors) {
  // Has to come before the first read, because any profile read would become the default.
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)eGameEntityColliders::GetDefault(); }), "no default collider profile");
  // A parent is looked up among the profiles already read, so one that follows later in the text
  // counts as missing.
  EXPECT_EQ(CoreTests::FatalMessage([] { ReadProfiles(R"({"child" from "later"} {"later"})"); }),
            "parent collider later not found");
  // Keys belong to their level: Speed is known only inside Blocking, and CanPush only outside it.
  for (const char* text : {R"({"p" {Speed 3}})", R"({"p" {Blocking {CanPush}}})"}) {
    EXPECT_EQ(CoreTests::FatalMessage([&] { ReadProfiles(text); }).substr(0, 16), "unexpected token") << text;
  }
  IoTests::PutMemoryFile("resource/set/colliders.set", R"({colliders {"a"} {"b"}})");
  eGameEntityColliders::Load();
  eGameEntityColliders::Load();  // empties first
  // Two, not more: neither the first load nor any profile left by the reads above adds to the
  // count.
  EXPECT_EQ(eGameEntityColliders::Count(), 2u);
}

// The warning comes while the entity is being made, before its profile is asked for.
TEST_F(Colliders, AnUnknownProfileWarnsAndFallsBackToTheDefault) {
  ReadProfiles(R"({"base" {ColliderId "thing"}} {"tank" {ColliderId "tank"}})");
  // Must exist before the entity is parsed, or the warning would pass uncounted.
  CoreTests::eWarnings warnings;
  const tRef<eGameEntity> lost = Entity("nowhere");
  EXPECT_EQ(warnings.Count("collider profile 'nowhere' not found"), 1u);
  // Compares addresses: the fallback is the default profile itself, not an equal copy.
  EXPECT_EQ(&eGameEntityColliders::ProfileOf(*lost), &eGameEntityColliders::GetDefault());
  EXPECT_EQ(&eGameEntityColliders::ProfileOf(*Entity("tank")), eGameEntityColliders::Find(eTag("tank")));
}

// CanCollide(a, b) looks for b's id in a's CollideWith mask, so the answer can differ when the two
// are swapped.
TEST_F(Colliders, CanCollideTruthTable) {
  ReadProfiles(R"({"wall" {ColliderId "thing"}})"
               R"({"tank" {ColliderId "tank"} {CollideWith "thing" "tank"}})"
               R"({"stable" {ColliderId "tank"} {CollideWith "thing" "tank"} {NoCollideForStable}})"
               R"({"ghost"})");
  const tRef<eGameEntity> wall = Entity("wall"), tank = Entity("tank"), other = Entity("tank");
  const tRef<eGameEntity> stable = Entity("stable"), ghost = Entity("ghost");
  EXPECT_TRUE(eGameEntityColliders::CanCollide(*tank, *wall));
  EXPECT_TRUE(eGameEntityColliders::CanCollide(*tank, *other));
  EXPECT_FALSE(eGameEntityColliders::CanCollide(*wall, *tank));   // collides with nothing
  EXPECT_FALSE(eGameEntityColliders::CanCollide(*tank, *ghost));  // no id: in no set
  // Not simulated, the stable one wants no contact, but others want one with it.
  EXPECT_FALSE(eGameEntityColliders::CanCollide(*stable, *wall));
  EXPECT_TRUE(eGameEntityColliders::CanCollide(*tank, *stable));
  // NoCollideForStable holds contacts back only while the entity is not simulated; the same pair
  // collides once the flag is set.
  stable->SetFlag(eGameEntity::FlagSimulated, true);
  EXPECT_TRUE(eGameEntityColliders::CanCollide(*stable, *wall));
  // The physics asks through the entity.
  EXPECT_TRUE(tank->CanCollideWith(*wall));
  EXPECT_FALSE(wall->CanCollideWith(*tank));

  // Either state on the second entity is enough to refuse. Each is taken off again so that the
  // next one is tested alone.
  for (uint32_t state : {eEntity::StateRemoved, eEntity::StateShutDown}) {
    other->SetState(state, true);
    EXPECT_FALSE(eGameEntityColliders::CanCollide(*tank, *other)) << state;
    other->SetState(state, false);
  }
  // Carried (link kind 2) only with the collides-while-carried flag.
  other->CreateLinker().SetLink(wall.Get(), Entity::eLinker::LinkCarried);
  EXPECT_FALSE(eGameEntityColliders::CanCollide(*tank, *other));
  other->SetFlag(eGameEntity::FlagCollidesWhileCarried, true);
  EXPECT_TRUE(eGameEntityColliders::CanCollide(*tank, *other));
  // The flag is removed along with the change of link kind, which shows that a place link needs no
  // permission, whereas a carried one does.
  other->GetLinker().SetLink(wall.Get(), Entity::eLinker::LinkPlace);
  other->SetFlag(eGameEntity::FlagCollidesWhileCarried, false);
  EXPECT_TRUE(eGameEntityColliders::CanCollide(*tank, *other));
}

// The actor services bound to the test's answers while it lives.
struct eActorDoubles {
  // The lambdas capture this, so the object has to stay where it was built while the services are
  // bound.
  eActorDoubles() {
    Entity::ActorCalls().getActorFlags.Bind(
        [this](const eGameEntity* actor) { return sided.count(actor) ? 0x100u : 0u; });
    Entity::ActorCalls().isComponentBroken.Bind([this](const eGameEntity* actor, const eTag& component) {
      return wrecked == actor && component == eTag("turret");
    });
    // The key is an ordered pair, so a's relation to b says nothing about b's to a. Pairs not
    // entered have relation 0.
    Entity::SceneCalls().getRelation.Bind([this](const eGameEntity* a, const eGameEntity* b) {
      const auto found = relations.find({a, b});
      return found == relations.end() ? 0 : found->second;
    });
    Entity::ActorCalls().getChassisFlags.Bind([this](const eGameEntity*) { return chassisFlags; });
    Entity::ActorCalls().markChassisBlocked.Bind([this](eGameEntity* actor) { marked.push_back(actor); });
  }
  // The services outlive this object; left bound, a later call would reach through a dangling
  // pointer.
  ~eActorDoubles() {
    Entity::ActorCalls().getActorFlags.Unbind();
    Entity::ActorCalls().isComponentBroken.Unbind();
    Entity::SceneCalls().getRelation.Unbind();
    Entity::ActorCalls().getChassisFlags.Unbind();
    Entity::ActorCalls().markChassisBlocked.Unbind();
  }
  std::set<const eGameEntity*> sided;
  const eGameEntity* wrecked = nullptr;
  std::map<std::pair<const eGameEntity*, const eGameEntity*>, int32_t> relations;
  uint32_t chassisFlags = 0;
  std::vector<eGameEntity*> marked;
};

// Exclusion comes from the first entity's profile: NoContactsAtAll, NoContactWith, or a push rule
// that the second entity satisfies.
TEST_F(Colliders, IsContactExcludedTruthTable) {
  ReadProfiles(R"({"wall" {ColliderId "thing"}} {"man" {ColliderId "man"}} {"tank" {ColliderId "tank"}})"
               R"({"none" {ColliderId "tank"} {NoContactsAtAll}} {"shy" {ColliderId "tank"} {NoContactWith "man"}})"
               R"({"pusher" {ColliderId "tank"} {CanPush "man" "tank"}})"
               R"({"breaker" {ColliderId "tank"} {CanPushBroken "tank"}})");
  // Declared before the entities, hence destroyed after them, so the services still answer while
  // the entities go.
  eActorDoubles actors;
  const tRef<eGameEntity> wall = Entity("wall"), none = Entity("none"), shy = Entity("shy");
  // Three entities share the "man" profile, so their differing results below come from being an
  // actor and from having a side, not from the id.
  const tRef<eGameEntity> man = Entity("man", true), ally = Entity("man", true), propMan = Entity("man");
  const tRef<eGameEntity> pusher = Entity("pusher", true), breaker = Entity("breaker"), tank = Entity("tank", true);
  actors.sided = {ally.Get(), pusher.Get()};
  const struct {
    const eGameEntity* a;
    const eGameEntity* b;
    bool excluded;
  } cases[] = {
      {wall.Get(), man.Get(), false},       {none.Get(), wall.Get(), true},      // no contacts at all
      {shy.Get(), man.Get(), true},                                              // no contact with its id
      {shy.Get(), wall.Get(), false},       {pusher.Get(), man.Get(), true},     // pushes an actor without a side
      {pusher.Get(), propMan.Get(), false},                                      // not an actor
      {pusher.Get(), ally.Get(), false},                                         // a side, relation 0
      {pusher.Get(), wall.Get(), false},    {breaker.Get(), tank.Get(), false},  // not wrecked
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eGameEntityColliders::IsContactExcluded(*c.a, *c.b), c.excluded)
        << c.a->GetGeneric()->collider.GetText() << " " << c.b->GetGeneric()->collider.GetText();
  }
  // With relation 0 the pusher could not push an actor that has a side; relation 1 is enough to
  // let it through.
  actors.relations[{pusher.Get(), ally.Get()}] = 1;
  EXPECT_TRUE(eGameEntityColliders::IsContactExcluded(*pusher, *ally));
  // Wrecked: "destroyed" in its tags, or a broken turret.
  tank->SetTags(ColliderTagsOf("destroyed"));
  EXPECT_TRUE(Entity::IsWrecked(*tank));
  EXPECT_TRUE(eGameEntityColliders::IsContactExcluded(*breaker, *tank));
  // SetTags replaces the whole set, so "destroyed" is gone and the contact counts again.
  tank->SetTags(ColliderTagsOf(""));
  EXPECT_FALSE(eGameEntityColliders::IsContactExcluded(*breaker, *tank));
  actors.wrecked = tank.Get();
  EXPECT_TRUE(eGameEntityColliders::IsContactExcluded(*breaker, *tank));
  actors.sided.insert(tank.Get());  // an actor with a side is never wrecked
  EXPECT_FALSE(eGameEntityColliders::IsContactExcluded(*breaker, *tank));
}

// Follows one tank profile through the rules for blocking, the ram volume and the friendly pass,
// each asked with the tank as the first entity.
TEST_F(Colliders, BlockingRamVolumeAndFriendlyPass) {
  ReadProfiles(R"({"wall" {ColliderId "thing"}} {"man" {ColliderId "man"}})"
               R"({"tank" {ColliderId "tank"} {NoContactWith "thing"} {UseRamVolume "thing"})"
               R"( {Blocking {Speed 36} {Penetration 0.5}}})");
  eActorDoubles actors;
  const tRef<eGameEntity> tank = Entity("tank", true), wall = Entity("wall"), crate = Entity("tank");
  const tRef<eGameEntity> soldier = Entity("man", true, "\"human\""), dog = Entity("man", true);
  // Standing still, 9.9 units in (under 0.5 m): blocked, the chassis told.
  EXPECT_FALSE(eGameEntityColliders::IsBlockedBy(*tank, *soldier, 10.0f));
  // The limit is exclusive. Penetration 0.5 m is 10 units at 20 units to the metre, so 10.0 above
  // does not block and 9.9 does.
  EXPECT_TRUE(eGameEntityColliders::IsBlockedBy(*tank, *soldier, 9.9f));
  EXPECT_EQ(actors.marked, std::vector<eGameEntity*>{tank.Get()});
  EXPECT_FALSE(eGameEntityColliders::IsBlockedBy(*tank, *wall, 1.0f));      // excluded side
  EXPECT_FALSE(eGameEntityColliders::IsBlockedBy(*crate, *soldier, 1.0f));  // not an actor
  tank->SetFlag(eGameEntity::FlagResting, true);
  EXPECT_FALSE(eGameEntityColliders::IsBlockedBy(*tank, *soldier, 1.0f));
  tank->SetFlag(eGameEntity::FlagResting, false);
  // Still one entry: the refused calls since then told the chassis nothing.
  EXPECT_EQ(actors.marked.size(), 1u);

  Entity::eVolume ram(eTag("ram"));
  eGameEntityColliders::UpdateRamVolume(*tank, *wall, ram);
  // The wall is excluded from contact by NoContactWith and named in UseRamVolume, so the volume
  // takes the contact over.
  EXPECT_EQ(ram.flags, Entity::eVolume::kContact);
  eGameEntityColliders::UpdateRamVolume(*tank, *soldier, ram);  // not excluded
  EXPECT_EQ(ram.flags, 0);
  tank->SetFlag(eGameEntity::FlagSimulated, true);
  // Set by hand, because the call before left it at 0 and the next check could not otherwise show
  // that it gets cleared.
  ram.flags = Entity::eVolume::kContact;
  eGameEntityColliders::UpdateRamVolume(*tank, *wall, ram);
  EXPECT_EQ(ram.flags, 0);
  tank->SetFlag(eGameEntity::FlagSimulated, false);

  // Keyed from the other entity to the tank: IsFriendlyPass(tank, soldier) asks how the soldier
  // stands to the tank.
  actors.relations[{soldier.Get(), tank.Get()}] = 2;
  actors.relations[{dog.Get(), tank.Get()}] = 2;
  EXPECT_TRUE(eGameEntityColliders::IsFriendlyPass(*tank, *soldier));
  EXPECT_FALSE(eGameEntityColliders::IsFriendlyPass(*tank, *dog));      // no "human" prop
  EXPECT_FALSE(eGameEntityColliders::IsFriendlyPass(*soldier, *tank));  // relation 0 that way
  // This chassis flag alone ends the pass; relation and prop are unchanged.
  actors.chassisFlags = 1u << 4;
  EXPECT_FALSE(eGameEntityColliders::IsFriendlyPass(*tank, *soldier));
}

TEST_F(Colliders, TheThirtyThirdIdNameIsFatal) {
  // The id names live as long as the program (ids are never renumbered):
  // the names this test fills the table with are taken out again, so that
  // the tests after it, in any order, find room.
  const eTags before = eGameEntityColliders::GetIdNames();
  int n = 0;
  while (eGameEntityColliders::FindId(eTag("filler" + std::to_string(n))) >= 0) ++n;
  // Forty names are more than the 32 places can hold. If only the fixture's three are taken,
  // filler0 to filler28 fill the rest and filler29 raises the error.
  std::string text = R"({"many" {CollideWith)";
  for (int i = 0; i < 40; ++i) text += " \"filler" + std::to_string(i) + "\"";
  text += "}}";
  EXPECT_EQ(CoreTests::FatalMessage([&] { ReadProfiles(text); }), "Number of tagged flags overflow (32 is maximum)");
  // Reading stopped at the overflow, so the last name was never registered.
  EXPECT_EQ(eGameEntityColliders::FindId(eTag("filler39")), -1);
  // Reached even when a check above fails, since EXPECT does not leave the test.
  eGameEntityColliders::RestoreIdNames(before);
}

}  // namespace
