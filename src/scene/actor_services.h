// The scene's calls into the actors. Actors are built above the scene, which
// holds them as opaque `eActor` pointers (as the views do) and reads what it
// needs of one through this group: its identifier, player, mask player and
// flag word, whether it can be operated, its weapons and picture folder (for
// preloading), its sensor's reset, and the state
// of a game entity's vitality (line traces for living actors). The actors
// bind the entries (core/service.h).
//
// Unbound, no entity is an actor, so no actor is ever registered, found or
// asked: actors have identifier 0, no player (255) and no flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"

class eActor;
class eEntity;
class eGameEntity;
class eStuff;

namespace Actor {
class eSquad;
}

namespace Scene {

struct eActorCalls : Core::eServiceGroup {
  eActorCalls();

  // The actor an entity is, or null for an entity that is no actor.
  Core::tService<eActor*(eEntity* entity)> fromEntity{*this, "eActor::FromEntity", "no entity is an actor"};
  // The entity an actor is.
  Core::tService<eEntity*(eActor* actor)> toEntity{*this, "eActor::GetEntity"};
  // The actor identifier (eActorId: 0 none) and its change.
  Core::tService<uint16_t(const eActor* actor)> getId{*this, "eActor::GetId"};
  Core::tService<void(eActor* actor, uint16_t id)> setId{*this, "eActor::SetId"};
  // The actor's flag word (bit 10, 0x400: its identifier is released when it
  // leaves the scene).
  Core::tService<uint32_t(const eActor* actor)> getFlags{*this, "eActor::GetFlags"};
  // The actor's player and the player it shows itself as (255 none).
  Core::tService<uint8_t(const eActor* actor)> getPlayer{*this, "eActor::GetPlayer", "actors belong to no player",
                                                         [](const eActor*) { return uint8_t{255}; }};
  Core::tService<uint8_t(const eActor* actor)> getMaskPlayer{*this, "eActor::GetMaskPlayer", "actors mask as no player",
                                                             [](const eActor*) { return uint8_t{255}; }};
  // Whether the actor can be operated (alive and able to act).
  Core::tService<bool(const eActor* actor)> isOperatable{*this, "eActor::Operatable"};
  // The item types of the actor's weapons, and the folder of its interface
  // pictures (empty: none); preloading reads them.
  Core::tService<std::vector<const eStuff*>(const eActor* actor)> weaponStuff{*this, "eActor::GetWeaponItemTypes",
                                                                              "actors carry no weapons"};
  Core::tService<std::string(const eActor* actor)> pictureFolder{*this, "eActor::GetPictureFolder"};
  // The state word of the entity's vitality extender (bit 0 dead, bit 1
  // senseless, bit 2 mortally wounded; bit 0 or 1: dead or senseless), 0
  // without one.
  Core::tService<uint32_t(const eGameEntity* entity)> getVitalityState{
      *this, "Actor::eVitality::GetState", "no entity has a vitality: traces for living actors hit none"};
  // Clears what the actor's sensor has gathered.
  Core::tService<void(eActor* actor)> resetSensor{*this, "eActor::ResetSensor"};
  // The squads' quant, and their release when the scene is destroyed.
  Core::eCall updateSquads{*this, "Actor::Squads::Update", "no squads"};
  // A squad's identifier, and the first squad of the scene with an
  // identifier (null for -1 or none); mission threads keep their squad so.
  Core::tService<int32_t(const Actor::eSquad* squad)> getSquadId{*this, "Actor::eSquad::GetId", "there are no squads",
                                                                 [](const Actor::eSquad*) { return -1; }};
  Core::tService<Actor::eSquad*(int32_t id)> findSquad{*this, "Actor::FindSquadById"};
  Core::eCall releaseSquads{*this, "Actor::Squads::Release"};
};
eActorCalls& ActorCalls();

}  // namespace Scene
