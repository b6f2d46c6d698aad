// A hit volume: a named convex solid fixed to one bone of a game entity's
// skeleton, which bullets, blasts, contacts, overlaps, selection and
// obstacles test against. Its description (shape, placement on the bone,
// armour per side, tags, material, component, density) is shared by every
// entity made from one description; the volume itself keeps what differs per
// entity: the bone and component it resolved, the flag word that says what
// it takes part in, its overlap state and the world matrix with its inverse,
// recomputed only when the bone's change counter moved.
//
// Read from the body of a "Volume" block:
//
//   {Volume "hull" {Bone "body"} {Box 2 1 1} {Position 0 0 0.5}
//       {Thickness 10 {Front 25}} {Material "steel"} {able clear {bullet} {select 1}}}
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/tag.h"
#include "core/tags.h"
#include "geometry/trace_volume_queries.h"
#include "geometry/volume_record.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eBone;
class eGameEntity;
class eGameEntityMaterial;
class eSDLReader;
class eSDLWriter;

namespace Actor {
class eComponent;
}

namespace Entity {
class eVolume;
}

// What a trace through a volume appends: where it entered (or, not
// entering, left) the volume.
struct eVolumeHit {
  static constexpr uint8_t FlagEntering = 0x1;

  Entity::eVolume* volume = nullptr;
  Vec3 normal;
  float distance = 0.0f;  // along the traced direction, in units of its length
  uint8_t side = 0;       // 0 front, 1 top, 2 left, 3 right, 4 rear, 5 bottom; 0 for round shapes
  uint8_t flags = 0;
};

namespace Entity {

// The description every volume of one entity description shares.
class eVolumeGeneric : public Physics::eVolumeRecord::eDescription {
 public:
  static constexpr uint32_t FlagHollow = 0x1;

  struct eSide {
    float thickness = 0.0f;
    float second = 0.0f;  // kept and written back; nothing reads it
  };

  // One keyword block's content (the reader stands after '{'): false, the
  // token put back, when the keyword is none of the description's.
  bool Read(eSDLReader& reader);

  // The first tag, or the empty tag.
  const eTag& GetName() const { return tags.IsEmpty() ? eTag::Empty() : tags[0]; }
  bool IsHollow() const { return (flags & FlagHollow) != 0; }
  // The material the description names or was given; null: none yet.
  const eGameEntityMaterial* GetMaterial() const;

  eTag bone;
  eTags tags;
  std::array<eSide, 6> sides{};
  Mat34 local = Mat34::Identity;
  tRef<TraceVolume::eObject> shape;
  eTag component;  // empty: the component named like the volume
  uint32_t flags = 0;

 private:
  void ReadThickness(eSDLReader& reader);
};

class eVolume : public Physics::eVolumeRecord {
 public:
  // The flag word; the names are those of the data files, in this order.
  static constexpr uint16_t kVisible = 1u << 0;
  static constexpr uint16_t kBullet = 1u << 1;
  static constexpr uint16_t kOverlap = 1u << 2;
  static constexpr uint16_t kObstacle = 1u << 3;
  static constexpr uint16_t kBlast = 1u << 6;
  static constexpr uint16_t kSelect = 1u << 7;
  static constexpr uint16_t kHole = 1u << 8;
  static constexpr uint16_t kHoled = 1u << 9;
  static constexpr uint16_t kTouch = 1u << 10;
  static constexpr uint16_t kFloat = 1u << 11;
  static constexpr uint16_t kWindow = 1u << 12;
  static constexpr uint16_t kNoLook = 1u << 13;
  static constexpr uint16_t kNoWoundDecal = 1u << 14;
  static constexpr int kFlagNameCount = 15;
  static const char* const kFlagNames[kFlagNameCount];

  // The state word.
  static constexpr uint16_t StateOverlapping = 0x1;
  static constexpr uint16_t StateOverlapSeen = 0x2;
  static constexpr uint16_t StateCentreApplied = 0x8;
  static constexpr uint16_t StateNoFlagsWritten = 0x10;

  // A volume with a new description whose tag list holds the name (an
  // empty name gives an empty list).
  explicit eVolume(const eTag& name);
  // Shares the description; copies the flags, the trace volume and whether
  // the polyhedron's centre was applied.
  eVolume(const eVolume& other);
  eVolume& operator=(const eVolume&) = delete;
  ~eVolume() override;

  // Resolves the component (actors only) and the bone for the owner and,
  // when the bone is found, computes the matrices. Whether it was found.
  virtual bool Bind();

  // The body of a "Volume" block after its name, up to its '}'.
  void Read(eSDLReader& reader);
  // The "able" block of the flags that differ from the reference's (from
  // the default flags without one); nothing when the state says so.
  void WriteFlags(eSDLWriter& writer, const eVolume* reference) const;

  // Recomputes the matrices when the bone moved since the last time.
  void Sync() override;
  // True when cached equals current; otherwise stores current and answers
  // false (the caller recomputes).
  static bool CheckRevision(uint16_t& cached, uint16_t current);
  // world = local x bone world, and its inverse; false when the rotation
  // cannot be inverted.
  bool UpdateMatrix();

  // Traces start + t * direction and appends what it met: the entry (or, for
  // a start inside, a hit just past the start against the ray), then the
  // exit when the volume is hollow or the caller wants it.
  bool Trace(const Vec3& start, const Vec3& direction, std::vector<eVolumeHit>& hits, bool wantExit);

  // Brings both volumes' matrices up to date and tests their shapes: the
  // contact (a point on this volume, the unit normal towards the other's
  // witness point, the depth) when they overlap.
  bool Intersect(eVolume& other, TraceVolume::Contact& contact);

  // The overlap state machine: a contact's overlapping volumes begin an
  // overlap each quant; the quant step ends those no longer seen.
  void BeginOverlap(eGameEntity* other);
  void StepOverlap();
  void EndOverlap();

  eVolumeGeneric& GetGeneric() const { return static_cast<eVolumeGeneric&>(*description); }
  const eTag& GetName() const override { return GetGeneric().GetName(); }

  uint16_t revision = 0xFFFF;
  uint16_t state = 0;
  Actor::eComponent* component = nullptr;
  eGameEntity* owner = nullptr;
  eBone* bone = nullptr;
  Mat34 inverse = Mat34::Identity;
};

}  // namespace Entity
