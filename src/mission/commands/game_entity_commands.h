// The commands that act on any game entity their selector picks, not only
// on units: "delete", "unlink" (out of the place it occupies), "rt_function"
// (call a reflected function of each entity), "effect" (raise an interaction
// event), "entity_state" (tags, activity, invulnerability, the examined and
// discovered marks), "linker" (fill or empty the places of each entity) and
// "board" (send a unit into a vehicle). No drop flags, no actor checks.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "dda/function.h"
#include "dda/tri_flag.h"
#include "mission/commands/command_base.h"
#include "mission/commands/enumerations.h"

namespace Helper {

class eCmd_delete : public eGameEntityCommand {
 public:
  const char* GetClassName() const override { return "delete"; }
  // Removed (mode 1), in selection order.
  void ExecuteOn(const eCommandTarget& target) override;
};

class eCmd_unlink : public eGameEntityCommand {
 public:
  const char* GetClassName() const override { return "unlink"; }
  // Out of the place it occupies in its parent.
  void ExecuteOn(const eCommandTarget& target) override;
};

class eCmd_rt_function : public eGameEntityCommand {
 public:
  ~eCmd_rt_function() override;
  const char* GetClassName() const override { return "rt_function"; }
  // The function on the entity; one that does not declare it is warned
  // about.
  void ExecuteOn(const eCommandTarget& target) override;
  // "call", always written.
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // Deletes the function object.
  void ReleaseRuntime() override;

  DDA::eFunctionHolder call;
};

class eCmd_effect : public eGameEntityCommand {
 public:
  const char* GetClassName() const override { return "effect"; }
  // The interaction event, on an active entity.
  void ExecuteOn(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  eTag effect;
};

class eCmd_entity_state : public eGameEntityCommand {
 public:
  const char* GetClassName() const override { return "entity_state"; }
  // Tags, impregnability, activity (refused for a linked entity), the
  // examined and discovered marks.
  void ExecuteOn(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // The two tags as tags.
  void Search(eSearch& search) override;

  eTag tagAdd;
  eTag tagRemove;
  DDA::eTriFlag inactive = DDA::TriUnset;
  eGameEntity::eImpregnability impregnability = kImpregnabilityUnset;
  DDA::eTriFlag examined = DDA::TriUnset;
  DDA::eTriFlag discovered = DDA::TriUnset;
};

class eCmd_linker : public eGameEntityCommand {
 public:
  static const char* const kActions[];     // "link", "unlink"
  static const char* const kPlaceTypes[];  // "any", "mask", "specific", "flexible", "trailer"

  eCmd_linker();
  const char* GetClassName() const override { return "linker"; }
  // The entity is the container whose places are filled or freed.
  void ExecuteOn(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  int32_t action = 0;
  enum ePlaceType : int32_t { PlaceAny = 0, PlaceMask = 1, PlaceSpecific = 2, PlaceFlexible = 3, PlaceTrailer = 4 };

  eSelector entities;
  int32_t placeType = 0;
  std::string placeName;

 private:
  // Whether the place's name is the one named (specific) or fits the mask.
  bool NameFits(const eTag& name) const;
  void Link(eGameEntity& container);
  void Unlink(eGameEntity& container);
};

class eCmd_board : public eGameEntityCommand {
 public:
  eCmd_board();
  const char* GetClassName() const override { return "board"; }
  // The unit boards the first vehicle of the selection (within the
  // place's radius when it has one).
  void ExecuteOn(const eCommandTarget& target) override;
  void DDA_Handle() override;
  void Search(eSearch& search) override;

  eSelector vehicle;
  eTag place;
};

}  // namespace Helper
