// The chassis manager: the "chassis_manager" extender of an actor that moves
// with several chassis kinds (an amphibian on wheels or tracks and in the
// water, an aircraft on its wheels and in the air). It holds the actor's set
// of chassis, one reference each, in the order the description named them,
// and keeps one of them the actor's current chassis:
//
// - the description reader asks GetOrCreateChassis for every `Chassis` item
//   with a kind name; the first kind becomes the actor's chassis, a second
//   kind makes the manager, which adopts the first and adds the second;
// - at spawn (the extender's refresh event) the kind a saved game named
//   current is applied once, else the switch conditions choose; a change of
//   the terrain under the actor chooses again (Evaluate): the first chassis
//   whose condition applies on that terrain becomes current, taking over the
//   running state of the one before;
// - a water chassis reaching a shore starts the exit watch
//   (BeginExitFromWater): while the actor climbs out, the chassis whose
//   condition carries ExitFromWater stays current until the ground under the
//   actor falls more than 2 units below where the exit began, or the terrain
//   chooses that chassis itself; the watch asks every quant;
// - an aircraft swaps its "airborne" and "wheel" chassis (SwitchAirGround),
//   from the airborne chassis when it lands or from the "current" property;
// - the actor's save writes every chassis, and the current kind when it
//   differs from the description's (SaveChassis); a saved game's `Current`
//   is read by Load.
//
// The actor keeps its current chassis in its own counted handle, so the
// current chassis outlives the manager only as long as the actor holds it.
//
// Quant step; descriptions and saved games are read on the loading thread
// before the scene runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tag.h"
#include "entity/extenders/extender.h"
#include "platform/counted_ref.h"

class eActor;
class eEntity;
class eSDLReader;
class eSDLWriter;

namespace Actor {

class eChassis;

class eChassisManager : public Entity::eExtender {
 public:
  // The manager's keyword list: the same names as the actor's `Chassis`
  // and `ChassisManager`, so the text is the same whichever list writes it.
  enum : int32_t {
    kManagerChassis = 227,
    kManagerBlock = 228,
    kManagerCurrent = 229,
  };
  // The ground may drop this far (world units, 0.1 m) below the height where
  // an exit from water began before the land chassis gives up.
  static constexpr float kExitDrop = 2.0f;
  static constexpr float kNoExitHeight = -1e38f;

  // The extender's name, "chassis_manager".
  static const eTag& ExtenderName();

  eChassisManager() = default;
  // Releases every chassis of the set.
  ~eChassisManager() override;

  // --- The extender -----------------------------------------------------------------
  const char* GetServerName() const override { return "chassis manager"; }
  // Every chassis of the set moves the new owner; the last one becomes the
  // actor's current chassis.
  void OnAttach() override;
  // 0 (spawn or refresh): driver places, then the saved current kind or
  // the switch conditions; 1 (loaded): the owner must be an actor; 6
  // (shutdown): collision tracks removed; 8 (the actor's terrain changed)
  // and 11 (the exit watch's quant): Evaluate.
  void HandleEvent(const Entity::eExtenderEvent& event) override;
  // `Current` items only.
  void Read(int32_t phase, eSDLReader& reader) override;
  [[nodiscard]] bool WantsCopy(uint32_t flags) const override;
  tRef<eResource> New() const override;
  // The extender's copy, every chassis cloned in order, the saved current
  // kind.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // With an "airborne" chassis the "current" property (airborne or wheel),
  // then a group per chassis named after its kind.
  void DDA_Handle() override;

  // --- The set ------------------------------------------------------------------------
  // The first chassis of the kind, or null.
  eChassis* Find(const eTag& kind) const;
  // Find, else a new chassis of the kind (the registry's, given the owner)
  // appended; an unknown kind is fatal.
  eChassis* GetOrCreate(const std::string& kind);
  // Appends the actor's current chassis (when it is not in the set yet).
  void AdoptCurrent();
  const std::vector<tRef<eChassis>>& GetSet() const { return set_; }
  bool HasAirborne() const;

  // --- Switching ----------------------------------------------------------------------
  // Makes the chassis of the set the actor's current one; with `copy` it
  // takes the running state of the one before, which is deactivated. A
  // chassis that is not broken places the actor again and tells it (entity
  // events 6 and 20, the transform notice (3, 0) that reaches the chassis).
  // Null, the current chassis or one outside the set change nothing.
  void SwitchTo(eChassis* chassis, bool copy);
  // The terrain's choice (and during an exit watch the exit's) made current.
  void Evaluate();
  // Starts the exit watch (called by the water chassis at a shore).
  void BeginExitFromWater();
  // The "airborne" chassis when airborne is wanted, else the "wheel" one,
  // made current with the running state.
  virtual void SwitchAirGround();
  bool IsAirborneWanted() const { return airborneWanted_; }
  void SetAirborneWanted(bool wanted) { airborneWanted_ = wanted; }
  bool IsWatchingExit() const { return exitWatch_; }
  float GetExitHeight() const { return exitHeight_; }
  // The kind a saved game named current, until spawn applies it.
  const eTag& GetSavedCurrent() const { return savedCurrent_; }

  // --- Set-up (the commands' "is the manager running" and "start") ----------------
  // Whether the manager has set itself up: the spawn's refresh event
  // handled (every kind's driver places, then the saved current kind or
  // the terrain's choice).
  bool IsRunning() const { return setUp_; }
  // That set-up, once, for a manager that has not run it yet.
  void Start();
  // The set-up itself (the refresh event runs it every time).
  void SetUp();

  // --- Saving -------------------------------------------------------------------------
  // Each chassis as `Chassis "kind" {...}` against the reference manager's
  // chassis at the same index (when of the same kind), then, for an
  // aircraft whose current kind differs from the reference's saved one,
  // `ChassisManager {Current "kind"}`. A kind read from a saved game and
  // not applied yet counts as current.
  void SaveChassis(eSDLWriter& writer, const eChassisManager* reference) const;

 private:
  eActor* GetActor() const;
  eChassis* GetCurrent() const;
  // The kind SaveChassis writes as current.
  const eTag& CurrentKind() const;
  void ApplySavedCurrent();

  std::vector<tRef<eChassis>> set_;
  bool exitWatch_ = false;
  float exitHeight_ = kNoExitHeight;
  bool airborneWanted_ = false;
  eTag savedCurrent_;
  bool setUp_ = false;
};

// The entity's chassis manager, or null (also for a null entity).
eChassisManager* GetChassisManager(const eEntity* entity);

// The actor's chassis of the kind while its description is read: the
// current one when it has the kind; the first kind made as the actor's
// only chassis; a second kind through the manager, made on demand (its
// absence is the fatal "Can't create chassis manager"). The chassis
// returned is the actor's current one.
tRef<eChassis> GetOrCreateChassis(eActor& actor, const std::string& kind);

}  // namespace Actor
