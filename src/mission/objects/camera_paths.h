// Camera paths: the mission's named lists of camera keys, and the one
// playback that moves the scene camera along a path.
//
// A path (eTrajectory) is a list of keys (eKeyFrame: eye, point looked at,
// field of view, time from the start of the path, easing and tension) in
// ascending time. Playing it moves the camera on a cubic Hermite curve
// through the keys, one step before every simulation quant (event 1024),
// with the eases bending each segment's parameter (EaseParameter). Playback
// always works on a copy, so editing the stored path while it plays changes
// nothing on screen.
//
// Paths are started by name from the scenario messages and the editor; the
// scene view and the scenario messages also play one-key paths made on the
// fly (unnamed). Only one path plays at a time: starting a named path while
// another named one plays is refused with a warning, while an unnamed one is
// stopped to make room. The path "startview" sets a mission's opening view
// when play starts (event 1055, argument 1), unless the loaded file brought
// back a saved camera.
//
// The "cameras" block of the helper block holds the collection as a
// reflected named vector, each path a vector of keys named key000, key001...
//
//   {cameras
//       {intro
//           {key000 {position 0 -200 300} {look_at 0 0 0} {fov 57.3}}
//           {key001 {time 4} {position 200 -200 300} {look_at 0 0 0} {fov 57.3} {ease_to 0.5}}
//       }
//       {##spare}
//   }
//
// Main thread (the quant step).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/templated_vector.h"
#include "mission/helpers.h"
#include "scene/camera/camera_key_frame.h"

namespace Helper::Camera {

// How a path plays (a bit set).
enum ePlayFlags : int32_t {
  PlayLoop = 1,         // start again at time 0 after the last key
  PlayHoldOnPause = 2,  // do not advance while the game is paused
  PlayFromCamera = 4,   // start from the camera's present view
};

// The segment parameter t (0 to 1 between two keys) bent by the eases: a
// (the first key's ease_from) accelerates out of the first key, b (the
// second key's ease_to) decelerates into the second, with a constant speed
// between. Eases adding up to more than 1 are scaled down to 1. Outside the
// segment (t below 0 before a path's first key) only a positive ease bends
// the parameter, so no ease of 0 is ever divided by.
float EaseParameter(float t, float a, float b);

class eTrajectory : public DDA::eVector<eKeyFrame> {
 public:
  eTrajectory();
  ~eTrajectory() override;

  const char* GetServerName() const override { return "camera trajectory"; }
  // "key%03d" with the key's index.
  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;

  const std::string& GetName() const { return name_.GetText(); }
  const eTag& GetTag() const { return name_; }
  // Lower-cased and interned.
  void SetName(const char* name) { name_ = eTag(name ? name : ""); }
  bool IsDisabled() const { return disabled_; }
  void SetDisabled(bool disabled) { disabled_ = disabled; }

  // A new key appended, a copy of the given one.
  eKeyFrame& AddKey(const eKeyFrame& key);
  // Every key's reflected properties (no tangents), the name and the
  // disabled flag.
  std::unique_ptr<eTrajectory> Clone();
  // The tangents of every key from its neighbours and its tension (nothing
  // for fewer than two keys).
  void ComputeTangents();

 private:
  eTag name_;
  bool disabled_ = false;
};

// The path that plays: a copy the playback owns, its flags and its clock.
class ePlayback {
 public:
  const eTrajectory* GetPath() const { return path_.get(); }
  int32_t GetFlags() const { return flags_; }
  int32_t GetClock() const { return clock_; }
  bool IsPlaying() const { return path_ != nullptr; }

  // The path's view at the time (ms from its start): before the first key
  // the first segment extrapolated, between two keys their curve, at and
  // after the last key that key. False (ended) at the last key without
  // PlayLoop, or without keys (the output then untouched); at the last key
  // with PlayLoop the clock goes back to 0 and the result is running.
  bool Evaluate(int32_t time, eKeyFrame& out);
  // The same for any path, as the editor samples it (no loop).
  static bool Evaluate(const eTrajectory& path, int32_t time, eKeyFrame& out);

 private:
  friend class eTrajectories;

  std::unique_ptr<eTrajectory> path_;
  int32_t flags_ = 0;
  int32_t clock_ = 0;
};

class eTrajectories : public eHelpers, public DDA::eNamedVector<eTrajectory> {
 public:
  // Subscribes to the scene's tear-down and the mission start.
  eTrajectories();
  ~eTrajectories() override;

  const char* GetServerName() const override { return "camera trajectories"; }
  const char* GetName() const override;
  // 1010: Stop, every path deleted; 1024: one playback step unless nothing
  // plays, or the game is paused and the path holds on pause; 1055 with
  // argument 1: "startview" applied at time 0 unless a saved camera was
  // read, then that flag cleared.
  void HandleEvent(eEvent& event) override;

  // Names are stored lower case; the name asked is lower-cased first.
  int FindByName(const char* name) override;
  eTrajectory* Find(const eTag& name) const;
  // A rename (a path that had another name) replaces the references to the
  // old name in the mission objects while the scene runs, then sends 1074.
  bool SetItemName(DDA::eServer* item, const char* name) override;
  void SetItemEnabled(DDA::eServer* item, bool enabled) override;
  bool IsItemEnabled(DDA::eServer* item) override;

  // Plays a clone of the named path. Refused with a warning while a named
  // path plays (an unnamed one is stopped instead), for an unknown name and
  // for a path without keys.
  void Start(const eTag& name, int32_t flags);
  // Takes the copy and plays it: a disabled copy is dropped; with
  // PlayFromCamera the camera's present view becomes the first key and every
  // other key moves later by the time of the approach to the old first key.
  void Play(std::unique_ptr<eTrajectory> copy, int32_t flags);
  // Ends the playback, when one runs.
  void Stop();
  // Sets the camera to the path's view at the time, as a playback step does
  // but with no loop, no stop and no camera-moved event; the tangents are
  // those the path holds.
  void ApplyAt(const eTrajectory& path, int32_t time);
  // One playback step: the clock on by one quant, the camera set, the end
  // of the path stopping the playback, then event 108.
  void StepQuant();

  const ePlayback& GetPlayback() const { return playback_; }
  bool IsCameraRestored() const { return cameraRestored_; }
  void SetCameraRestored(bool restored) { cameraRestored_ = restored; }

 private:
  ePlayback playback_;
  bool cameraRestored_ = false;
};

// The one collection.
eTrajectories& Trajectories();

// Sets the scene camera to the view (locked until every value is set, then
// recomputed once).
void SetCamera(const eState& view);

}  // namespace Helper::Camera
