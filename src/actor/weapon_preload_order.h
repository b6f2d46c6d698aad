// The weapon-preload order (Order::eWeaponPreload, registered as
// "eWeaponPreload"): the actor makes a weapon whose stuff carries the given
// tags its current one and loads it full. When the current weapon carries
// the tags, the order waits until its ammunition is idle and reloads it
// once when it holds fewer rounds than its filling; it is done when the
// weapon is full or has no filling, or after the reload when rounds are
// loaded, and fails when the reload left it empty. Otherwise it gets one
// chance to bring the weapon: an actor with a right hand takes it from its
// box (a take-item child order), any other selects the first weapon place
// whose weapon carries the tags; still not current afterwards, it fails.
//
// Saved as {eWeaponPreload "<tags separated by blanks>"}; the tries are not
// saved.
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "core/tags.h"
#include "order/single_order.h"
#include "platform/counted_ref.h"

namespace Order {

class eWeaponPreload : public eSingleOrder {
 public:
  static constexpr const char* kClassName = "eWeaponPreload";

  const char* GetClassName() const override { return kClassName; }
  int32_t Step(int32_t phase) override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;
  // The tags.
  void GetDebugText(std::string& text) const override;

  const eTags& GetTags() const { return tags_; }
  int32_t GetMissingTries() const { return missingTries_; }
  int32_t GetLoadTries() const { return loadTries_; }

 private:
  friend tRef<eWeaponPreload> NewWeaponPreload(const eTags& tags);

  eTags tags_;
  int32_t missingTries_ = 0;
  int32_t loadTries_ = 0;
};

// A new preload order with a copy of the tags.
tRef<eWeaponPreload> NewWeaponPreload(const eTags& tags);

}  // namespace Order
