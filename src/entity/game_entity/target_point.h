// A target point: where something is aimed or sent. A fixed world point, a
// game entity, or a named hit volume of a game entity. Orders, commands,
// game control and the interface hold one per target and ask it for the
// current world position each time they need it. The entity is held through
// a soft link, so a target outlives the entity it names: it then answers the
// point stored when it was set.
//
// Targets travel in player-command streams and saved games, so the binary
// reader trusts nothing: a kind it does not know, a volume name longer than
// 255 bytes or a record cut short resets the target and reports failure,
// and the caller drops the record.
#pragma once

#include <cstdint>

#include "core/soft_link.h"
#include "core/tag.h"
#include "math/vec3.h"

class eEntity;
class eGameEntity;
class eSDLReader;
class eSDLWriter;

namespace IO {
class eStream;
}

namespace Entity {

class eVolume;

class eTargetPoint {
 public:
  enum eKind : int32_t { KindNone = 0, KindPoint = 1, KindEntity = 2 };
  // The longest volume name a stream may carry.
  static constexpr size_t kMaxVolumeName = 255;
  // The identifier written for an entity target whose entity is gone.
  static constexpr uint16_t kGoneId = 0xFFFF;

  eTargetPoint() = default;
  eTargetPoint(const eTargetPoint& other) { *this = other; }
  eTargetPoint& operator=(const eTargetPoint& other);

  void Reset();
  void SetPoint(const Vec3& point);
  void SetEntity(eGameEntity* entity, const eTag& volume);
  void SetEntityAt(const Vec3& point, eGameEntity* entity, const eTag& volume);

  int32_t GetKind() const { return kind_; }
  const Vec3& GetPoint() const { return point_; }
  eGameEntity* GetEntity() const;
  const eTag& GetVolumeName() const { return volume_; }
  // The entity's hit volume of that name; null without an entity or volume.
  eVolume* FindVolume() const;
  // The named volume's position (its matrix recomputed only when its bone
  // changed since), else the entity's, else the stored point. The reference
  // stays valid while the target, its entity and the volume live.
  const Vec3& GetPosition() const;

  // Kind, entity (the same object, or both gone), volume and the exact point.
  bool operator==(const eTargetPoint& other) const;
  bool operator!=(const eTargetPoint& other) const { return !(*this == other); }

  void Write(IO::eStream& stream) const;
  // False (the target reset) for a record the caller must drop.
  [[nodiscard]] bool Read(IO::eStream& stream);
  void WriteSDL(eSDLWriter& writer) const;
  // An unknown kind is the fatal error "Invalid target kind %1%".
  void ReadSDL(eSDLReader& reader);

 private:
  void Link(eGameEntity* entity);

  int32_t kind_ = KindNone;
  Vec3 point_;
  SoftLink<eEntity> entity_;
  eTag volume_;
};

}  // namespace Entity
