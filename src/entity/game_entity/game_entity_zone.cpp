/*
 * Sets up a zone's flags, shapes and storage entry, and releases them again. Kind and motion are
 * packed into one flag word, which the later steps read, so SetMotion has to come before
 * SetBounding, and SetKind and SetDetector before Attach. Attach chooses the storage and the event
 * wishes but does not register the entry. Every change of shape goes through FreeShapes first.
 */
#include "entity/game_entity/game_entity_zone.h"

#include <utility>

#include "core/error.h"
#include "entity/services.h"
#include "geometry/bounding_object.h"

namespace {

// The entry's storage and filters, its event wishes, its enabled flag and
// its user byte set together (the entry's own setter resets the rest).
void SettleZoneEntry(eSpatialStorage::eHandle& entry, eSpatialStorage* storage, uint32_t proper, uint32_t permit,
                     uint32_t eventFlags) {
  eSpatialStorage::eHandle settings;
  settings.Set(storage, nullptr, proper, permit);
  settings.SetEventFlags(eventFlags);
  settings.SetEnabled(entry.IsEnabled());
  settings.SetUserByte(entry.GetUserByte());
  entry.CopySettings(settings);
}

}  // namespace

eGameEntityZone::~eGameEntityZone() {
  handle_.Destroy();
  FreeShapes();
}

eGameEntityZone& eGameEntityZone::SetKind(int32_t kind) {
  // Only the two kind bits change: KindObstacle gives 2 << 1 = 4, within the mask 6. A kind of 4
  // would shift to 8 and be masked to KindNone.
  flags_ = (flags_ & ~KindMask) | ((static_cast<uint32_t>(kind) << KindShift) & KindMask);
  return *this;
}

eGameEntityZone& eGameEntityZone::SetCopyFlags(bool listed, bool ownsBounding) {
  SetFlag(FlagListed, listed);
  SetFlag(FlagOwnsBounding, ownsBounding);
  return *this;
}

eGameEntityZone& eGameEntityZone::SetDetector(bool on) {
  SetFlag(FlagDetector, on);
  return *this;
}

eGameEntityZone& eGameEntityZone::SetMotion(int32_t motion) {
  flags_ = (flags_ & ~MotionMask) | ((static_cast<uint32_t>(motion) << MotionShift) & MotionMask);
  return *this;
}

eGameEntityZone& eGameEntityZone::SetName(const eTag& name) {
  name_ = name;
  return *this;
}

eGameEntityZone& eGameEntityZone::SetMasks(uint32_t proper, uint32_t permit) {
  SettleZoneEntry(handle_, handle_.GetStorage(), proper, permit, handle_.GetFlags());
  return *this;
}

void eGameEntityZone::FreeShapes() {
  eBoundingObject* world = handle_.GetObject();
  // A registered entry must never point at a freed shape.
  if (world && handle_.IsRegistered()) handle_.Unregister();
  handle_.SetObject(nullptr);
  // The world pointer was read before the entry let go of it, because the ownership test below
  // still needs it. Without FlagOwnsBounding both pointers are dropped and nothing is deleted; a
  // shape serving as both local and world is deleted once.
  eBoundingObject* local = std::exchange(local_, nullptr);
  if (!(flags_ & FlagOwnsBounding)) return;
  if (world && world != local) delete world;
  delete local;
}

eGameEntityZone& eGameEntityZone::SetBounding(std::unique_ptr<eBoundingObject> object) {
  FreeShapes();
  local_ = object.release();
  flags_ |= FlagBoundingChanged;
  if (!local_) return *this;
  if (GetMotion() != MotionStatic) {
    handle_.SetObject(local_->Clone().release());
    flags_ |= FlagOwnsBounding;
  } else {
    handle_.SetObject(local_);
  }
  return *this;
}

eGameEntityZone& eGameEntityZone::SetBoundingChecked(std::unique_ptr<eBoundingObject> object) {
  if (object || (flags_ & FlagBody)) return SetBounding(std::move(object));
  // A missing shape leaves the zone's present one in place, so only a zone that has none yet
  // reports the error.
  if (!handle_.GetObject()) ERROR_REPORT("null volume for area");
  return *this;
}

eGameEntityZone& eGameEntityZone::Attach(eGameEntity* entity) {
  eSpatialStorage* storage = nullptr;
  const int32_t kind = GetKind();
  if (kind == KindArea || kind == KindObstacle) storage = Entity::SceneCalls().getSpatialStorage(kind);
  // Must run while the entry still names its old storage. KindNone gives a null storage, so a
  // registered entry is taken out then too.
  if (handle_.IsRegistered() && storage != handle_.GetStorage()) handle_.Unregister();
  // Of the entry's own flags only the enabled bit stays; a detector asks
  // for the begin and end of overlaps and keeps its contacts.
  SettleZoneEntry(handle_, storage, handle_.GetCategory(), handle_.GetMask(),
                  (flags_ & FlagDetector) ? kDetectorFlags : 0);
  flags_ |= FlagEnabled;
  handle_.owner = entity;
  return *this;
}

void eGameEntityZone::CopyFrom(const eGameEntityZone& source, eGameEntity* entity) {
  // Comes before the flags are copied, since FreeShapes must judge ownership by this zone's old
  // flags. The source must be another zone, or its shape would be gone before it is cloned.
  FreeShapes();
  name_ = source.name_;
  flags_ = source.flags_;
  tags_ = source.tags_;
  if (handle_.IsRegistered()) handle_.Unregister();
  handle_.CopySettings(source.handle_);
  if (source.local_) {
    local_ = source.local_->Clone().release();
    handle_.SetObject(source.local_->Clone().release());
    // Set whatever the source had, because even a static copy now holds two separate clones.
    flags_ |= FlagOwnsBounding;
  }
  handle_.owner = entity;
}
