// The railway chassis' functions for mission logic, the editor and the
// console: "chassis/Gear" (the drive direction and the speed limit) and
// "chassis/LinkState" (open a coupling and keep it open, or make a coupler
// ready again). Each is a reflected function object registered by path, so
// that statements can build a call with named arguments, store it and run
// it on a unit's chassis later.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "dda/function.h"

namespace Actor {

// `Gear`: mode "none" (0) leaves the gear, "accelerate" (1) drives forward,
// "decelerate" (2) backward; a speed (km/h) of at least 0.00001 sets the
// speed limit.
class eFunctionGear : public DDA::eFunction {
 public:
  static constexpr int32_t ModeNone = 0;
  static constexpr int32_t ModeAccelerate = 1;
  static constexpr int32_t ModeDecelerate = 2;

  using eFunction::eFunction;
  void DeclareArguments();

  int32_t mode = ModeNone;
  float speed = 0.0f;  // km/h
};

// `LinkState`: with `brake` the couplings at the link bones named
// `linkName` open and stay open; without it those couplers couple again at
// the next contact.
class eFunctionLinkState : public DDA::eFunction {
 public:
  using eFunction::eFunction;
  void DeclareArguments();

  eTag linkName;
  bool brake = true;
};

// The registry entries (for a fresh argument object).
const DDA::eFunctionNode& GearFunctionNode();
const DDA::eFunctionNode& LinkStateFunctionNode();

}  // namespace Actor
