// The actor's damageable components (an engine, a track, a gun, a turret):
// named parts that work, are broken or destroyed. The description of a
// component kind (its tags, the first one its name, its repair time and
// its picture) is shared by the prototype and every instance; each actor
// keeps its own records of state and repair, in description order.
//
// A change of state runs the owner's interaction handler for the change
// and marks the look for an update: the bones whose "id" is the
// component's name take the meshes of the "_x" (broken) or "_xx"
// (destroyed) sibling description, and the bone bearing the component's
// hit volume plays "break" or "repair".
//
// The component block of an actor's `Component` block:
//
//   {Component "engine" {State broken} {RepairTimeLeft 500}}
//   {Component "engine" {RepairTime 30} {Tags "motor"}}   ; descriptions only
//
// Quant step; the editor's changes on the main thread while play is paused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/tag.h"
#include "mission/commands/enumerations.h"
#include "platform/counted_ref.h"

class eActor;
class eSDLKeyword;
class eSDLReader;
class eSDLWriter;
class eSprite;

namespace Interaction {
class eInfo;
}

namespace Actor {

class eComponent;

// The description of one component kind.
class eComponentGeneric : public eReferenced {
 public:
  explicit eComponentGeneric(const eTag& name);
  ~eComponentGeneric() override;

  // Clears the repair, then moves the component to the state (from work to
  // destroyed through broken), running the owner's handler for each step.
  static void SetState(eComponent& component, int32_t state, const Interaction::eInfo* context = nullptr);
  // The structure view's picture: "<base less extension><name>.mtl",
  // looked up once; null when there is none.
  eSprite* GetView(const eActor& entity, const std::string& base);

  const eTag& GetName() const { return tags.front(); }

  // The first is the name, always.
  std::vector<eTag> tags;
  // Game ms.
  int32_t repairTime = 0;
  bool viewLookedUp = false;
  tRef<eSprite> view;
};

class eComponent {
 public:
  static constexpr uint8_t FlagRepairing = 0x1;
  static constexpr uint8_t FlagViewChanged = 0x2;

  const eTag& GetName() const { return desc->GetName(); }
  eComponentState GetState() const { return static_cast<eComponentState>(state); }
  bool IsBroken() const { return state != ComponentWork; }

  tRef<eComponentGeneric> desc;
  // Null in a prototype's list.
  eActor* owner = nullptr;
  // Game ms; the repair order counts it down. Milliseconds need more than
  // 16 bits: a repair of a minute would wrap.
  int32_t repairTimeLeft = 0;
  uint8_t state = ComponentWork;
  uint8_t flags = 0;
};

// The component keywords.
enum : int32_t { kComponentRepairTimeLeft = 37, kComponentState = 38, kComponentRepairTime = 39, kComponentTags = 40 };
const eSDLKeyword* GetComponentKeywords();

class eComponentList {
 public:
  bool IsEmpty() const { return items_.empty(); }
  size_t Size() const { return items_.size(); }
  eComponent& operator[](size_t i) { return items_[i]; }
  const eComponent& operator[](size_t i) const { return items_[i]; }
  std::vector<eComponent>::iterator begin() { return items_.begin(); }
  std::vector<eComponent>::iterator end() { return items_.end(); }
  std::vector<eComponent>::const_iterator begin() const { return items_.begin(); }
  std::vector<eComponent>::const_iterator end() const { return items_.end(); }

  // Stores the actor in every record.
  void SetOwner(eActor* owner);
  // The first whose name is that name, or null.
  eComponent* Find(const eTag& name);
  const eComponent* Find(const eTag& name) const;
  // Appends a working component with a new description of that name.
  eComponent& Create(const eTag& name);
  // The prototype's records, sharing their descriptions.
  void CopyFrom(const eComponentList& prototype);
  void Clear() { items_.clear(); }
  // Refreshes the looks of the components whose view-changed flag is set.
  void UpdateViews();

 private:
  std::vector<eComponent> items_;
};

// Reads a component block (its keyword blocks up to the block's end).
void ReadComponent(eComponent& component, eSDLReader& reader);
// Writes what differs from the prototype's component (null: a default one).
void WriteComponent(const eComponent& component, eSDLWriter& writer, const eComponent* prototype);
// The look for the component's state (see the file's comment).
void UpdateComponentView(eComponent& component);
void UpdateComponentViewIfChanged(eComponent& component);

}  // namespace Actor
