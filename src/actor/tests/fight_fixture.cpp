/*
 * Drives hand-to-hand fights quant by quant over actors with their own state machines and
 * animations, while the melee rules are lambdas. SetUp mounts the written animation before reading
 * the description that names it, then binds the rules; they read the fixture's fields at each
 * call, so a test can change the blow or its delay between quants. Fighter adds actors that stay
 * until TearDown, and Quant steps them all before the order.
 */
#include "actor/tests/fight_fixture.h"

#include "actor/fsm.h"
#include "actor/tests/fsm_test_support.h"
#include "bone/animation_system.h"
#include "bone/tests/anm_writer.h"
#include "core/quant_control.h"
#include "io/repository.h"

namespace ActorTests {

namespace {

// Neither "animation" nor "kick" lists the other as a transition, only "stand", so a test that
// wants a kick during a blow forces the state.
constexpr char kFighter[] = R"({actor
  {Skeleton {Bone "body" {Bone "arm"}}
    {Animation {sequence "blow" {file "/fight/blow.anm"} {speed 0.05}}}}
  {Fsm
    {state "stand" {tag "stand"} {tag "stop-move"} {to "animation"} {to "kick"}}
    {state "animation" {tag "animation"} {to "stand"}}
    {state "kick" {tag "kick"} {to "stand"}}
    {start "stand"}
    {request "animation" {duration 3} {exit "stand"}}
    {request "stand"}
    {request "stop-move"}
    {request "kick"}}
  {Brain "actor"}}
)";

// Reaches the protected kind setter through a pointer to member.
struct eFighterKind : eActor {
  // Naming the setter through the derived class passes the access check, while the pointer's type
  // belongs to the class that declares it, so it can be applied to a plain eActor.
  static constexpr auto kSetKind = &eFighterKind::SetKind;
};

// The arm swung over many frames: a blow that lasts seconds.
std::string BlowAnimation() {
  BoneTests::eAnmWriter blow;
  constexpr int kFrames = 8;
  blow.Header(kFrames, {"arm"});
  for (int frame = 0; frame < kFrames; ++frame) {
    blow.Compact(frame, 1).Record(0, 0x1).Position(Vec3(0, 0, 10.0f + static_cast<float>(frame)));
  }
  return blow.Bytes();
}

}  // namespace

void eFightFixture::SetUp() {
  folder_.Write("blow.anm", BlowAnimation());
  IO::Repository::MountFolder(folder_.Path() + "/", "resource/fight/");
  prototype_ = ReadDescription(kFighter);
  Actor::eHumanCalls& humans = Actor::HumanCalls();
  humans.chooseBlow.Bind([this](eActor*, eActor*, bool moving) {
    calls.push_back(std::string("choose ") + (moving ? "moving" : "still"));
    Actor::eHumanCalls::eMeleeBlow blow;
    if (blowClass < 0) return blow;
    // Element i of blows_ holds i, so the hit call reads the class back through this pointer; the
    // index has to stay within 0 to 2.
    blow.blow = &blows_[blowClass];
    blow.distanceClass = blowClass;
    blow.animation = "blow";
    return blow;
  });
  humans.findVariant.Bind([this](const Actor::eHumanCalls::eMeleeBlow&, eActor*, eActor*) {
    return Actor::eHumanCalls::eBlowVariant{&variant_, hitDelay};
  });
  humans.canHit.Bind([this](const Actor::eHumanCalls::eMeleeBlow&, eActor*, eActor*) { return canHit; });
  humans.hit.Bind([this](const Actor::eHumanCalls::eMeleeBlow& blow, eActor*, eActor*) {
    calls.push_back("hit " + std::to_string(*static_cast<const int32_t*>(blow.blow)) + " " +
                    std::to_string(Core::GetQuantControl().GetTime()));
  });
  humans.meleeAgility.Bind([this](const eActor*) { return agility; });
}

void eFightFixture::TearDown() {
  Actor::eHumanCalls& humans = Actor::HumanCalls();
  humans.chooseBlow.Unbind();
  humans.findVariant.Unbind();
  humans.canHit.Unbind();
  humans.hit.Unbind();
  humans.meleeAgility.Unbind();
  // The fighters go while the world still stands, because its area storage must outlive the actors
  // placed in it.
  for (const tRef<eActor>& fighter : fighters_) fighter->Shutdown();
  fighters_.clear();
  IO::Repository::Remove(eResourceName("/fight/"));
}

eActor& eFightFixture::Fighter(const Vec3& at) {
  fighters_.push_back(Spawn(*prototype_));
  eActor& fighter = *fighters_.back();
  (fighter.*eFighterKind::kSetKind)(static_cast<uint8_t>(fighter.GetKind() | eEntity::KindHuman));
  chassis_.push_back(world.GiveChassis(fighter));
  world.Place(fighter, at);
  return fighter;
}

// The clock moves last, so a rule called from inside the order sees the quant's starting time;
// after the return that is GetTime() minus one step.
int32_t eFightFixture::Quant(Order::eOrder& order) {
  for (const tRef<eActor>& fighter : fighters_) {
    if (runMachines) fighter->GetFsm()->Update();
    fighter->GetAnimationSystem().NextQuant();
  }
  const int32_t result = order.Update();
  world.Advance(Core::GetQuantControl().GetQuantStep());
  return result;
}

const eTag& eFightFixture::State(const eActor& actor) const { return actor.GetFsm()->GetCurrentState()->name; }

}  // namespace ActorTests
