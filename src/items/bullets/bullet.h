// A bullet: one projectile in flight, a rifle round, a shell, a rocket or
// the short jet of a cumulative charge. The shooters launch it, the
// cumulative effect launches jets, a ricochet launches a new bullet from an
// old one; from then on it lives in the scene-wide set of Actor::Bullets
// (bullets.h), which steps it once per quant along its ballistic arc (a
// spiral while a rocket's motor burns), traces each flown segment against
// the terrain, the water and the entities, and ends it when it stops,
// leaves the scene or flies beyond its range. A tracer round draws a
// stretched sprite behind it, which fades once the round has ended.
//
// Units: world units (20 per metre), game time in ms, speeds in units per
// ms, gravity 9.81 m/s^2 = 0.0001962 units per ms^2.
//
// The saved form of one bullet (Actor::Bullets::Save writes one per line):
//
//   {"bullet762" {Owner 12} {Weapon "mosin"} {Params {aim_range 30}}
//    {Position 10 20 30} {Speed 1 0 -0.01} {Distance 40}
//    {Arc 0 0 31 1.2 0 0 50} {Flight 1 0.0001962 620 3.5 1} {Launch 7 0 9 1}}
//
// Arc (the arc's start, its launch velocity, the ms flown), Flight (flags,
// gravity, the distance it is dropped at, the tracer's phase and scale),
// Launch (its number, the ricochet generation, the next launch number, the
// damage factor), and Motor (a rocket's spiral and powered distance) and
// Cause (the weapon the damage is put down to) where they apply, keep the
// whole flight: such a bullet flies on as it was. One without them (an older
// file) is launched again from its position at its speed on its first step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "items/weapons/stuff_weapon.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "scene/play/entity_identity.h"

class eEntity;
class eGameEntity;
class eGameEntityMaterial;
class eSDLReader;
class eSDLWriter;
class eStuff;
class eStuffBullet;
struct eVolumeHit;

namespace Render {
class eContext;
}

namespace Scene {
struct eTraceHit;
}

namespace Actor {

class eBullet {
 public:
  using eParams = eStuffWeaponBullet::eStuffWeaponBulletParams;

  enum eFlag : uint16_t {
    kTracer = 1u << 0,
    kStopped = 1u << 3,
    kDetonate = 1u << 4,     // set by the "bullet_hit" handler's detonate action
    kRelaunch = 1u << 5,     // loaded: the first step launches again
    kUnderWater = 1u << 6,   // crossed the water surface: no more tracer
    kBurntOut = 1u << 7,     // a rocket's motor is out: no more spiral
    kRangeLimited = 1u << 8, // dropped silently beyond the max distance
    kForcedFire = 1u << 9,   // the flown distance is frozen
    kAimedShot = 1u << 10,
    kCumulative = 1u << 11,  // a cumulative jet
  };

  // Results of TraceSegment.
  enum eTrace : int32_t { kFree = 0, kPierced = 1, kStoppedHere = 2, kRicochet = 3 };

  static constexpr float kGravity = 0.0001962f;
  static constexpr float kNoLimit = 1e38f;

  // The attacker identity from the owner when it is a game entity.
  eBullet(eGameEntity* owner, const eStuffBullet* projectile);
  ~eBullet();
  eBullet(const eBullet&) = delete;
  eBullet& operator=(const eBullet&) = delete;

  // The gravity (units per ms squared) a round of the weapon flies under
  // when launched with the gravity factor (negative: the weapon's Gravity;
  // a reactive weapon's rounds ignore it), as Launch sets it; the predicted
  // path of a shot uses the same.
  static float GravityFor(const eStuffWeaponBullet* weapon, float gravityFactor);

  // The weapon that fired it and its default parameters.
  void SetWeapon(const eStuffWeaponBullet* weapon);
  void SetParams(tRef<eParams> params) { params_ = std::move(params); }
  // Starts the arc: the id, the tracer draw, gravity (a negative factor
  // takes the weapon's Gravity), the spiral of a Reactive weapon, the
  // tracer phase, the max distance of a "bullet" round and the view.
  void Launch(const Vec3& start, const Vec3& velocity, float gravityFactor);
  // A "bullet" round is dropped g_bulletMissDistance metres beyond the
  // target's distance.
  void SetMissDistance(float targetDistance);
  void SetRangeLimit(float distance);
  // One quant of flight; whether the bullet flies on.
  bool Step();
  // The flown segment against the world: kFree, kPierced, kStoppedHere or
  // kRicochet.
  int32_t TraceSegment(const Vec3& end);
  // Replaces each entity the scene trace met by the faces of its bullet
  // volumes the flight line crosses, sorted by distance.
  // When `faces` is given it receives, hit for hit, the face each volume hit
  // crossed (terrain and water get an empty one).
  void ExpandEntityHits(std::vector<Scene::eTraceHit>& hits, const Vec3& direction, float length,
                        std::vector<eVolumeHit>* faces = nullptr);
  // The end of a stopped bullet: its damage effects and the detonation's
  // terrain effect.
  void Stop();
  void AddDistance(float d);
  // Talk event 25 to the owner, when it still exists.
  void NotifyOwner();
  void RemoveView();
  // The tracer; length < 0 is the full trace.
  void DrawTrace(Render::eContext& context, float length) const;
  // The tracer's two ends for a length, or false when none shows.
  bool TraceEnds(float length, Vec3& front, Vec3& back) const;

  void Write(eSDLWriter& writer) const;
  // The keyword blocks of a saved bullet; another keyword is fatal.
  void Read(eSDLReader& reader);

  // The velocity now: the arc's start velocity less gravity over the
  // flight time (the step's direction while a rocket spirals).
  const Vec3& GetVelocity() const { return current_; }
  const Vec3& GetStartVelocity() const { return velocity_; }
  const Vec3& GetPosition() const { return position_; }
  const Vec3& GetStart() const { return start_; }
  int32_t GetFlightTime() const { return flightTime_; }
  uint16_t GetFlags() const { return flags_; }
  bool Has(uint16_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint16_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  float GetDistance() const { return distance_; }
  void SetDistance(float distance) { distance_ = distance; }
  float GetMaxDistance() const { return maxDistance_; }
  float GetPoweredDistance() const { return powered_; }
  float GetSpiralPhase() const { return spiral_; }
  float GetGravity() const { return gravity_; }
  void SetGravity(float gravity) { gravity_ = gravity; }
  float GetTraceScale() const { return traceScale_; }
  void SetTraceScale(float scale) { traceScale_ = scale; }
  float GetTracePhase() const { return tracePhase_; }
  float GetDamageFactor() const { return damageFactor_; }
  void SetDamageFactor(float factor) { damageFactor_ = factor; }
  int32_t GetGeneration() const { return generation_; }
  void SetGeneration(int32_t generation) { generation_ = generation; }
  uint32_t GetId() const { return id_; }
  void SetId(uint32_t id) {
    id_ = id;
    hasId_ = true;
  }
  eGameEntity* GetOwner() const;
  const Scene::eEntityIdentity& GetAttacker() const { return attacker_; }
  void SetAttacker(const Scene::eEntityIdentity& attacker) { attacker_ = attacker; }
  const eStuffBullet* GetProjectile() const { return projectile_; }
  const eStuffWeaponBullet* GetWeapon() const { return weapon_; }
  const eStuff* GetCauseWeapon() const { return causeWeapon_; }
  void SetCauseWeapon(const eStuff* stuff) { causeWeapon_ = stuff; }
  const eParams* GetParams() const { return params_.Get(); }
  tRef<eParams> GetParamsRef() const { return params_; }
  eGameEntity* GetViewEntity() const { return view_.Get(); }
  eGameEntity* GetLastEntity() const { return lastEntity_; }
  void SetLastEntity(eGameEntity* entity) { lastEntity_ = entity; }
  float GetAimRange() const { return params_ ? params_->aimRange : 0.0f; }
  // Whether the owner's weaponry aims manually (the player's own aim).
  bool IsOwnerAimingManually() const;
  // The struck surface of the last ricochet candidate: its normal and the
  // hit volume's material (null: the default material).
  void SetBounce(const Vec3& normal, const eGameEntityMaterial* material) {
    bounceNormal_ = normal;
    bounceMaterial_ = material;
  }
  const Vec3& GetBounceNormal() const { return bounceNormal_; }
  const eGameEntityMaterial* GetBounceMaterial() const { return bounceMaterial_; }

  // What a log line tells of the armour it met: ": <entity>.<volume>
  // [<side>]", and the resistance before and after the hit (the part
  // " (a -> b)" shows only when the resistance before is not 0).
  struct eLogArmour {
    std::string target;
    float before = 0.0f;
    float now = 0.0f;
  };
  // The bullet log line ("BUL 7/1 [bullet762]: water (dist = 12m)") on
  // the debug channel while dbg_pierce is set; `damage` is the " (dmg =
  // ...)" part or empty.
  void Log(const char* event, const std::string& damage = std::string(), const eLogArmour* armour = nullptr) const;
  static bool IsLogOn();

  // The storage slot this bullet sits in (Actor::Bullets).
  int32_t pool = -1;
  int32_t slot = -1;

 private:
  bool IsReactive() const;
  void SpawnView();

  Scene::eEntityIdentity attacker_;
  const eStuffBullet* projectile_ = nullptr;
  // 32-bit: a 16-bit count wrapped after 32767 ms and threw long mortar
  // flights back along their arc.
  int32_t flightTime_ = 0;
  uint16_t flags_ = 0;
  SoftLink<eEntity> owner_;
  const eStuff* causeWeapon_ = nullptr;
  Vec3 start_;
  Vec3 velocity_;
  Vec3 position_;
  Vec3 current_;
  float spiral_ = 0.0f;
  float powered_ = 0.0f;
  float gravity_ = 0.0f;
  float distance_ = 0.0f;
  float maxDistance_ = kNoLimit;
  float traceScale_ = 1.0f;
  float tracePhase_ = 0.0f;
  float damageFactor_ = 1.0f;
  int32_t generation_ = 0;
  uint32_t id_ = 0;
  bool hasId_ = false;
  // Read with its saved flight: the first step brings back only the view.
  bool resumed_ = false;
  tRef<eGameEntity> view_;
  const eStuffWeaponBullet* weapon_ = nullptr;
  tRef<eParams> params_;
  eGameEntity* lastEntity_ = nullptr;
  Vec3 bounceNormal_;
  const eGameEntityMaterial* bounceMaterial_ = nullptr;
};

}  // namespace Actor
