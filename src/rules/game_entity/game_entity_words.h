// The game-entity words: what the rules do to any game entity, actor or
// not. They switch hit-volume abilities and areas, push bodies with
// impulses, set gravity, start blast waves and fires, burn, topple and raise
// pillars, fade entities out, edit tags, clamp velocities, report
// statistics, and run sub-action lists over an entity's crew places, its hit
// volumes or one linked entity.
//
// Lengths in the data are metres, kept here in world units (x 20); speeds
// of impulses are metres per second (the entity API converts them). A
// random parameter is a centre and a spread read from up to two numbers,
// drawn as the delays are (generic_actions.h). A switch reads an optional
// integer: on when absent or not 0.
//
// Three words keep state between quanta through the entity's interaction
// state (interaction/entity_handler.h): "hide" re-arms its own delayed call
// until the entity has faded out, and "for_each_volume" keeps its queue of
// volume names there as saved data ("volumes_queue"), so a saved game goes
// on visiting the volumes where it stopped.
//
// Parsing errors are fatal with the reader's file and line; at run time a
// word whose target part is missing (no hit volume, body, bone, extender or
// place) does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/data_storage.h"
#include "core/random_parameter.h"
#include "core/tag.h"
#include "core/tags.h"
#include "interaction/action.h"
#include "items/damage/effect_desc.h"
#include "math/vec3.h"
#include "scene/play/signal.h"

namespace Interaction {

// --- Hit volumes, areas and switches ------------------------------------------------------------

// "volume enable|disable <abilities>": the context's hit volume.
class eAction_CurrentVolume : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  bool enable = true;
  uint16_t mask = 0;
};

// "volumes ["tags"] enable|disable <abilities>": every volume of the
// entity whose description tags hold all the tags.
class eAction_Volumes : public eAction_CurrentVolume {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTags tags;
};

// "inactive [n]", "explosive [n]", "physics_work [n]".
class eAction_Inactive : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  bool on = false;
};

class eAction_Explosive : public eAction_Inactive {
 public:
  void Execute(eInfo& info) override;
};

class ePhysicsWork : public eAction_Inactive {
 public:
  void Execute(eInfo& info) override;
};

// "land on|off": the entity's land changes applied or taken out.
class eAction_Land : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  bool on = false;
};

// "area enable|disable ["tags"]" or "area rebuild".
class eAction_Area : public eAction {
 public:
  enum eMode : int32_t { kEnable = 1, kDisable = 2, kRebuild = 3 };
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  int32_t mode = kEnable;
  eTags tags;
};

// "tags add|remove ["tags"]".
class eAction_Tags : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  bool add = false;
  eTags tags;
};

// "change_obstacle ["name"]".
class eAction_ChangeObstacle : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag name;
};

// "bullet_detonate": the context's bullet detonates on its next entity hit.
class eAction_BulletDetonate : public eAction {
 public:
  void Execute(eInfo& info) override;
};

// "update_visibility_patch".
class eAction_UpdateVisibilityPatch : public eAction {
 public:
  void Execute(eInfo& info) override;
};

// "kick_entity_manager": the corpse policy sorts the entity again.
class eAction_KickEntityManager : public eAction {
 public:
  void Execute(eInfo& info) override;
};

// "signal <word> <metres>": the signal from the entity at its position.
class eAction_Signal : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  Scene::eSignal signal;
};

// "remove_grass <metres>".
class eAction_RemoveGrass : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  float radius = 0.0f;  // world units
};

// "stat_notify die|break|leave [burned]": actors only.
class eAction_StatNotify : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  int32_t kind = 3;   // 3 loss, 5 leave
  int32_t cause = 0;  // 0 the scene's cause, 5 burned
};

// "set_heater": the damage in progress becomes the cause of the entity's
// fire.
class eAction_SetHeater : public eAction {
 public:
  void Execute(eInfo& info) override;
};

// --- Physics ------------------------------------------------------------------------------------

// "impulse" with pairs of a word and a random parameter (up, dir, cx, cy,
// cz, fx, fy, fz, rnd_dir, forward) and the bare words no_position and com.
class eAction_Impulse : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;
  // The point and the impulse (mass times metres per second) the action
  // pushes the entity with, drawing in the data's order: cz, cy, cx, dir,
  // up, three values for the random direction (z, y, x), rnd_dir, forward,
  // fz, fy, fx.
  void Compute(const eInfo& info, eGameEntity& entity, Vec3& point, Vec3& impulse) const;

  eRandomParameter up, dir, cx, cy, cz, fx, fy, fz, rndDir, forward;
  bool usePosition = true;
  bool useCentreOfMass = false;
};

// "gravity <m/s2>": kept in world units per ms squared.
class eAction_Gravity : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  float gravity = 0.0f;
};

// "constrain_velocity <km/h>": kept in world units per ms.
class eAction_ConstrainVelocity : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  float maxSpeed = 0.0f;
};

// "blastwave" with c4, r0, r1 (metres), bone, offset, position.
class eAction_Blastwave : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  Damage::eEffectDescBlastwave desc;
  eTag bone;
  bool usePosition = false;
  Vec3 offset;
};

// "fire" with radius (metres), time, heating, effector, volume, followowner.
class eAction_Fire : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;
  // The radius a fire on a volume of that shape volume takes when none was
  // given: (3 V / 4 pi) ^ 0.33, the exponent as the data was tuned with.
  static float RadiusOfVolume(float volume);

  Damage::eEffectDescFire desc;
  bool fromEffector = false;
  eTag volume;
};

// "burn" with volume ["name"], fx, time, fake, even_law, first_volume, stop,
// stop_retry.
class eAction_Burn : public eAction {
 public:
  enum eStop : int32_t { kNoStop = 0, kStop = 1, kStopRetry = 2 };
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag volume;
  bool fromContextVolume = false;
  bool firstVolume = false;
  bool evenLaw = false;
  eTag fx;
  eRandomParameter time{45.0f, 7.0f};  // seconds
  bool fake = false;
  int32_t stop = kNoStop;
};

// "pillar_fall": the entity topples away from the context's position.
class eAction_PillarFall : public eAction {
 public:
  void Execute(eInfo& info) override;
};

// "pillar_up": the entity stands upright again, out of simulation.
class eAction_PillarUp : public eAction {
 public:
  void Execute(eInfo& info) override;
};

// "explode_inventory {amount "description" radius} ...": the explosives the
// entity carries go off together.
class eAction_ExplodeInventory : public eAction {
 public:
  struct eEntry {
    float amount = 0.0f;
    std::string description;
    float radius = 0.0f;  // world units, as written
  };

  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;
  // The entry an explosion of that energy uses and its radius, growing
  // from the previous entry's radius to the entry's own; null when the
  // energy is above every amount.
  const eEntry* Lookup(float energy, float& radius) const;
  // The blast wave energy the entity's main inventory box holds, the items'
  // own inventories included.
  static float ExplosiveAmount(const eGameEntity& entity);

  std::vector<eEntry> entries;
};

// --- Fades and sub-action lists -------------------------------------------------------------

// "hide [seconds]": fades the entity out in steps, then removes it.
class eAction_Hide : public eAction {
 public:
  void Execute(eInfo& info) override;
  void ExecuteDelayed(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  float time = 2.0f;
};

// "for_each_volume ["tag"] [delay [spread]] {actions}": the sub-actions
// once per matching hit volume, nearest first, one delay apart.
class eAction_ForEachVolume : public eComplexAction {
 public:
  // The volumes still to visit, kept per entity and saved with it.
  struct eVolumesQueue {
    std::vector<eTag> names;
    int32_t index = -1;
  };

  void Execute(eInfo& info) override;
  void ExecuteDelayed(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag tag;
  eRandomParameter delay;
};

// "for_each_link {actions}": the sub-actions for every occupant of the
// entity's places.
class eAction_ForEachLink : public eComplexAction {
 public:
  void Execute(eInfo& info) override;
};

// "with_linked_entity "place" {actions}": the sub-actions for the occupant
// of that place.
class eAction_WithLinkedEntity : public eComplexAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  eTag place;
};

}  // namespace Interaction
