// Rules: the words of the data-driven action language that act on what the
// interaction rules, the items and the damage below them provide. Each word
// registers itself into the interaction core's registries from a static
// initialiser (interaction/action.h), so the program and the test binary
// link this area whole and every word is known before the first
// "entity.set" is read.
//
// What this area owns:
//   services.h        its calls into the areas above it, one group per owner
//   health/health_damage.h  the health damage words: pierce, blast, count,
//                      blow and crush, with their effects and throw table
//   generic/generic_actions.h  the generic words: log, con, set, rtfunc, the
//                      delays, call, inherited, delete, with_effector
//   generic/spawn_action.h     spawn
//   generic/sound_actions.h    link_sound, start_sound, play_sound, stop_sound
//   generic/sound_output.h     where their sounds go (a recording in tests)
//   conditions/       the if-action, the condition registry with the ability
//                     names, and the condition words
//   skeleton/skeleton_words.h  the skeleton and view words: bones, views,
//                      animations, joints, the model, the texture modifier
//                      and its morph, the mesh switches, the gradual scale
//                      and tearing parts off (tear_action.cpp,
//                      scale_action.cpp, tex_morph_action.cpp)
//   rail_words.cpp     the railway's rail_switch and rail_break
//   game_entity/game_entity_words.h  the words for any game entity: volume
//                      abilities, areas, tags, impulses, blasts, fires,
//                      burning, pillars, fades, the volume queue, the
//                      places' occupants and the exploding inventory
//   actor/actor_words.h  the actor and human words: components, vitality,
//                      chassis, weapon places, crews, inventory, talk,
//                      abilities, orders, side, kill flags, knock-downs and
//                      throwing humans (throw_words.cpp)
//
// It sits above the items and calls every area below it directly. Every
// word runs on the main (quant) thread, on data written by designers: a
// word never crashes, loops or stops the mission, whatever it was given.
#pragma once

#include "rules/services.h"
#include "rules/conditions/condition_registry.h"
#include "rules/conditions/if_action.h"
