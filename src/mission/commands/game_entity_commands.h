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

#include "core/tag.h"
#include "dda/function.h"
#include "dda/tri_flag.h"
#include "mission/commands/command_base.h"
#include "mission/commands/enumerations.h"

namespace Helper {

class eCmd_delete : public eGameEntityCommand {
 public:
  const char* GetClassName() const override { return "delete"; }
};

class eCmd_unlink : public eGameEntityCommand {
 public:
  const char* GetClassName() const override { return "unlink"; }
};

class eCmd_rt_function : public eGameEntityCommand {
 public:
  ~eCmd_rt_function() override;
  const char* GetClassName() const override { return "rt_function"; }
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
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  eTag effect;
};

class eCmd_entity_state : public eGameEntityCommand {
 public:
  const char* GetClassName() const override { return "entity_state"; }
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
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  int32_t action = 0;
  eSelector entities;
  int32_t placeType = 0;
  std::string placeName;
};

class eCmd_board : public eGameEntityCommand {
 public:
  eCmd_board();
  const char* GetClassName() const override { return "board"; }
  void DDA_Handle() override;
  void Search(eSearch& search) override;

  eSelector vehicle;
  eTag place;
};

}  // namespace Helper
