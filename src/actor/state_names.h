// The state, request and tag names by which code speaks to the actors'
// state machines (fsm.h). They are the contract between the program and
// the machines its descriptions define: every request name code issues to
// an actor must be declared by a request block of that actor's definition
// ("unknown request - %s" otherwise), and the states code forces or looks
// up must exist there. Each name is interned once here, during static
// initialisation, so users pass and compare handles, never texts.
//
// Three names have two constants each (kDead and kDead2, kThrowoff and
// kThrowoff2, kBoard and kBoard2); being interned, the two of a name are
// one handle. Some names are used by no code yet; the definitions may still
// use them as state or request names.
//
// The constants are ready once static initialisation is over: a static
// initialiser of another file must not read them.
#pragma once

#include "core/tag.h"

namespace Actor::StateNames {

extern const eTag kSwimIdle;         // "swim_idle"
extern const eTag kBoard;            // "board"
extern const eTag kBoarding;         // "boarding"
extern const eTag kStand;            // "stand"
extern const eTag kLie;              // "lie"
extern const eTag kDead;             // "dead"
extern const eTag kCommon;           // "common"
extern const eTag kThrowoff;         // "throwoff"
extern const eTag kNotStored;        // "not_stored"
extern const eTag kStored;           // "stored"
extern const eTag kRepair;           // "repair"
extern const eTag kHealHead;         // "heal-head"
extern const eTag kHealLeg;          // "heal-leg"
extern const eTag kHealHand;         // "heal-hand"
extern const eTag kHealing;          // "healing"
extern const eTag kStopHealFast;     // "stop-heal-fast"
extern const eTag kRotate;           // "rotate"
extern const eTag kRotateL45;        // "rotate-l45"
extern const eTag kRotateR45;        // "rotate-r45"
extern const eTag kMove;             // "move"
extern const eTag kSwitchMove;       // "switch-move"
extern const eTag kStopMove;         // "stop-move"
extern const eTag kAnimation;        // "animation"
extern const eTag kIdle;             // "idle"
extern const eTag kIdlePrepare;      // "idle-prepare"
extern const eTag kRecoil;           // "recoil"
extern const eTag kUp;               // "up"
extern const eTag kDown;             // "down"
extern const eTag kQuickDown;        // "quick-down"
extern const eTag kQuickUp;          // "quick-up"
extern const eTag kSquat;            // "squat"
extern const eTag kSwim;             // "swim"
extern const eTag kKick;             // "kick"
extern const eTag kKnockDown;        // "knock-down"
extern const eTag kKeepKnockDown;    // "keep-knock-down"
extern const eTag kGrenadeLie;       // "grenade-lie"
extern const eTag kGrenadeCover;     // "grenade-cover"
extern const eTag kRush;             // "rush"
extern const eTag kStepAsideLeft;    // "step-aside-left"
extern const eTag kStepAsideRight;   // "step-aside-right"
extern const eTag kBoardBegin;       // "board-begin"
extern const eTag kUnboard;          // "unboard"
extern const eTag kUnboardToWater;   // "unboard-to-water"
extern const eTag kUnboardToGround;  // "unboard-to-ground"
extern const eTag kPickupHand;       // "pickup-hand"
extern const eTag kPickupStand;      // "pickup-stand"
extern const eTag kGroundDrop;       // "ground-drop"
extern const eTag kHoldNothing;      // "hold-nothing"
extern const eTag kHoldItem;         // "hold-item"
extern const eTag kHoldBack;         // "hold-back"
extern const eTag kStopHoldBack;     // "stop-hold-back"
extern const eTag kLookLeftIn;       // "look-left-in"
extern const eTag kLookRightIn;      // "look-right-in"
extern const eTag kLookSleftIn;      // "look-sleft-in"
extern const eTag kLookSrightIn;     // "look-sright-in"
extern const eTag kPeepLeftIn;       // "peep-left-in"
extern const eTag kPeepRightIn;      // "peep-right-in"
extern const eTag kLookOut;          // "look-out"
extern const eTag kLooking;          // "looking"
extern const eTag kSnipe;            // "snipe"
extern const eTag kCover;            // "cover"
extern const eTag kSquatHide;        // "squat-hide"
extern const eTag kSquatCover;       // "squat-cover"

// The second constants of three names: the same handles as kDead,
// kThrowoff and kBoard.
extern const eTag kDead2;
extern const eTag kThrowoff2;
extern const eTag kBoard2;

}  // namespace Actor::StateNames
