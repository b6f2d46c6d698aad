// Visors: the eyes of a unit. A visor puts a vision profile (vision.h) on a
// bone of the unit's skeleton, or on a weapon's aiming record for a
// telescopic sight; an actor's sensor owns a list of them, finds them by
// name, and looks through the active ones. A visor is active while it has a
// profile that sees (a horizontal field of view), its bone or aiming record
// is ready, its place is manned when it needs a crew, and the sensor of the
// actor whose skeleton holds its bone works.
//
// A visor block of a description names its bone and either a shared
// profile or the properties of a private one:
//
//   {bone "head"} {vision "eyes"}
//   {bone "sight"} {vision {h_fov 30} {actor 400}}
//
// A private profile may be filled by several `vision` blocks in turn, and is
// replaced by a later block naming a shared one; a shared profile is never
// changed through a visor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/tag.h"
#include "math/vec3.h"
#include "perception/view_cone.h"
#include "perception/vision.h"
#include "platform/counted_ref.h"

class eActor;
class eBone;
class eGameEntity;
class eSDLReader;

namespace Weapon {
class eAimRecord;
}  // namespace Weapon

namespace Actor {

class eVisor {
 public:
  eVisor() = default;
  // Releases the profile and the aiming record.
  ~eVisor();
  eVisor(const eVisor&) = delete;
  eVisor& operator=(const eVisor&) = delete;

  // Takes the profile (null: none) when it differs from the current one;
  // the old aiming record goes, and with `withAim` and a profile a fresh one
  // is made for the visor.
  void SetVision(eVision* vision, bool withAim);
  eVision* GetVision() const { return vision_.Get(); }

  // A profile, and the aiming record's ready test or else a bone.
  bool IsReady() const;
  bool IsActive() const;
  // World position and look axis of the aiming record, or of the bone
  // (a stale bone matrix brought up to date first).
  Vec3 GetPosition() const;
  Vec3 GetDirection() const;
  // The eye a view cone is set up from: position, look axis and the
  // profile's angles. Only for a visor with a profile.
  Visibility::eEye GetEye() const;

  eBone* GetBone() const { return bone_; }
  ::Weapon::eAimRecord* GetAim() const { return aim_; }
  const eTag& GetName() const { return name_; }
  void SetName(const eTag& name) { name_ = name; }
  const eTag& GetBoneName() const { return boneName_; }
  int16_t GetCrew() const { return crew_; }
  int16_t GetNeedsCrew() const { return needsCrew_; }

  // The units manning the visor's place change by the delta.
  void AddOccupants(int32_t delta);
  // One more populated place needs a crew for the visor to work.
  void AddPopulated();

  // A visor block's property blocks, up to the end of its block.
  void Read(eSDLReader& reader);
  // The bone of the visor's bone name in the entity's skeleton (null when
  // none); an aiming record follows the entity.
  void ResolveBone(eGameEntity* entity);

 private:
  friend void CopyVisor(eVisor& to, const eVisor& from);

  eTag name_;
  int16_t crew_ = 0;
  int16_t needsCrew_ = 0;
  tRef<eVision> vision_;
  eBone* bone_ = nullptr;
  eTag boneName_;
  ::Weapon::eAimRecord* aim_ = nullptr;
};

using eVisorList = std::vector<std::unique_ptr<eVisor>>;

namespace Visors {

void ResolveBones(eVisorList& list, eGameEntity* entity);
// The first visor of the name, or null.
eVisor* Find(const eVisorList& list, const eTag& name);
void Clear(eVisorList& list);
// The list becomes a copy of the source: names, crews, bones and shared
// profiles (one more reference each); no aiming record is copied.
void Copy(eVisorList& list, const eVisorList& source);

}  // namespace Visors

}  // namespace Actor

namespace Perception {

// Whether the actor's sensor works. Until the sensor is built every sensor
// works; the sensor gives its test when it is.
using eSensorWorkingTest = bool (*)(const eActor& actor);
bool IsSensorWorking(const eActor& actor);
// Sets the test (null: every sensor works); the previous one.
eSensorWorkingTest SetSensorWorkingTest(eSensorWorkingTest test);

}  // namespace Perception
