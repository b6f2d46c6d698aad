// Buildings ("edifices"): the entities that make up one house of the map,
// grouped so that its interior shows while the player's own units are inside
// and its exterior (roof, outer walls) hides. Every half second of game time
// (from a random first phase) each building asks whether an operatable unit
// of the current player stands in one of its interior areas, and on a change
// switches the bones of its parts: those named "interior..." follow the
// answer, those named "exterior..." its opposite, a deeper prefixed bone
// overriding its ancestor. With the mission stopped in the editor any
// operatable unit counts; `v_interior 0` makes every building empty.
//
// A linked entity that is a structure stands for the parts in its places;
// any other entity is a part itself. Buildings belong to the map and are
// saved in its "edifice" block, each holding its entities' identifiers:
//
//   {edifice {"house_1" {entities 0x12 0x13}}}
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/server.h"
#include "mission/helpers.h"

class eBone;
class eEntity;
class eGameEntity;

namespace Helper {

class eEdifice : public DDA::eServer {
 public:
  static constexpr int32_t kPeriodMs = 500;

  const char* GetServerName() const override { return "edifice"; }
  // The pseudo-property "entities": the linked entities' identifiers.
  void DDA_Handle() override;
  // Shows or hides the parts' prefixed bones for the stored answer.
  virtual void Apply();

  const std::string& GetName() const { return name_.GetText(); }
  const eTag& GetTag() const { return name_; }
  void SetName(const char* text) { name_ = eTag(text ? text : ""); }

  // The periodic check: at most every kPeriodMs, Apply on a change.
  void Update();
  // Whether an operatable unit that counts stands in an interior area of a
  // part; false with `v_interior` 0.
  bool IsOccupied() const;

  // Appends the entity unless it is linked already.
  void AddEntity(eGameEntity* entity);
  // Removes the link at the index (later ones move down); nothing outside.
  void RemoveEntity(size_t index);
  size_t GetEntityCount() const { return entities_.size(); }
  // Null once the entity is gone.
  eGameEntity* GetEntity(size_t index) const;

  bool IsInside() const { return inside_; }
  int32_t GetNextCheck() const { return nextCheck_; }

 private:
  void ReadEntities(eSDLReader& reader);
  void WriteEntities(eSDLWriter& writer) const;

  int32_t nextCheck_ = 0;
  eTag name_;
  bool inside_ = false;
  std::vector<SoftLink<eGameEntity>> entities_;
};

class eEdifices : public eHelpers, public DDA::eNamedVector<eEdifice> {
 public:
  // Subscribes to the tear-down and the quant.
  eEdifices();
  ~eEdifices() override;

  const char* GetServerName() const override { return "edifices"; }
  const char* GetName() const override;
  // 1010: every building deleted; 1023: each building's Update in order.
  void HandleEvent(eEvent& event) override;

  // Names are stored lower case; the name asked is lower-cased first.
  int FindByName(const char* name) override;
};

// The one collection.
eEdifices& Edifices();

// The parts of the building's entities, in order, into the list (emptied
// first): a structure's parts, or the entity itself.
void CollectEdificeParts(const std::vector<SoftLink<eGameEntity>>& entities, std::vector<eGameEntity*>& parts);
// Sets the visibility of the prefixed bones below and at the bone.
void ApplyInteriorBones(eBone& bone, bool inside);

}  // namespace Helper
