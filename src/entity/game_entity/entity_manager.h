// The entity manager: the corpse policy that keeps the number of dead
// soldiers, wrecks and dropped items bounded. Entities are sorted into the
// groups of "/set/entitymanager.set" when they enter the world or change
// state (death); when a group holds more than its limit, the oldest are
// removed at once or dissolved by fading out. Whether the policy runs and
// how limits scale are per-scene settings kept with the scene. There is one
// manager (Get); it holds entities only through soft links, so an entity
// destroyed by other means simply drops out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/soft_link.h"
#include "io/resource.h"

class eEntity;

namespace Entity {

class eManager : public eResource, public eEventable {
 public:
  // Removal modes of a group.
  enum eRemoval : int32_t { RemoveNone = 0, RemoveInstant = 1, RemoveBury = 2, RemoveDissolve = 3 };
  // The bits of an entity's class byte (Classify) and of a group's mask.
  static constexpr uint8_t ClassGameEntity = 0x1;
  static constexpr uint8_t ClassActor = 0x2;
  static constexpr uint8_t ClassHoldsItem = 0x4;
  static constexpr uint8_t ClassDead = 0x8;
  // Group flag: the group takes destroyed vehicles.
  static constexpr uint8_t GroupDeadVehicles = 0x1;
  // Game time between two cleanup passes.
  static constexpr int32_t kCleanupPeriodMs = 200;
  // Events the manager hears.
  static constexpr int kEventNewWorld = 1008;
  static constexpr int kEventDestroying = 1013;
  static constexpr int kEventAfterQuant = 1023;

  struct eGroup {
    std::string name;
    uint8_t classMask = 0;
    int32_t removal = RemoveNone;
    int32_t limit = 0;  // negative: no limit
    uint8_t flags = 0;
    std::vector<std::string> entityNames;  // lower case, "/" separators
  };

  struct ePending {
    int32_t group = 0;
    int32_t due = 0;  // game time; 0 once reached
    float fade = 255.0f;
    SoftLink<eEntity> entity;
  };

  eManager();
  ~eManager() override = default;
  eManager(const eManager&) = delete;
  eManager& operator=(const eManager&) = delete;

  // The program's manager, made at static initialisation and never destroyed.
  static eManager& Get();

  // Forgets every group, then reads "/set/entitymanager.set"; the enabled
  // flag and the count scale stay unless the file sets them.
  static void Init();
  // The reset of a destroyed scene: scale x1, disabled, nothing listed or
  // pending, no removals counted, the next pass due at once. The groups
  // stay.
  static void ClearSettings();
  // Sorts a spawned entity (or one whose state changed) into its group, when
  // the policy is enabled and no scene is loading. An entity sorted into a
  // new group leaves the list of its previous one.
  static void Register(eEntity* entity);

  // The entity's class byte: 0 a plain entity (or none); a game entity 1,
  // plus 4 while it holds an item; an actor also 2, plus 8 when dead.
  static uint8_t ClassOf(const eEntity* entity);
  // The entity's group index, or -1.
  int32_t Classify(const eEntity* entity) const;
  // Appends the entity to the group's list unless it is pending or listed
  // there already.
  void AddToGroup(eEntity* entity, int32_t group);
  // One pass: excess entities become pending, pending ones are removed,
  // faded, or given back when something still needs them.
  void Cleanup();
  // The limit scaled by the count scale.
  int32_t ScaledLimit(int32_t limit) const;

  void DropGroups();
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  int32_t GetCountScale() const { return countScale_; }
  const std::vector<eGroup>& GetGroups() const { return groups_; }
  const std::vector<ePending>& GetPending() const { return pending_; }
  const std::vector<std::vector<SoftLink<eEntity>>>& GetGroupLists() const { return lists_; }
  int32_t GetNextRun() const { return nextRun_; }
  int32_t GetRemovedCount() const { return removedCount_; }

  void Read(int32_t phase, eSDLReader& reader) override;
  // The per-scene settings only.
  void Write(eSDLWriter& writer, uint32_t context) override;
  void HandleEvent(eEvent& event) override;

 private:
  void ReadGroup(eSDLReader& reader, eGroup& group);
  bool IsPending(const eEntity* entity) const;
  void LeaveOtherGroups(const eEntity* entity, int32_t group);

  int32_t countScale_ = 0;
  bool enabled_ = false;
  std::vector<eGroup> groups_;
  std::vector<ePending> pending_;
  std::vector<std::vector<SoftLink<eEntity>>> lists_;
  int32_t nextRun_ = 0;
  int32_t removedCount_ = 0;
};

}  // namespace Entity
