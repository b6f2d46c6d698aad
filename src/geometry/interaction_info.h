// An interaction context: the entity an interaction event happens to, and
// what the raiser knows of the event: who caused it (the effector), the hit
// volume, the damageable component, the bone, a number (data), where it
// happened, its direction and the surface normal, the item type and the
// bullet, and a name. A flag word says which of the optional fields were
// given, and which handler of the entity type's table runs.
//
// Every raiser holds one on its stack: the body simulators here for impacts,
// splashes and fallen pillars, the entities, extenders, boarding and items
// above, and the interaction rules themselves. It lives in geometry, the
// lowest area every raiser sees, so that one record travels from the raiser
// to the rules and to the extenders that hear a handler run. The types above
// geometry are only named here: the entity as the simulated entity the
// physics knows (the game entity implements it), the volume as the physics'
// volume record (the entities' hit volumes derive from it).
//
// What needs the rules (running a handler, raising by name, the inherited
// run, finding volumes and components again, the saved "Info" block and the
// debug dump) goes through Physics::InteractionCalls(), which the rules bind;
// unbound, raising does nothing. Handlers may change the context they run
// for (they record their own handler position in it, and some actions swap
// the entity and the effector), so the operations that run handlers take it
// as it is, not as a constant.
//
// Main thread (the quant thread) only.
#pragma once

#include <cstdint>
#include <optional>

#include "core/tag.h"
#include "geometry/physics_calls.h"
#include "math/vec3.h"

class eBone;
class eSDLReader;
class eSDLWriter;
class eStuff;

namespace Actor {
class eBullet;
class eComponent;
}  // namespace Actor

namespace Physics {
class eSimulatedEntity;
class eVolumeRecord;
}  // namespace Physics

namespace Interaction {

class eInfo {
 public:
  // No column: the entity type has no handler for the event.
  static constexpr int kNoHandler = 255;

  // The flag word: the running handler's row (bits 0-7) and column (bits
  // 8-15), then one bit per optional field. Bits 28-31 are never set.
  static constexpr uint32_t RowMask = 0xFFu;
  static constexpr uint32_t ColumnShift = 8;
  static constexpr uint32_t ColumnMask = 0xFF00u;
  static constexpr uint32_t FlagFrozen = 1u << 16;
  static constexpr uint32_t FlagData = 1u << 17;
  static constexpr uint32_t FlagPosition = 1u << 18;
  static constexpr uint32_t FlagDirection = 1u << 19;
  static constexpr uint32_t FlagNormal = 1u << 20;
  static constexpr uint32_t FlagStuff = 1u << 21;
  static constexpr uint32_t FlagBullet = 1u << 22;
  static constexpr uint32_t FlagEffector = 1u << 23;
  static constexpr uint32_t FlagVolume = 1u << 24;
  static constexpr uint32_t FlagComponent = 1u << 25;
  static constexpr uint32_t FlagBone = 1u << 26;
  static constexpr uint32_t FlagName = 1u << 27;
  // What a saved context never keeps: pointers that cannot be found again
  // by name, and the data.
  static constexpr uint32_t FlagsNeverSaved = FlagData | FlagBullet | FlagEffector | FlagBone;

  // A context of the entity with nothing else given.
  explicit eInfo(Physics::eSimulatedEntity* entity) : entity_(entity) {}
  eInfo(const eInfo&) = default;
  eInfo& operator=(const eInfo&) = default;

  // --- What the raiser gives ---------------------------------------------------
  // The entity the handlers run for (a delayed call's kept context is given
  // its entity again when it runs).
  void SetEntity(Physics::eSimulatedEntity* entity) { entity_ = entity; }
  // Who caused the event; null clears it.
  void SetEffector(Physics::eSimulatedEntity* effector) {
    effector_ = effector;
    SetFlag(FlagEffector, effector != nullptr);
  }
  // A number the event carries: a ground hit's impact speed, an armour
  // break's damage.
  void SetData(float data) {
    data_ = data;
    flags_ |= FlagData;
  }
  void SetPosition(const Vec3& position) {
    position_ = position;
    flags_ |= FlagPosition;
  }
  void SetDirection(const Vec3& direction) {
    direction_ = direction;
    flags_ |= FlagDirection;
  }
  void SetNormal(const Vec3& normal) {
    normal_ = normal;
    flags_ |= FlagNormal;
  }
  // A name the event carries: a splash's "water", the kind of damage that
  // broke armour, the direction a watched bone moves in.
  void SetName(const eTag& name) {
    name_.Set(name);
    flags_ |= FlagName;
  }
  // SetName with a name that outlives the context (a program-wide tag): the
  // context refers to it without counting a use. A copy of the context
  // keeps a counted name of its own, so a kept context may outlive it.
  void LendName(const eTag& name) {
    name_.Lend(name);
    flags_ |= FlagName;
  }
  // The item type concerned; null clears it.
  void SetStuff(const eStuff* stuff) {
    stuff_ = stuff;
    SetFlag(FlagStuff, stuff != nullptr);
  }
  // The bullet and its projectile's item type.
  void SetBullet(Actor::eBullet* bullet, const eStuff* projectile) {
    bullet_ = bullet;
    stuff_ = projectile;
    flags_ |= FlagBullet | FlagStuff;
  }
  // The hit volume, whose name is kept to find it again after a save; null
  // clears the volume and keeps the name.
  void SetVolume(Physics::eVolumeRecord* volume);
  // SetVolume for a caller that keeps the volume alive while the context is
  // used (the hit code, which reads the volume after the handlers ran): its
  // name is lent as LendName lends one.
  void LendVolume(Physics::eVolumeRecord* volume);
  // The name of a volume to find again (Resolve).
  void SetVolumeName(const eTag& name) { volumeName_.Set(name); }
  // The damageable component under its name; null clears the component and
  // keeps the name (the component's class is the actors', above).
  void SetComponent(Actor::eComponent* component, const eTag& name) {
    component_ = component;
    componentName_.Set(name);
    SetFlag(FlagComponent, component != nullptr);
  }
  void SetBone(eBone* bone) {
    bone_ = bone;
    SetFlag(FlagBone, bone != nullptr);
  }
  // Where in the table the running handler stands.
  void SetHandlerPosition(int column, int row) {
    flags_ = (flags_ & ~(ColumnMask | RowMask)) | ((static_cast<uint32_t>(column) << ColumnShift) & ColumnMask) |
             (static_cast<uint32_t>(row) & RowMask);
  }
  // The whole flag word, as a saved context gives it.
  void SetFlags(uint32_t flags) { flags_ = flags; }

  // --- What the handlers read ----------------------------------------------------
  Physics::eSimulatedEntity* GetEntity() const { return entity_; }
  Physics::eSimulatedEntity* GetEffector() const { return effector_; }
  float GetData() const { return data_; }
  const Vec3& GetPosition() const { return position_; }
  const Vec3& GetDirection() const { return direction_; }
  const Vec3& GetNormal() const { return normal_; }
  const eTag& GetName() const { return name_.Get(); }
  const eStuff* GetStuff() const { return stuff_; }
  Actor::eBullet* GetBullet() const { return bullet_; }
  Physics::eVolumeRecord* GetVolume() const { return volume_; }
  const eTag& GetVolumeName() const { return volumeName_.Get(); }
  Actor::eComponent* GetComponent() const { return component_; }
  const eTag& GetComponentName() const { return componentName_.Get(); }
  eBone* GetBone() const { return bone_; }
  uint32_t GetFlags() const { return flags_; }
  bool Has(uint32_t flag) const { return (flags_ & flag) != 0; }
  bool HasPosition() const { return Has(FlagPosition); }
  int GetRow() const { return static_cast<int>(flags_ & RowMask); }
  int GetColumn() const { return static_cast<int>((flags_ & ColumnMask) >> ColumnShift); }

  // --- Raising ---------------------------------------------------------------------
  // Runs the column of the entity type's table for this context; nothing for
  // kNoHandler.
  void RunHandler(int column) {
    if (column != kNoHandler) Physics::InteractionCalls().runHandler(*this, column);
  }
  // The same when the context has an entity.
  void RunIfValid(int column) {
    if (column != kNoHandler && entity_) Physics::InteractionCalls().runHandler(*this, column);
  }
  // Runs the handler the entity type declares for the named effect; nothing
  // when it declares none.
  void Raise(const eTag& effect) {
    if (entity_) Physics::InteractionCalls().raise(*this, effect);
  }
  // Runs the handler one row below the running one (none at row 0).
  void RunInherited() { Physics::InteractionCalls().runInherited(*this); }

  // --- Keeping a context -------------------------------------------------------------
  // Frozen, the context may outlive the event: the effector is no longer
  // trusted. Unfrozen, the volume and the component are found again by name
  // and the bone and the bullet are forgotten.
  void Freeze(bool frozen);
  // Finds the component and the volume again by their names (each only when
  // asked); a field not found is left clear.
  void Resolve(bool component, bool volume) { Physics::InteractionCalls().resolve(*this, component, volume); }
  // The "Info" block's body: the flag word, then a keyword block per saved
  // field.
  void Read(eSDLReader& reader) { Physics::InteractionCalls().read(*this, reader); }
  void Write(eSDLWriter& writer) const { Physics::InteractionCalls().write(*this, writer); }
  // The context on the debug channel, one line per field given.
  void Dump() const { Physics::InteractionCalls().dump(*this); }

 private:
  // A name the context may carry, made only once one is given. Most
  // contexts carry none, and even an empty tag handle counts a use of the
  // shared record (an atomic operation) when made and when dropped: a
  // context is made for every hit of every fight.
  // A lent name is only pointed at; a copy counts it as its own.
  class eNameSlot {
   public:
    eNameSlot() = default;
    eNameSlot(const eNameSlot& other) : tag_(other.tag_) {
      if (other.lent_) tag_ = *other.lent_;
    }
    eNameSlot& operator=(const eNameSlot& other) {
      if (&other == this) return *this;
      if (other.lent_) {
        tag_ = *other.lent_;
      } else {
        tag_ = other.tag_;
      }
      lent_ = nullptr;
      return *this;
    }
    ~eNameSlot() = default;

    const eTag& Get() const { return lent_ ? *lent_ : tag_ ? *tag_ : eTag::Empty(); }
    void Set(const eTag& tag) {
      tag_ = tag;
      lent_ = nullptr;
    }
    void Lend(const eTag& tag) {
      tag_.reset();
      lent_ = &tag;
    }

   private:
    const eTag* lent_ = nullptr;
    std::optional<eTag> tag_;
  };

  void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }

  Physics::eSimulatedEntity* entity_ = nullptr;
  Physics::eSimulatedEntity* effector_ = nullptr;
  Physics::eVolumeRecord* volume_ = nullptr;
  eNameSlot volumeName_;
  Actor::eComponent* component_ = nullptr;
  eNameSlot componentName_;
  eBone* bone_ = nullptr;
  float data_ = 0.0f;
  Vec3 position_;
  Vec3 direction_;
  Vec3 normal_;
  const eStuff* stuff_ = nullptr;
  Actor::eBullet* bullet_ = nullptr;
  eNameSlot name_;
  uint32_t flags_ = 0;
};

}  // namespace Interaction
