/*
 * Binds a vision profile to a place in the world and answers whether that eye can look and from
 * where. Read stores the bone name and takes a shared profile or fills a private one; ResolveBone
 * then turns the name into a bone of the entity's skeleton, so it has to run after reading and
 * again when the skeleton changes. Position, direction and readiness come from the aiming record
 * when there is one, otherwise from the bone. The Visors functions apply this to a whole list, and
 * the sensor test at the end is one program-wide function pointer that IsActive consults.
 */
#include "perception/visor.h"

#include <cmath>
#include <string>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "bone/skeleton_owner.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "perception/services.h"

namespace Actor {

namespace {

constexpr const char* kVisorSource = "eActorVisor";
// A profile whose horizontal field of view is below this sees nothing.
constexpr float kLeastFov = 0.00001f;

// A shared profile: listed now, or named (one of an earlier list).
bool IsSharedVision(const eVision& vision) {
  // A named profile counts as shared even when the current list no longer holds it, since visors
  // keep old profiles alive; the pointer search catches listed ones without a name.
  if (!vision.name.IsEmpty()) return true;
  for (const tRef<eVision>& named : GetVisions()) {
    if (named.Get() == &vision) return true;
  }
  return false;
}

}  // namespace

eVisor::~eVisor() { SetVision(nullptr, false); }

// Setting the profile already held returns at once and leaves the aiming record as it is, whatever
// withAim says.
void eVisor::SetVision(eVision* vision, bool withAim) {
  if (vision == vision_.Get()) return;
  vision_ = nullptr;
  if (aim_) {
    ::Weapon::eAimRecord* aim = aim_;
    // Cleared before the release, so the visor never points at a record it has given back.
    aim_ = nullptr;
    Perception::AimCalls().releaseAim(aim);
  }
  vision_ = tRef<eVision>(vision);
  if (withAim && vision) aim_ = Perception::AimCalls().createAim(this);
}

bool eVisor::IsReady() const {
  if (!vision_) return false;
  if (aim_) return Perception::AimCalls().isAimReady(aim_);
  return bone_ != nullptr;
}

// IsReady comes first because it guarantees the profile read below.
bool eVisor::IsActive() const {
  if (!IsReady()) return false;
  // needsCrew_ acts as a switch, not a quota: with three populated places counted, a crew_ of 1 is
  // enough.
  if (needsCrew_ != 0 && crew_ == 0) return false;
  if (std::fabs(vision_->hFov) < kLeastFov) return false;
  // A sight with an aiming record may have no bone; the sensor is then not asked.
  if (!bone_) return true;
  const eSkeleton* skeleton = bone_->GetSkeleton();
  const Bone::eSkeletonOwner* owner = skeleton ? skeleton->GetOwner() : nullptr;
  if (!owner || !(owner->GetOwnerKind() & eEntity::KindActor)) return true;
  const auto* actor = dynamic_cast<const eActor*>(owner);
  return !actor || Perception::IsSensorWorking(*actor);
}

Vec3 eVisor::GetPosition() const {
  if (aim_) return Perception::AimCalls().aimPosition(aim_);
  return bone_ ? bone_->GetWorldMatrix().T : Vec3::Zero;
}

Vec3 eVisor::GetDirection() const {
  if (aim_) return Perception::AimCalls().aimAxis(aim_);
  return bone_ ? bone_->GetWorldMatrix().R0 : Vec3(1.0f, 0.0f, 0.0f);
}

Visibility::eEye eVisor::GetEye() const {
  Visibility::eEye eye;
  eye.position = GetPosition();
  eye.direction = GetDirection();
  if (vision_) {
    eye.hFov = vision_->hFov;
    eye.vFov = vision_->vFov;
    eye.uncover = vision_->uncover;
    eye.wide = vision_->wide != 0;
    eye.power = vision_->power;
  }
  eye.visor = this;
  return eye;
}

// A negative delta means units leaving. Nothing stops the count at zero, so departures must
// balance arrivals.
void eVisor::AddOccupants(int32_t delta) { crew_ = static_cast<int16_t>(crew_ + delta); }

void eVisor::AddPopulated() { needsCrew_ = static_cast<int16_t>(needsCrew_ + 1); }

void eVisor::Read(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string keyword = reader.GetIdent(true);
    if (keyword == "bone") {
      boneName_ = eTag(reader.GetString());
    } else if (keyword == "vision" && reader.Peek(eSDLToken::String)) {
      const std::string name = reader.GetString();
      SetVision(FindVision(eTag(name)), false);
      if (!vision_) Error::Raise(kVisorSource, __LINE__, eFormat("Vision \"%1%\" not found") << name);
    } else if (keyword == "vision") {
      if (!vision_) {
        // A new profile already carries its creator's reference; adopting it avoids a second one
        // that would never be given back.
        vision_ = tRef<eVision>(new eVision(), kAdoptRef);
      } else if (IsSharedVision(*vision_)) {
        Error::Report(kVisorSource, __LINE__, "Cannot overload predefined vision");
      }
      vision_->Read(reader);
    } else {
      Error::Report(kVisorSource, __LINE__, "unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eVisor::ResolveBone(eGameEntity* entity) {
  eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
  // The bone is a plain pointer into the skeleton, and a null entity or one without a skeleton
  // clears it.
  bone_ = skeleton ? skeleton->FindBone(boneName_) : nullptr;
  if (aim_) Perception::AimCalls().followOwner(aim_, entity);
}

// Both visors end up holding the same profile object, private ones included. The bone still
// belongs to the source's skeleton until ResolveBone runs for the new owner.
void CopyVisor(eVisor& to, const eVisor& from) {
  to.name_ = from.name_;
  to.crew_ = from.crew_;
  to.needsCrew_ = from.needsCrew_;
  to.vision_ = from.vision_;
  to.bone_ = from.bone_;
  to.boneName_ = from.boneName_;
}

namespace Visors {

void ResolveBones(eVisorList& list, eGameEntity* entity) {
  for (const std::unique_ptr<eVisor>& visor : list) visor->ResolveBone(entity);
}

eVisor* Find(const eVisorList& list, const eTag& name) {
  for (const std::unique_ptr<eVisor>& visor : list) {
    if (visor->GetName() == name) return visor.get();
  }
  return nullptr;
}

void Clear(eVisorList& list) { list.clear(); }

void Copy(eVisorList& list, const eVisorList& source) {
  // Clearing the list would destroy the source if both were the same.
  if (&list == &source) return;
  Clear(list);
  list.reserve(source.size());
  for (const std::unique_ptr<eVisor>& visor : source) CopyVisor(*list.emplace_back(std::make_unique<eVisor>()), *visor);
}

}  // namespace Visors

}  // namespace Actor

namespace Perception {

namespace {

eSensorWorkingTest g_sensorWorkingTest = nullptr;

}  // namespace

bool IsSensorWorking(const eActor& actor) { return g_sensorWorkingTest ? g_sensorWorkingTest(actor) : true; }

// Returns the old test so that a caller can put it back later.
eSensorWorkingTest SetSensorWorkingTest(eSensorWorkingTest test) {
  const eSensorWorkingTest previous = g_sensorWorkingTest;
  g_sensorWorkingTest = test;
  return previous;
}

}  // namespace Perception
