// Scenario messages: how a mission tells its story. One message step holds
// a text, optionally a voice sound and a camera path that plays while the
// text shows, how the game clock runs meanwhile, what happens when the
// player goes on or cancels, and whether the player's view is saved before
// the path and given back after it.
//
// The mission command "scenario" copies its step into the current message
// and adds it to the message history (message_history.h); the scenario
// dialog sets the scenario-shown flag, calls StartCamera, asks
// IsAutoComplete while the message shows, and on close calls EndCamera
// (which resets the current message) and clears the flag.
//
// The camera paths belong to the mission logic above the scene; the message
// reaches them through eCameraPathCalls. Unbound, a message shows with no
// camera movement.
//
// Main thread (the quant step and the dialogs that run on it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/service.h"
#include "core/tag.h"
#include "dda/server.h"
#include "scene/camera/camera_key_frame.h"

namespace DDA {
class eBrowseItems;
}

namespace Scene {

// What the scenario messages ask of the mission's camera paths. The flags
// are the paths' play flags: 1 loop, 2 hold while paused, 4 start from the
// camera's present view.
struct eCameraPathCalls : Core::eServiceGroup {
  eCameraPathCalls();

  // Starts the named path (the paths warn about a missing or empty one).
  Core::tService<void(const eTag& name, int32_t flags)> start{*this, "Helper::Camera::eTrajectories::Start",
                                                              "scenario messages move no camera"};
  Core::eCall stop{*this, "Helper::Camera::eTrajectories::Stop"};
  // Plays a one-key path made of the key.
  Core::tService<void(const Helper::Camera::eKeyFrame& key, int32_t flags)> playKey{
      *this, "Helper::Camera::eTrajectories::Play"};
  // Sets the camera to the key's view at once.
  Core::tService<void(const Helper::Camera::eKeyFrame& key)> applyKey{*this, "Helper::Camera::eTrajectories::ApplyAt"};
  Core::tService<bool()> isPlaying{*this, "Helper::Camera::eTrajectories::IsPlaying"};
  // The names of the mission's paths in their order.
  Core::tService<std::vector<std::string>()> listNames{*this, "Helper::Camera::eTrajectories::ListNames"};
};
eCameraPathCalls& CameraPathCalls();

class eScenarioMessage : public DDA::eServer {
 public:
  // How the game clock runs while the message shows.
  enum eQuantMode : int32_t { QuantDisable = 0, QuantEnable = 1, QuantSlowdown = 2 };
  static const char* const kQuantModeNames[];  // "disable", "enable", "slowdown", then null

  const char* GetServerName() const override { return "scenario message"; }
  // Group "message": "text", "sound"; group "camera": "name", "loop",
  // "not_synced", "disable_cancel", "smooth_begin", "smooth_end"; then
  // "quant_mode", "event_on_next", "event_on_cancel", "trigger_on_next",
  // "trigger_on_cancel", "do_not_store_camera", "do_not_restore_camera",
  // "force_auto_complete". Each is written only when it differs from its
  // default.
  void DDA_Handle() override;

  // Every field back to its default.
  void Reset();
  // Plays the sound; with a camera path, saves the present view in
  // StoredCameraKey (unless told not to) and starts the path.
  void StartCamera();
  // Stops any path; with a camera path gives the stored view back (gliding
  // with smooth end, at once without) unless told not to; then Reset.
  void EndCamera();
  // With a camera path, and force-auto-complete or disable-cancel set: true
  // once no path plays any more.
  bool IsAutoComplete() const;
  // The play flags StartCamera starts the path with.
  int32_t GetPlayFlags() const;

  std::string text;
  std::string sound;
  eTag cameraName;
  bool loop = false;
  bool notSynced = false;
  bool disableCancel = false;
  bool smoothBegin = true;
  bool smoothEnd = true;
  int32_t quantMode = QuantEnable;
  eTag eventOnNext;
  eTag eventOnCancel;
  eTag triggerOnNext;
  eTag triggerOnCancel;
  bool doNotRestoreCamera = false;
  bool doNotStoreCamera = false;
  bool forceAutoComplete = false;
};

// The message being shown.
eScenarioMessage& CurrentScenarioMessage();
// The view saved when a message's camera path starts.
Helper::Camera::eKeyFrame& StoredCameraKey();

// The list function of the camera name: an empty entry, then the mission's
// paths in their order.
void ListCameraPaths(DDA::eBrowseItems& list, intptr_t argument, int extra);

// Sent with the flag's new value when the scenario-shown flag is set.
inline constexpr int kEventSessionFlag = 116;
// The scenario-shown flag: set by the scenario dialog while a message
// shows.
bool IsSessionFlagSet();
void SetSessionFlag(uint8_t value);

}  // namespace Scene
