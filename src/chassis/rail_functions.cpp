// The railway chassis' properties and functions: `locomotive`, `warmingup`,
// `Gear` and `LinkState`, and what applying each does to the car.
#include "chassis/rail_functions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "actor/actor.h"
#include "bone/skeleton.h"
#include "chassis/chassis_rail.h"
#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"

namespace {

constexpr const char* kRailFunctionSource = "eChassisRailway";
// Smallest speed, in km/h, that counts as given; the default argument of 0 falls below it, so such
// a call changes only the gear.
constexpr float kFunctionLeast = 0.00001f;
// km/h to world units per millisecond.
constexpr float kRailKmhToUnits = 20000.0f / 3600000.0f;

// The position in this table is the stored mode, so the order must match ModeNone, ModeAccelerate
// and ModeDecelerate (0, 1, 2); the null ends the list.
const char* const kRailGearModes[] = {"none", "accelerate", "decelerate", nullptr};

// Built once on first use and shared by every later declaration of `mode`.
const DDA::eParamHints& GearModeHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    made.SetEditor(DDA::eParamHints::EditorCombo)
        .SetListMode(DDA::eParamHints::ListIndex)
        .SetStringTable(kRailGearModes)
        .SetFlag(DDA::eParamHints::FlagBound, true)
        .SetFlag(DDA::eParamHints::FlagFreeText, false);
    return made;
  }();
  return hints;
}

const DDA::tFunctionRegistration<Actor::eFunctionGear> g_gearFunction("chassis/Gear");
const DDA::tFunctionRegistration<Actor::eFunctionLinkState> g_linkStateFunction("chassis/LinkState");

}  // namespace

namespace Actor {

const DDA::eFunctionNode& GearFunctionNode() { return g_gearFunction; }
const DDA::eFunctionNode& LinkStateFunctionNode() { return g_linkStateFunction; }

void eFunctionGear::DeclareArguments() {
  DDA::Parameter<int>("mode", &mode, &GearModeHints());
  DDA::Parameter<float>("speed", &speed);
}

void eFunctionLinkState::DeclareArguments() {
  DDA::Parameter<eTag>("linkName", &linkName);
  DDA::Parameter<bool>("brake", &brake);
}

// Applies a property only when its Parameter call returns true. The two functions come either as
// arguments declared on the spot, run once EndFunction agrees, or as a stored object to execute;
// both routes end in the same Apply, Release or Arm call.
void eChassisRailway::HandleProperties() {
  eChassisVehicle::HandleProperties();
  bool locomotive = IsLocomotive();
  if (DDA::Parameter<bool>("locomotive", &locomotive)) SetRailFlag(RailLocomotive, locomotive);
  bool warming = HasRailFlag(RailWarmingUp);
  // The effect is refreshed only on a real change, so writing the same value again does nothing.
  if (DDA::Parameter<bool>("warmingup", &warming) && warming != HasRailFlag(RailWarmingUp)) {
    SetRailFlag(RailWarmingUp, warming);
    UpdateWarmEffect();
  }
  switch (DDA::DeclareFunction("Gear", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      eFunctionGear arguments(&g_gearFunction);
      arguments.DeclareArguments();
      if (DDA::EndFunction()) ApplyGear(arguments.mode, arguments.speed);
      break;
    }
    case DDA::FunctionExecute:
      if (const auto* function = DDA::FunctionObject<eFunctionGear>()) ApplyGear(function->mode, function->speed);
      break;
    default:
      break;
  }
  switch (DDA::DeclareFunction("LinkState", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      eFunctionLinkState arguments(&g_linkStateFunction);
      arguments.DeclareArguments();
      if (DDA::EndFunction()) {
        if (arguments.brake) {
          ReleaseLink(arguments.linkName);
        } else {
          ArmLink(arguments.linkName);
        }
      }
      break;
    }
    case DDA::FunctionExecute:
      if (const auto* function = DDA::FunctionObject<eFunctionLinkState>()) {
        if (function->brake) {
          ReleaseLink(function->linkName);
        } else {
          ArmLink(function->linkName);
        }
      }
      break;
    default:
      break;
  }
}

// A non-finite speed refuses the whole call, gear included. Otherwise 36 km/h becomes 36 x 20000 /
// 3600000 = 0.2 units per ms for SetMovementSpeed.
void eChassisRailway::ApplyGear(int32_t mode, float speedKmh) {
  if (!std::isfinite(speedKmh)) {
    // Mission logic's numbers are outside input: refused, never fatal.
    const std::string where = owner_ ? Entity::GetDebugName(owner_) : "chassis \"" + kind_.GetText() + "\"";
    Error::WarningFmt(kRailFunctionSource, __LINE__, eFormat("%1%: %2% is not a number") << where << "Gear speed");
    return;
  }
  // Any mode other than these two leaves the gear as it was.
  if (mode == eFunctionGear::ModeAccelerate) railGear_ = 1;
  if (mode == eFunctionGear::ModeDecelerate) railGear_ = -1;
  if (std::fabs(speedKmh) >= kFunctionLeast) SetMovementSpeed(speedKmh * kRailKmhToUnits);
}

// Opens only links that have a partner and whose own bone bears exactly this name; a coupler with
// nothing attached is passed over and keeps its flag.
void eChassisRailway::ReleaseLink(const eTag& name) {
  bool released = false;
  for (eLink& link : links_) {
    eBone* bone = link.ownBone.Get();
    if (!bone || !link.partner || !(bone->GetTag() == name)) continue;
    // Holds the bone through Unlink, because the lines after it still use the bone.
    const tRef<eBone> keep(bone);
    Unlink(link);
    SetCouplerFlag(bone, false);
    bone->SetVisibility(false);
    released = true;
  }
  // Left until the loop is over, since removing entries from links_ inside it would upset the
  // iteration.
  if (released) RemoveGoneLinks();
}

// Undoes what ReleaseLink did to the bone: shows it and sets its coupler flag again. It joins
// nothing itself, and without an owner or skeleton it does nothing.
void eChassisRailway::ArmLink(const eTag& name) {
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (!root || name.IsEmpty()) return;
  std::vector<eBone*> bones;
  root->CollectByPrefix(name.GetText(), bones);
  static const eTag kLink("link");
  for (eBone* bone : bones) {
    // The prefix search also returns longer names, such as "link2" for "link"; only exact matches
    // are armed.
    if (!(bone->GetTag() == name)) continue;
    bone->SetVisibility(true);
    // A coupler hidden when the bones were bound joins the link bones now.
    if (name == kLink && std::find(linkBones_.begin(), linkBones_.end(), bone) == linkBones_.end()) {
      linkBones_.push_back(bone);
    }
    (void)CouplerVolume(bone, name == kLink);
    SetCouplerFlag(bone, true);
  }
}

}  // namespace Actor
