// A zone: one shape that a game entity puts into one of the scene's two
// spatial storages so that others find it: the entity's own body (in the
// area storage), an obstacle that pathfinding and placement avoid (the
// obstacle storage), or an area that detects what enters it (the area
// storage). A game entity embeds its body zone and owns its other zones;
// entity/game_entity/game_entity.h keeps the list and game_entity_areas.cpp keeps the
// zones' world shapes and storage entries in step with the entity.
//
// A zone holds its shape twice: the local object, in the entity's frame as
// read, and the world object that the storage entry points at. A static zone
// (motion 0) uses one object for both and frees it once; a moving or turning
// zone gives its world object a separate clone. Setters return the zone, so
// that calls chain:
//
//   zone->SetKind(eGameEntityZone::KindObstacle).SetMotion(eGameEntityZone::MotionRotate).SetBounding(shape);
#pragma once

#include <cstdint>
#include <memory>

#include "core/tag.h"
#include "core/tags.h"
#include "geometry/spatial_storage.h"
#include "math/vec3.h"

class eBoundingObject;
class eGameEntity;

namespace Entity {

// A zone's storage entry, which names the game entity it belongs to.
class eZoneHandle : public eSpatialStorage::eHandle {
 public:
  eGameEntity* owner = nullptr;
};

}  // namespace Entity

class eGameEntityZone {
 public:
  // Flags.
  static constexpr uint32_t FlagEnabled = 1u << 0;  // in its storage
  static constexpr int KindShift = 1;
  static constexpr uint32_t KindMask = 0x3u << KindShift;
  static constexpr uint32_t FlagDetector = 1u << 3;  // the entry tells of overlaps
  static constexpr int MotionShift = 4;
  static constexpr uint32_t MotionMask = 0x7u << MotionShift;
  static constexpr uint32_t FlagListed = 1u << 7;        // a zone of its own, copied and freed with the entity
  static constexpr uint32_t FlagOwnsBounding = 1u << 8;  // frees its shapes
  static constexpr uint32_t FlagBody = 1u << 9;          // the entity's body zone
  static constexpr uint32_t FlagBoundingChanged = 1u << 10;
  static constexpr uint32_t FlagInterior = 1u << 11;

  // Kinds: the storage the entry goes to.
  static constexpr int32_t KindNone = 0;
  static constexpr int32_t KindArea = 1;
  static constexpr int32_t KindObstacle = 2;
  // Motions: how the world shape follows the entity.
  static constexpr int32_t MotionStatic = 0;
  static constexpr int32_t MotionMove = 1;
  static constexpr int32_t MotionRotate = 2;

  // Masks of the entry: what a zone is (proper) and what it lets in or
  // detects (permit).
  static constexpr uint32_t MaskBody = 0x1;
  static constexpr uint32_t MaskSensible = 0x2;
  static constexpr uint32_t MaskParticle = 0x4;
  static constexpr uint32_t MaskObstacle = 0x40;
  // The event wishes of a detector's entry: begin and end of overlaps, and
  // the list of current contacts.
  static constexpr uint32_t kDetectorFlags = 0x25;

  static constexpr int32_t kNoPathShape = -1;

  eGameEntityZone() = default;
  // FreeShapes; the entry leaves its storage.
  ~eGameEntityZone();
  eGameEntityZone(const eGameEntityZone&) = delete;
  eGameEntityZone& operator=(const eGameEntityZone&) = delete;

  eGameEntityZone& SetKind(int32_t kind);
  eGameEntityZone& SetCopyFlags(bool listed, bool ownsBounding);
  eGameEntityZone& SetDetector(bool on);
  eGameEntityZone& SetMotion(int32_t motion);
  eGameEntityZone& SetName(const eTag& name);
  eGameEntityZone& SetMasks(uint32_t proper, uint32_t permit);
  // Frees the shapes the zone owns and takes the new local shape (null for
  // none): a moving or turning zone's world shape is a clone of it, a
  // static zone's the object itself. Marks the shape changed.
  eGameEntityZone& SetBounding(std::unique_ptr<eBoundingObject> object);
  // SetBounding when a shape is given or the zone is the body zone; else,
  // while the entry has no world shape, the fatal error "null volume for
  // area".
  eGameEntityZone& SetBoundingChecked(std::unique_ptr<eBoundingObject> object);
  // Points the entry at the kind's storage (none for another kind), with
  // the detector's event wishes when the detector bit is set, enabled, and
  // owned by the entity.
  eGameEntityZone& Attach(eGameEntity* entity);
  // The source's name, flags, tags, storage, masks and entry flags (not its
  // registration), separate clones of its local shape as local and world
  // shape, and the entity as owner.
  void CopyFrom(const eGameEntityZone& source, eGameEntity* entity);
  // Frees the shapes the zone owns (bit 8): the local one, and the world
  // one when it is a separate object; the entry then points at nothing.
  void FreeShapes();

  uint32_t GetFlags() const { return flags_; }
  bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  bool IsEnabled() const { return HasFlag(FlagEnabled); }
  int32_t GetKind() const { return static_cast<int32_t>((flags_ & KindMask) >> KindShift); }
  int32_t GetMotion() const { return static_cast<int32_t>((flags_ & MotionMask) >> MotionShift); }
  const eTag& GetName() const { return name_; }
  eTags& Tags() { return tags_; }
  const eTags& GetTags() const { return tags_; }
  Entity::eZoneHandle& Handle() { return handle_; }
  const Entity::eZoneHandle& GetHandle() const { return handle_; }
  eBoundingObject* GetLocal() const { return local_; }
  eBoundingObject* GetWorld() const { return handle_.GetObject(); }
  // The pathfinding obstacle class of an obstacle zone (255 none), kept in
  // the entry's user byte.
  uint8_t GetObstacleId() const { return handle_.GetUserByte(); }
  void SetObstacleId(uint8_t id) { handle_.SetUserByte(id); }
  eBoundingObject* GetPathShape() const { return pathShape_.get(); }
  std::unique_ptr<eBoundingObject>& PathShape() { return pathShape_; }
  int32_t GetPathShapeId() const { return pathShapeId_; }
  void SetPathShapeId(int32_t id) { pathShapeId_ = id; }

 private:
  uint32_t flags_ = 0;
  Entity::eZoneHandle handle_;
  eBoundingObject* local_ = nullptr;  // owned with bit 8, and the world shape too when separate
  std::unique_ptr<eBoundingObject> pathShape_;
  int32_t pathShapeId_ = kNoPathShape;
  eTag name_;
  eTags tags_;
};
