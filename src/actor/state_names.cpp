// The interned names of state_names.h, made in declaration order by this
// file's one static initialisation, together with the free owner text of
// the state machines (fsm_records.h).
#include "actor/state_names.h"

#include "actor/fsm_records.h"

namespace Actor {

namespace StateNames {

// C++ keeps a const at namespace scope private to its file unless an extern declaration comes
// first. The include of state_names.h supplies it, so a constant added here without its line in
// the header cannot be linked to from other files.
const eTag kSwimIdle("swim_idle");
const eTag kBoard("board");
const eTag kBoarding("boarding");
const eTag kStand("stand");
const eTag kLie("lie");
const eTag kDead("dead");
const eTag kCommon("common");
const eTag kThrowoff("throwoff");
// The separator is part of the name: this one and swim_idle have an underscore, while the other
// names of several words have hyphens. Another spelling is another name and no longer matches a
// description that uses this one.
const eTag kNotStored("not_stored");
const eTag kStored("stored");
const eTag kRepair("repair");
const eTag kHealHead("heal-head");
const eTag kHealLeg("heal-leg");
const eTag kHealHand("heal-hand");
const eTag kHealing("healing");
const eTag kStopHealFast("stop-heal-fast");
const eTag kRotate("rotate");
const eTag kRotateL45("rotate-l45");
const eTag kRotateR45("rotate-r45");
const eTag kMove("move");
const eTag kSwitchMove("switch-move");
const eTag kStopMove("stop-move");
const eTag kAnimation("animation");
const eTag kIdle("idle");
const eTag kIdlePrepare("idle-prepare");
const eTag kRecoil("recoil");
const eTag kUp("up");
const eTag kDown("down");
const eTag kQuickDown("quick-down");
const eTag kQuickUp("quick-up");
const eTag kSquat("squat");
const eTag kSwim("swim");
const eTag kKick("kick");
const eTag kKnockDown("knock-down");
const eTag kKeepKnockDown("keep-knock-down");
const eTag kGrenadeLie("grenade-lie");
const eTag kGrenadeCover("grenade-cover");
const eTag kRush("rush");
const eTag kStepAsideLeft("step-aside-left");
const eTag kStepAsideRight("step-aside-right");
const eTag kBoardBegin("board-begin");
const eTag kUnboard("unboard");
const eTag kUnboardToWater("unboard-to-water");
const eTag kUnboardToGround("unboard-to-ground");
const eTag kPickupHand("pickup-hand");
const eTag kPickupStand("pickup-stand");
const eTag kGroundDrop("ground-drop");
const eTag kHoldNothing("hold-nothing");
const eTag kHoldItem("hold-item");
const eTag kHoldBack("hold-back");
const eTag kStopHoldBack("stop-hold-back");
const eTag kLookLeftIn("look-left-in");
const eTag kLookRightIn("look-right-in");
const eTag kLookSleftIn("look-sleft-in");
const eTag kLookSrightIn("look-sright-in");
const eTag kPeepLeftIn("peep-left-in");
const eTag kPeepRightIn("peep-right-in");
const eTag kLookOut("look-out");
const eTag kLooking("looking");
const eTag kSnipe("snipe");
const eTag kCover("cover");
const eTag kSquatHide("squat-hide");
const eTag kSquatCover("squat-cover");

// A text changed in one constant of a pair must be changed in its partner too, or comparisons
// between the two stop matching.
const eTag kDead2("dead");
const eTag kThrowoff2("throwoff");
const eTag kBoard2("board");

}  // namespace StateNames

namespace Fsm {

// A real name with the text none, so it differs from an empty eTag() and an IsEmpty test does not
// find it.
const eTag kOwnerNone("none");

}  // namespace Fsm

}  // namespace Actor
