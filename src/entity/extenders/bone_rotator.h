// The bone rotator ("bone_rotator"): an extender that turns revolute bones
// of an entity's model on its own. Rotated items spin their bones at a fixed
// speed (radar dishes, fans); the one watcher aims its bone's joint chain at
// a target that sweeps a circle around the entity or walks a path of mission
// waypoints (searchlights, lookouts), moving on to the next target only once
// the joints have arrived at the current one.
//
// Everything it keeps is a reflected property, saved with the entity:
//
//   {Extender "bone_rotator" {watchBone "light"} {rotated {"radar" {on} {speed 45}}}}
//
// and the watcher is steered at run time through the reflected function
// "bone_rotator/Watch" (mode "radius" with a radius in metres, "waypoint"
// with a waypoint's name, or "stop"). An actor that is not active, or whose
// weapon is aiming (and so holds the joints), turns nothing.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "dda/function.h"
#include "dda/named_vector.h"
#include "dda/server.h"
#include "entity/extenders/extender.h"
#include "math/vec3.h"

class eRevoluteBone;
class eSkeleton;

namespace Entity {

class eBoneRotatorExtender : public eExtender {
 public:
  // What both kinds of item share: whether it acts, the name of its bone
  // and the bone resolved from it (null: no revolute bone of that name).
  class eItem {
   public:
    virtual ~eItem() = default;
    // One quant of work on the resolved bone.
    virtual void Update() = 0;
    // The bone named so in the model, kept only when it is revolute.
    void Resolve(eSkeleton* skeleton);

    bool active = false;
    eTag boneName;
    eRevoluteBone* bone = nullptr;
  };

  // A bone that spins while it is on, at degrees per second of game time.
  class eItemRotated : public DDA::eServer, public eItem {
   public:
    eItemRotated() { active = true; }
    void Update() override;
    const char* GetServerName() const override { return "rotated bone"; }
    void DDA_Handle() override;
    // The item's name is its bone's name, lower-cased and interned.
    const std::string& GetName() const { return boneName.GetText(); }
    void SetName(const char* name) { boneName.InitFromCString(name); }

    float speed = 10.0f;
  };

  // The joint that watches a target: by radius (the waypoint empty) around
  // the model's root, or along a waypoint path, a tenth of a leg at a time.
  class eItemWatcher : public eItem {
   public:
    // Aims once; when the joints are there, moves on to the next target and
    // aims at it at once, or resets when there is none.
    void Update() override;
    // The next target; false when there is none (no radius, or the path or
    // a waypoint lookup failed).
    bool NextTarget();
    // Idle: no radius, no path, no target, the counter at -1.
    void Reset();

    eTag waypoint;
    float radius = 0.0f;  // world units
    Vec3 target;
    Vec3 step;
    int32_t counter = -1;

   private:
    friend class eBoneRotatorExtender;
    // One step of the joints toward the target; whether they are there.
    bool Aim();
    // The step along the current waypoint's leg to its next waypoint, which
    // becomes current; false when the path ends or a waypoint is missing.
    bool PrepareLeg();

    // The model whose root the radius sweep circles; set with the bone.
    eSkeleton* skeleton_ = nullptr;
  };

  // The rotated items, named after their bones.
  class eRotatedItems : public DDA::eNamedVector<eItemRotated> {
   public:
    ~eRotatedItems() override { Clear(); }
  };

  // The modes of Watch.
  enum eWatchMode : int32_t { WatchRadius = 0, WatchWaypoint = 1, WatchStop = 2 };

  eBoneRotatorExtender();

  const char* GetServerName() const override { return "bone rotator"; }
  void DDA_Handle() override;
  void HandleEvent(const eExtenderEvent& event) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // Runs the watcher: radius in metres, or a waypoint's name, by the mode.
  void Watch(int32_t mode, float radius, const std::string& waypoint);
  // Every item's bone resolved again from the owner's model.
  void ResolveBones();

  eRotatedItems& GetRotated() { return rotated_; }
  eItemWatcher& GetWatcher() { return watcher_; }

 private:
  void Update();
  void Draw(intptr_t context);

  eRotatedItems rotated_;
  eItemWatcher watcher_;
};

// The function object of "bone_rotator/Watch", as mission commands and
// editor dialogs keep it.
class eFunctionWatch : public DDA::eFunction {
 public:
  using eFunction::eFunction;
  void DeclareArguments();

  int32_t mode = eBoneRotatorExtender::WatchWaypoint;
  float radius = 0.0f;  // metres
  std::string waypoint;
};

}  // namespace Entity
