/*
 * Declares the properties of a scenario message, moves the camera for it and gives the view back
 * afterwards. StartCamera keeps the present view in the shared stored key and starts the path;
 * EndCamera stops the path, returns to that key and then wipes the message, so whatever the caller
 * still needs, such as the event tags, has to be read before EndCamera. The current message, the
 * stored key and the session flag are single objects shared by the whole program, so they serve
 * one message at a time.
 */
#include "scene/play/scenario_message.h"

#include "core/eventable.h"
#include "core/game_time.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/value_list.h"
#include "device/sound/sound_front_end.h"
#include "render/camera.h"

namespace Scene {
namespace {

// The camera paths' play flags.
constexpr int32_t kScenarioPlayLoop = 1;
constexpr int32_t kScenarioHoldOnPause = 2;
constexpr int32_t kScenarioFromCamera = 4;
// How the stored view is eased into when it is given back.
constexpr float kStoredEaseTo = 2.0f;

// The write flag comes from the property's value at the moment of the call, so these hints are
// built anew on each pass through DDA_Handle and must not be cached.
DDA::eParamHints ScenarioBrowser(const char* browser, bool write) {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, browser);
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  return hints;
}

uint8_t g_sessionFlag = 0;

const Core::eReportedGroups g_reportedScenarioGroups{&CameraPathCalls()};

}  // namespace

eCameraPathCalls::eCameraPathCalls() : eServiceGroup("Camera paths (for the scenario messages)") {}

// Never destroyed: late callers stay safe.
eCameraPathCalls& CameraPathCalls() {
  static auto* group = new eCameraPathCalls();
  return *group;
}

// The index into this table is the eQuantMode value, so the order has to follow the enum: 2 is
// "slowdown". The closing null has to stay last.
const char* const eScenarioMessage::kQuantModeNames[] = {"disable", "enable", "slowdown", nullptr};

void eScenarioMessage::DDA_Handle() {
  if (DDA::BeginGroup("message")) {
    DDA::NonEmptyStringParameter("text", &text);
    const DDA::eParamHints soundHints = ScenarioBrowser("sound_browser", !sound.empty());
    DDA::Parameter<std::string>("sound", &sound, &soundHints);
    DDA::EndGroup();
  }
  if (DDA::BeginGroup("camera")) {
    DDA::eParamHints nameHints;
    nameHints.SetEditor(DDA::eParamHints::EditorCombo)
        .SetListCallback(&ListCameraPaths, 0)
        .SetFlag(DDA::eParamHints::FlagWrite, !cameraName.IsEmpty());
    DDA::Parameter<eTag>("name", &cameraName, &nameHints);
    DDA::SwitchParameter("loop", &loop);
    DDA::SwitchParameter("not_synced", &notSynced);
    DDA::SwitchParameter("disable_cancel", &disableCancel);
    // The default here is true, so the test is inverted: the property is written when smoothBegin
    // is false. If the default in the class changes, this condition has to change with it; the
    // same holds for smooth_end.
    const DDA::eParamHints beginHints = DDA::eParamHints(DDA::eParamHints::FlagWrite, !smoothBegin);
    DDA::Parameter<bool>("smooth_begin", &smoothBegin, &beginHints);
    const DDA::eParamHints endHints = DDA::eParamHints(DDA::eParamHints::FlagWrite, !smoothEnd);
    DDA::Parameter<bool>("smooth_end", &smoothEnd, &endHints);
    DDA::EndGroup();
  }
  DDA::eParamHints modeHints;
  modeHints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListMode(DDA::eParamHints::ListIndex)
      .SetStringTable(kQuantModeNames)
      .SetFlag(DDA::eParamHints::FlagBound, true)
      .SetFlag(DDA::eParamHints::FlagFreeText, false)
      .SetFlag(DDA::eParamHints::FlagWrite, quantMode != QuantEnable);
  DDA::Parameter<int>("quant_mode", &quantMode, &modeHints);
  const DDA::eParamHints eventNextHints = DDA::eParamHints(DDA::eParamHints::FlagWrite, !eventOnNext.IsEmpty());
  DDA::Parameter<eTag>("event_on_next", &eventOnNext, &eventNextHints);
  const DDA::eParamHints eventCancelHints = DDA::eParamHints(DDA::eParamHints::FlagWrite, !eventOnCancel.IsEmpty());
  DDA::Parameter<eTag>("event_on_cancel", &eventOnCancel, &eventCancelHints);
  const DDA::eParamHints triggerNextHints = ScenarioBrowser("trigger_browser", !triggerOnNext.IsEmpty());
  DDA::Parameter<eTag>("trigger_on_next", &triggerOnNext, &triggerNextHints);
  const DDA::eParamHints triggerCancelHints = ScenarioBrowser("trigger_browser", !triggerOnCancel.IsEmpty());
  DDA::Parameter<eTag>("trigger_on_cancel", &triggerOnCancel, &triggerCancelHints);
  DDA::SwitchParameter("do_not_store_camera", &doNotStoreCamera);
  DDA::SwitchParameter("do_not_restore_camera", &doNotRestoreCamera);
  DDA::SwitchParameter("force_auto_complete", &forceAutoComplete);
}

// Assigning a fresh object means a new field is reset by its initialiser in the class alone.
void eScenarioMessage::Reset() { *this = eScenarioMessage(); }

int32_t eScenarioMessage::GetPlayFlags() const {
  // A message with default settings gives 0 + 2 + 4 = 6. With loop and notSynced set and
  // smoothBegin off, the result is 1.
  return (loop ? kScenarioPlayLoop : 0) | (notSynced ? 0 : kScenarioHoldOnPause) |
         (smoothBegin ? kScenarioFromCamera : 0);
}

void eScenarioMessage::StartCamera() {
  // Comes before the camera test, so a message without a camera path is still heard.
  if (!sound.empty()) Device::Sound::PlayInterface(sound);
  if (cameraName.IsEmpty()) return;
  // The view has to be taken before the path starts to move the camera. With doNotStoreCamera the
  // key keeps what an earlier message put there, and EndCamera goes back to that view.
  if (!doNotStoreCamera) {
    StoredCameraKey() = Helper::Camera::eKeyFrame::FromCamera(eCamera::Perspective());
    StoredCameraKey().easeTo = kStoredEaseTo;
  }
  CameraPathCalls().start(cameraName, GetPlayFlags());
}

void eScenarioMessage::EndCamera() {
  eCameraPathCalls& paths = CameraPathCalls();
  // Stopping comes first because the smooth return below is itself played as a path, which a later
  // stop would end.
  paths.stop();
  if (!cameraName.IsEmpty() && !doNotRestoreCamera) {
    if (smoothEnd) {
      paths.playKey(StoredCameraKey(), kScenarioFromCamera);
    } else {
      paths.applyKey(StoredCameraKey());
    }
  }
  // Has to be last: the steps above still read cameraName, smoothEnd and doNotRestoreCamera.
  Reset();
}

bool eScenarioMessage::IsAutoComplete() const {
  // Without a camera name the answer is false whatever the flags say, so such a message has to be
  // closed in another way.
  return !cameraName.IsEmpty() && (forceAutoComplete || disableCancel) && !CameraPathCalls().isPlaying();
}

eScenarioMessage& CurrentScenarioMessage() {
  static eScenarioMessage message;
  return message;
}

Helper::Camera::eKeyFrame& StoredCameraKey() {
  static Helper::Camera::eKeyFrame key;
  return key;
}

void ListCameraPaths(DDA::eBrowseItems& list, intptr_t, int) {
  list.Add("");
  for (const std::string& name : CameraPathCalls().listNames()) list.Add(name.c_str());
}

bool IsSessionFlagSet() { return g_sessionFlag != 0; }

void SetSessionFlag(uint8_t value) {
  // Stored before the event goes out, so a handler that asks IsSessionFlagSet sees the new value.
  // The event is sent even if the value did not change.
  g_sessionFlag = value;
  eEvent event;
  event.id = kEventSessionFlag;
  event.param = value;
  eEvent::Send(event);
}

}  // namespace Scene
