// The interaction rules: the data-driven reactions of entities to events.
// An engine event on a game entity (a bullet or a blast hits it, it touches
// the ground, an overlap begins, an animation ends, one of 28 kinds, or an
// effect raised by name) runs the action list that the entity type's table
// holds for it, with a context (geometry/interaction_info.h) naming what
// the raiser knows: the effector, the volume, the position, the stuff.
//
// What this area owns:
//   event.h            the event patterns, interned
//   action.h           the action and condition contract, the word registry,
//                      action ids
//   entity_info.h      the entity blocks of "entity.set" and the tables
//                      built from them per tag list, run with inheritance
//   context.h          the context's operations that need the rules
//   terrain_effects.h  the terrain effects of "effects.set"
//   entity_handler.h   the per-entity state: flags, delayed calls and
//                      effects, linked sounds, bone watches, extender hooks,
//                      action data; its saved "Interaction" block
//   rules.h            loading, unloading and reloading it all
//   services.h         its calls into game control, above it
//
// It sits above the scene and calls every area below it directly; it binds
// what they declare for it (bindings.cpp): the entities' interaction calls
// and boarding and detonation entries, the physics' context operations and
// terrain effects, the views' delayed effects, the scene's world set-up and
// tear-down and the start-up's game data steps. The words of the action
// language (log, set, delay, spawn, ...) come from the areas above, which
// register them by name. Everything runs on the main (quant) thread.
#pragma once

#include "interaction/action.h"
#include "interaction/context.h"
#include "interaction/entity_handler.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "interaction/rules.h"
#include "interaction/terrain_effects.h"
