/*
 * Checks how game entities are linked to each other's bones and what one end learns when the other
 * moves, hides, is removed or is freed. Make turns a short text into a placed entity, and Link
 * fills a request that eLinker::Link carries out. The tests then read parent, children, position
 * and the events each entity recorded. Make empties that record before returning, so it holds only
 * what the test itself caused. Expected positions are worked out from bone offsets and the x given
 * to Make.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/class_registry.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"

namespace {

using Entity::eLinker;

// A game entity that keeps the events it handles; actors carry the actor
// kind bit.
class eLinkTestEntity : public eGameEntity {
 public:
  explicit eLinkTestEntity(bool actor = false) : actor_(actor) {
    if (actor) SetKind(KindGameEntity | KindActor);
  }
  // Recorded before the base class acts, so events raised during its handling come later in the
  // list and the order stays that of arrival.
  void HandleEvent(eEntityEvent& event) override {
    events.push_back({event.kind, event.first, event.second});
    eGameEntity::HandleEvent(event);
  }
  // Passes actor_ on so that a copy keeps its kind; the recorded events are not carried over.
  tRef<eResource> New() const override { return tRef<eResource>(new eLinkTestEntity(actor_), kAdoptRef); }

  // The events of a kind, as "first:second" with the pointers named.
  std::vector<std::pair<intptr_t, intptr_t>> Of(int32_t kind) const {
    std::vector<std::pair<intptr_t, intptr_t>> found;
    for (const eEntityEvent& event : events) {
      if (event.kind == kind) found.emplace_back(event.first, event.second);
    }
    return found;
  }

  // Public so that a test can empty it and count afresh from a chosen moment.
  std::vector<eEntityEvent> events;

 private:
  bool actor_;
};
// A registered creator takes no arguments, so the plain entity and the actor each need a function
// and a class name of their own.
tRef<eEntity> CreateLinkTestEntity() { return tRef<eEntity>(new eLinkTestEntity(), kAdoptRef); }
tRef<eEntity> CreateLinkTestActor() { return tRef<eEntity>(new eLinkTestEntity(true), kAdoptRef); }
const Entity::eClassRegistration g_linkTestEntityClass("link_test_entity", &CreateLinkTestEntity);
const Entity::eClassRegistration g_linkTestActorClass("link_test_actor", &CreateLinkTestActor);

// The events carry an eEntity pointer as an integer. Converting to that base first matters,
// because a base part may lie at another address than the whole object and the numbers would then
// differ.
intptr_t LinkArgOf(eGameEntity* entity) { return reinterpret_cast<intptr_t>(static_cast<eEntity*>(entity)); }

// Fixture whose static helpers build and link entities, while the scene and service doubles live
// for one test each.
class Linker : public testing::Test {
 protected:
  // A placed entity (not a prototype) with the bones of the text, at x.
  static tRef<eLinkTestEntity> Make(const std::string& bones = "", float x = 0.0f, bool actor = false) {
    // For example, bones {Bone "b"} give {link_test_entity {Skeleton {Bone "b"}}}. With no bones
    // the Skeleton block is left out, and the tests use such entities only as children.
    const std::string text = std::string("{") + (actor ? "link_test_actor" : "link_test_entity") +
                             (bones.empty() ? "" : " {Skeleton " + bones + "}") + "}";
    tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(text);
    tRef<eGameEntity> copy = EntityTests::GameCopyOf(*prototype);
    // The cast holds because both registered creators and New() make this class.
    tRef<eLinkTestEntity> entity(static_cast<eLinkTestEntity*>(copy.Get()));
    const Vec3 at(x, 0.0f, 0.0f);
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    entity->NotifyTransform();
    // Drops whatever copying and placing raised, so exact event counts in the tests start from
    // nothing.
    entity->events.clear();
    return entity;
  }
  static eBone* Bone(eGameEntity& entity, const char* name) { return entity.GetSkeleton()->FindBone(eTag(name)); }
  // Names the parent only through its bone, which must exist. With no own bone given, the child's
  // origin lands on the parent's bone.
  static void Link(eGameEntity& child, eGameEntity& parent, const char* bone, int32_t kind, void* data = nullptr) {
    Entity::eLinkRequest request;
    request.entity = &child;
    request.parentBone = Bone(parent, bone);
    request.kind = kind;
    request.linkData = data;
    eLinker::Link(request);
  }
  // Compares squared distance, so 1e-6 allows the points to be 0.001 units apart.
  static bool Near(const Vec3& a, const Vec3& b) { return Vec3::DistanceSquared(a, b) < 1e-6f; }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

TEST_F(Linker, RelinkingUnlinksFirstWithTheOldKindAndParentThenLinksWithTheNew) {
  const auto soldier = Make(R"({Bone "hand" {Position 2 0 10}})");
  const auto truck = Make(R"({Bone "seat" {Position 0 5 20}})", 100.0f);
  const auto rifle = Make();
  Link(*rifle, *soldier, "hand", eLinker::LinkHeld);
  ASSERT_EQ(rifle->GetLinker().GetParent(), soldier.Get());
  // A follower takes the bone's transform with its second axis turned over.
  EXPECT_TRUE(Near(rifle->GetPosition(), Vec3(2, 0, 10)));
  EXPECT_TRUE(Near(rifle->GetWorldMatrix().R1, Vec3(0, -1, 0)));
  // No Unlink call comes first: linking to the truck has to let go of the soldier by itself.
  Link(*rifle, *truck, "seat", eLinker::LinkCarried);
  using ePairs = std::vector<std::pair<intptr_t, intptr_t>>;
  // The first entry is the link to the soldier, the second its undoing, still with the old kind
  // and parent, and the third the link to the truck.
  EXPECT_EQ(rifle->Of(eGameEntity::EventLinkChanged), (ePairs{{eLinker::LinkHeld, LinkArgOf(soldier.Get())},
                                                              {eLinker::LinkHeld, LinkArgOf(soldier.Get())},
                                                              {eLinker::LinkCarried, LinkArgOf(truck.Get())}}));
  // The holder of an item hears of it being taken and let go.
  EXPECT_EQ(soldier->Of(eGameEntity::EventItemUnlinked).size(), 2u);
  EXPECT_TRUE(soldier->GetLinker().GetChildren().empty());
  EXPECT_EQ(truck->GetLinker().GetChildren(), std::vector<eGameEntity*>{rifle.Get()});
  EXPECT_EQ(rifle->GetLinker().GetParentBoneName(), eTag("seat"));
  // The truck stands at x 100 and its seat is at (0, 5, 20), which gives (100, 5, 20).
  EXPECT_TRUE(Near(rifle->GetPosition(), Vec3(100, 5, 20)));

  rifle->GetLinker().Unlink();
  EXPECT_EQ(rifle->GetLinker().GetLinkKind(), eLinker::LinkNone);
  EXPECT_TRUE(rifle->GetLinker().GetParentBoneName().IsEmpty());
  EXPECT_TRUE(truck->GetLinker().GetChildren().empty());
  const size_t events = rifle->events.size();
  // Unlinking an entity that has no parent must send no further event.
  rifle->GetLinker().Unlink();
  EXPECT_EQ(rifle->events.size(), events);
}

TEST_F(Linker, AnOwnBoneLandsOnTheParentBone) {
  const auto tractor = Make(R"({Bone "hook" {Position -40 3 7}})", 100.0f);
  const auto cart = Make(R"({Bone "eye" {Position 35 -2 4}})", 500.0f);
  Entity::eLinkRequest request;
  request.entity = cart.Get();
  request.parentBone = Bone(*tractor, "hook");
  request.ownBone = Bone(*cart, "eye");
  request.kind = eLinker::LinkCarried;
  eLinker::Link(request);
  EXPECT_TRUE(Near(Bone(*cart, "eye")->GetWorldMatrix().T, Bone(*tractor, "hook")->GetWorldMatrix().T));
  // The hook is at (60, 3, 7) in the world; taking away the eye's offset (35, -2, 4) leaves (25,
  // 5, 3). The y of 5 also shows that the cart's second axis is not turned over here, as it is for
  // a link without an own bone. The cart's earlier x of 500 plays no part.
  EXPECT_TRUE(Near(cart->GetPosition(), Vec3(100 - 40 - 35, 3 + 2, 7 - 4)));
}

TEST_F(Linker, AChildInsideStaysHiddenAndUnmovedWhileOneOnAPlaceFollows) {
  const auto tank = Make(R"({Bone "hatch" {Position 0 0 30}} {Bone "deck" {Position 10 0 20}})");
  const auto inside = Make();
  const auto rider = Make();
  Link(*inside, *tank, "hatch", eLinker::LinkInside);
  Link(*rider, *tank, "deck", eLinker::LinkCarried);
  EXPECT_FALSE(inside->GetLinker().IsFollowing());
  // Hidden on its own account, so that showing the tank again would reveal it if the change were
  // passed on to children inside.
  inside->SetState(eEntity::StateHidden, true);
  inside->UpdateState();
  const Vec3 insideAt = inside->GetPosition();

  tank->SetState(eEntity::StateHidden, true);
  tank->UpdateState();
  EXPECT_TRUE(rider->HasState(eEntity::StateHidden));
  tank->SetState(eEntity::StateHidden, false);
  tank->UpdateState();
  EXPECT_FALSE(rider->HasState(eEntity::StateHidden));
  EXPECT_TRUE(inside->HasState(eEntity::StateHidden));

  const Vec3 there(200, 50, 0);
  tank->SetPlacement(&there, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  tank->NotifyTransform();
  // The tank's new place (200, 50, 0) plus the deck's offset (10, 0, 20).
  EXPECT_TRUE(Near(rider->GetPosition(), Vec3(210, 50, 20)));
  EXPECT_TRUE(Near(inside->GetPosition(), insideAt));

  // A new link under a hidden parent is hidden at once.
  const auto late = Make();
  tank->SetState(eEntity::StateHidden, true);
  tank->UpdateState();
  Link(*late, *tank, "deck", eLinker::LinkCarried);
  EXPECT_TRUE(late->HasState(eEntity::StateHidden));
}

// A held item outlives its holder in mode 2 and goes with it in mode 1, while carried and inside
// children go in mode 2 as well. A child that is taken gets exactly one remove event and the
// matching state.
TEST_F(Linker, RemovingTakesHeldItemsOnlyInRemoveMode) {
  struct eCase {
    int32_t kind;
    int removeMode;
    bool removed;
  };
  for (const eCase c : {eCase{eLinker::LinkHeld, 2, false}, eCase{eLinker::LinkHeld, 1, true},
                        eCase{eLinker::LinkCarried, 2, true}, eCase{eLinker::LinkInside, 2, true}}) {
    const auto holder = Make(R"({Bone "b"})");
    const auto child = Make();
    Link(*child, *holder, "b", c.kind);
    holder->Remove(c.removeMode);
    EXPECT_EQ(child->Of(eEntity::EventRemove).size(), c.removed ? 1u : 0u) << c.kind << " " << c.removeMode;
    EXPECT_EQ(child->HasState(eEntity::StateRemoveMode), c.removed);
  }
}

TEST_F(Linker, ShuttingDownKeepsChildrenWithLinkDataAndSettlesTheOthers) {
  struct eCase {
    int32_t sceneState;
    float settledZ;
  };
  // The scene state decides where a released child ends up: with 1 the passenger drops from the
  // seat's height of 20 to 0, with 3 it stays at 20.
  for (const eCase c : {eCase{1, 0.0f}, eCase{3, 20.0f}}) {
    services_.sceneState = c.sceneState;
    const auto vehicle = Make(R"({Bone "seat" {Position 0 0 20}})");
    const auto gunner = Make();
    const auto passenger = Make();
    int mount = 0;
    // Link data is the only difference between the two children, and it is what keeps the gunner
    // linked through the shutdown.
    Link(*gunner, *vehicle, "seat", eLinker::LinkCarried, &mount);
    Link(*passenger, *vehicle, "seat", eLinker::LinkCarried);
    vehicle->Shutdown();
    EXPECT_EQ(gunner->GetLinker().GetParent(), vehicle.Get());
    EXPECT_EQ(passenger->GetLinker().GetParent(), nullptr);
    EXPECT_EQ(vehicle->GetLinker().GetChildren(), std::vector<eGameEntity*>{gunner.Get()});
    EXPECT_FLOAT_EQ(passenger->GetPosition().z, c.settledZ) << c.sceneState;
  }
}

TEST_F(Linker, ANewSkeletonWithoutAChildsBoneDropsIt) {
  const auto tank = Make(R"({Bone "hatch" {Position 0 0 30}} {Bone "seat" {Position 0 0 40}})");
  const auto dropped = Make();
  const auto kept = Make();
  // Set on this child alone, which is the one expected to start its simulation when it loses its
  // bone.
  dropped->SetFlag(eGameEntity::FlagSimulationAble, true);
  Link(*dropped, *tank, "seat", eLinker::LinkCarried);
  Link(*kept, *tank, "hatch", eLinker::LinkCarried);
  // The new skeleton has "hatch" at another height and no "seat", so one child's bone can be found
  // again and the other's cannot.
  const tRef<eEntity> model = EntityTests::ParseEntity(R"({entity {Skeleton {Bone "hatch" {Position 0 0 35}}}})");
  tRef<eSkeleton> skeleton(model->GetSkeleton());
  tank->ReplaceSkeleton(skeleton, "wreck");
  // Detached when its bone went, and again as its simulation starts.
  EXPECT_FALSE(dropped->Of(eGameEntity::EventUnlinking).empty());
  EXPECT_EQ(dropped->GetLinker().GetParent(), nullptr);
  // It falls: its simulation starts where it was carried.
  EXPECT_EQ(dropped->Of(eGameEntity::EventSimulation), (std::vector<std::pair<intptr_t, intptr_t>>{{1, 0}}));
  // Still the old seat's height of 40, so the drop itself does not move it.
  EXPECT_FLOAT_EQ(dropped->GetPosition().z, 40.0f);
  EXPECT_EQ(kept->GetLinker().GetParent(), tank.Get());
  // Looked up after the exchange, so this is the new skeleton's bone. A link that kept its old
  // bone pointer would fail here.
  EXPECT_EQ(kept->GetLinker().GetParentBone(), Bone(*tank, "hatch"));
  EXPECT_TRUE(kept->Of(eGameEntity::EventUnlinking).empty());
}

TEST_F(Linker, ATrailerIsHitchedWithinReachOrWithoutTheCheck) {
  uint32_t trailerFlags = 0;
  uint32_t tractorFlags = 0;
  struct eCase {
    float gap;
    bool check;
    bool hitched;
  };
  // The reach lies between 239 and 241 units. With a gap of 241 the tractor's "link2" is at x 960,
  // the trailer stands at 689 and its "link1" is at 719, which is 960 - 241.
  for (const eCase c : {eCase{241.0f, true, false}, eCase{241.0f, false, true}, eCase{239.0f, true, true}}) {
    const auto tractor = Make(R"({Bone "link2" {Position -40 0 10}})", 1000.0f, true);
    // The trailer's "link1" is 30 ahead of its origin.
    const auto trailer = Make(R"({Bone "link1" {Position 30 0 10}})", 1000.0f - 40.0f - c.gap - 30.0f, true);
    // Hitching moves this bit from the trailer to the tractor; a refused hitch must leave both
    // flag words as they were.
    trailerFlags = 1u << 17;
    tractorFlags = 0;
    Entity::ActorCalls().getActorFlags.Bind([&, trailerPtr = trailer.Get()](const eGameEntity* actor) {
      return actor == trailerPtr ? trailerFlags : tractorFlags;
    });
    Entity::ActorCalls().setActorFlags.Bind(
        [&, trailerPtr = trailer.Get()](eGameEntity* actor, uint32_t bits, bool on) {
          uint32_t& flags = actor == trailerPtr ? trailerFlags : tractorFlags;
          flags = on ? (flags | bits) : (flags & ~bits);
        });
    EXPECT_EQ(eLinker::LinkTrailer(tractor.Get(), trailer.Get(), c.check), c.hitched) << c.gap << " " << c.check;
    EXPECT_EQ(trailer->GetLinker().GetParent(), c.hitched ? tractor.Get() : nullptr);
    EXPECT_EQ(trailerFlags, c.hitched ? 0u : 1u << 17);
    EXPECT_EQ(tractorFlags, c.hitched ? 1u << 17 : 0u);
    if (c.hitched) {
      EXPECT_EQ(trailer->GetLinker().GetLinkKind(), eLinker::LinkHitched);
      EXPECT_FALSE(trailer->GetLinker().IsFollowing());
      // The trailer stays exactly where it stood: a hitched child is linked but does not follow
      // the bone.
      EXPECT_FLOAT_EQ(trailer->GetPosition().x, 1000.0f - 40.0f - c.gap - 30.0f);
    }
    // Both callbacks compare with a raw pointer to this round's trailer, so they are unbound
    // before it goes out of scope.
    Entity::ActorCalls().getActorFlags.Unbind();
    Entity::ActorCalls().setActorFlags.Unbind();
  }
  // Turning the distance check off does not make up for a missing "link1" bone.
  const auto bare = Make(R"({Bone "body"})");
  const auto tractor = Make(R"({Bone "link2"})");
  EXPECT_FALSE(eLinker::LinkTrailer(tractor.Get(), bare.Get(), false));
}

TEST_F(Linker, TheOutermostHolderStopsAtAnAttachedPlace) {
  const auto tank = Make(R"({Bone "inside"} {Bone "outside"})");
  const auto crewman = Make(R"({Bone "hand"})");
  const auto rifle = Make();
  const auto rider = Make();
  Link(*crewman, *tank, "inside", eLinker::LinkInside);
  Link(*rifle, *crewman, "hand", eLinker::LinkHeld);
  Link(*rider, *tank, "outside", eLinker::LinkPlace);
  EXPECT_EQ(Entity::GetOutermostHolder(crewman.Get()), tank.Get());
  // Two steps up: the rifle is held by the crewman, who is inside the tank.
  EXPECT_EQ(Entity::GetOutermostHolder(rifle.Get()), tank.Get());
  EXPECT_EQ(Entity::GetOutermostHolder(rider.Get()), rider.Get());
  EXPECT_EQ(Entity::GetOutermostHolder(tank.Get()), tank.Get());
}

TEST_F(Linker, ALinkThatWouldMakeACycleIsRefused) {
  const CoreTests::eWarnings warnings;
  const auto top = Make(R"({Bone "b"})");
  const auto middle = Make(R"({Bone "b"})");
  const auto bottom = Make(R"({Bone "b"})");
  Link(*middle, *top, "b", eLinker::LinkCarried);
  Link(*bottom, *middle, "b", eLinker::LinkCarried);
  top->events.clear();
  // Bottom already leads through middle to top, so this link would close the ring. The next one is
  // the shortest cycle, an entity linked to itself.
  Link(*top, *bottom, "b", eLinker::LinkCarried);
  Link(*middle, *middle, "b", eLinker::LinkCarried);
  EXPECT_EQ(warnings.Count("would make a cycle"), 2u);
  EXPECT_EQ(top->GetLinker().GetParent(), nullptr);
  // Middle keeps its link to top. Relinking normally unlinks first, so the refusal has to come
  // before the old link is undone.
  EXPECT_EQ(middle->GetLinker().GetParent(), top.Get());
  EXPECT_TRUE(top->Of(eGameEntity::EventLinkChanged).empty());
  EXPECT_EQ(Entity::GetOutermostHolder(bottom.Get()), top.Get());
}

TEST_F(Linker, NoChildOrParentKeepsAPointerToAFreedEntity) {
  auto parent = Make(R"({Bone "b"})");
  const auto held = Make();
  const auto other = Make();
  int data = 0;
  Link(*held, *parent, "b", eLinker::LinkHeld, &data);
  Link(*other, *parent, "b", eLinker::LinkCarried);
  {
    // The only reference ends with this block, so the entity is freed while still linked and must
    // take itself off the parent's list, leaving two children.
    auto gone = Make();
    Link(*gone, *parent, "b", eLinker::LinkCarried);
  }
  EXPECT_EQ(parent->GetLinker().GetChildren().size(), 2u);
  // Freeing the parent lets go of the held child too, although it has link data; a shutdown would
  // have kept that link.
  parent.Reset();
  EXPECT_EQ(held->GetLinker().GetParent(), nullptr);
  EXPECT_EQ(other->GetLinker().GetParent(), nullptr);
  // One event from linking and one from the parent's end.
  EXPECT_EQ(other->Of(eGameEntity::EventLinkChanged).size(), 2u);
}

TEST_F(Linker, StartingSimulationTellsVisibleChildrenAndDetachesTheOwner) {
  const auto carrier = Make(R"({Bone "b"})");
  const auto body = Make(R"({Bone "b"})");
  const auto shown = Make();
  const auto hidden = Make();
  Link(*body, *carrier, "b", eLinker::LinkCarried);
  Link(*shown, *body, "b", eLinker::LinkCarried);
  Link(*hidden, *body, "b", eLinker::LinkInside);
  hidden->SetState(eEntity::StateHidden, true);
  std::vector<std::pair<eGameEntity*, eGameEntity*>> told;
  // Answers 7 for the one event name under test and 255 for other names, so the recorder below can
  // pick out that handler.
  Entity::InteractionCalls().findEvent.Bind(
      [](const Interaction::eEntityType*, const eTag& name) { return name == eTag("linker_simulation") ? 7 : 255; });
  Entity::InteractionCalls().runPairHandler.Bind([&](eGameEntity* entity, int32_t handler, eGameEntity* other) {
    if (handler == 7) told.emplace_back(entity, other);
  });
  // With false the body stays linked to its carrier; with true it is detached.
  body->GetLinker().OnSimulationStarted(false);
  EXPECT_EQ(body->GetLinker().GetParent(), carrier.Get());
  body->GetLinker().OnSimulationStarted(true);
  // The record spans both calls, so the visible child was told once in all, with the body as the
  // other party, and the hidden one not at all.
  EXPECT_EQ(told, (std::vector<std::pair<eGameEntity*, eGameEntity*>>{{shown.Get(), body.Get()}}));
  EXPECT_EQ(body->GetLinker().GetParent(), nullptr);
  EXPECT_EQ(body->Of(eGameEntity::EventUnlinking).size(), 1u);
  // Only the body's own link upwards is cut; its children stay linked to it.
  EXPECT_EQ(shown->GetLinker().GetParent(), body.Get());
}

}  // namespace
