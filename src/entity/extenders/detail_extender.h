// The detail extender ("detail"): which optional detail parts of a vehicle
// (spare wheels, boxes, antennas: bones whose names begin with "detail") are
// shown. By default each is shown or hidden by a draw of the game's random
// generator when the entity is loaded, so that vehicles of one kind look
// different; with random off, each detail bone is a switch of the entity,
// saved while it is off:
//
//   {Extender "detail" {random 0} {detail_box 0}}
//
// Vehicles whose model has detail bones get the extender without asking.
#pragma once

#include "entity/extenders/extender.h"

namespace Entity {

class eDetailExtender : public eExtender {
 public:
  eDetailExtender();

  const char* GetServerName() const override { return "detail extender"; }
  // "random", then with random off one switch per detail bone; switching
  // random on draws every detail again.
  void DDA_Handle() override;
  // After loading, with random on: a fresh draw for every detail bone.
  void HandleEvent(const eExtenderEvent& event) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  bool IsRandom() const { return random_; }

 private:
  bool random_ = true;
};

}  // namespace Entity
