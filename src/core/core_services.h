// The core's calls into the subsystems above it: what the logical threads
// need every frame (the main window, input, the screen, the renderer, the
// GUI, the animation system, the scene view), what the error path needs of
// the devices, the console window that shows log lines, and the resource
// layer's disk paths and localised texts for the write checks and the
// version line. One service group per owner subsystem (service.h); each
// owner binds its entries when it starts:
//
//   const Core::tBinding g_drawFrame(Core::RenderCalls().drawFrame, &Render::DrawFrame);
//
// Unbound, the loop runs headless (time, timers, events and quanta; no
// window, no drawing, no input), the error path pauses nothing and releases
// nothing, console output goes to the log file alone, resource names are
// their own disk paths and text keys stand for their texts. Entries are
// called from the main thread, the render worker (frames) and any thread
// that reports an error or writes a line.
#pragma once

#include <string>

#include "core/service.h"

namespace Core {

// Devices: the main window, input and the screen.
struct eDeviceCalls : eServiceGroup {
  eDeviceCalls();

  // The main window is the active one (unbound: true, so the loop runs).
  tService<bool()> isMainWindowActive;
  // Poll and deliver mouse and keyboard.
  eCall pollInput{*this, "Device::Input::PollAll", "no input"};
  // At the start of every frame.
  eCall checkDevice{*this, "Device::eScreen::CheckDevice", "no device restore"};
  // Present the back buffer.
  eCall present{*this, "Device::eScreen::Present", "nothing is presented"};
  // Saves the back buffer under a resource name (the saver normalises it and
  // chooses the image format and folder).
  tService<void(const std::string&)> saveScreenshot{*this, "Device::eScreen::SaveScreenshot", "no screenshots"};
  // Cleared while the "Exception" box is up, set again after.
  tService<void(bool)> setMainWindowActive{*this, "Device::eWindowMain::SetActive", "a fatal error pauses nothing"};
  // Releases every device; the fatal end of the process calls it.
  eCall shutdown{*this, "Device::Shutdown", "a fatal error releases no device"};
};

// Rendering: the frame and the GPU event queries of the render device.
struct eRenderCalls : eServiceGroup {
  eRenderCalls();

  // Once, before the first frame draws.
  eCall initContext{*this, "Render::eContext::Init"};
  // Target and depth surface, begin scene, clear, reset the shared sprite
  // mesh, then draw the layers (through the bloom post-process when it is
  // on).
  eCall drawFrame{*this, "Render::DrawFrame", "frames draw nothing"};
  // End marker on the current event query, when queries exist.
  eCall issueGpuQuery{*this, "Render::eDevice::IssueQuery"};
  // The current query has not completed (unbound: false).
  tService<bool()> isGpuQueryBusy{*this, "Render::eDevice::IsQueryBusy", "frames wait for no GPU"};
  // Current and previous query trade places.
  eCall swapGpuQueries{*this, "Render::eDevice::SwapQueries"};
  // End-of-frame upkeep of the cached text surfaces.
  eCall endFrame{*this, "Render::CollectTextLabels"};
};

// The GUI toolkit: its per-tick update, its draw list and the console window.
struct eGuiCalls : eServiceGroup {
  eGuiCalls();

  // 0 from the clock thread, 1 from the quant thread.
  tService<void(int fromQuant)> update{*this, "GUI::Update", "no GUI updates"};
  // The desktop's dialogs into the render context.
  eCall collectDrawList{*this, "GUI::CollectDrawList", "no dialogs are drawn"};
  // Shows one log line (with its markup) of a channel (eLogMessage::eChannel)
  // on the console.
  tService<void(int channel, const std::string& line)> printToConsole{*this, "GUI::eConsole::Print",
                                                                      "log lines go to the log file only"};
};

// Skeletons and animation.
struct eAnimationCalls : eServiceGroup {
  eAnimationCalls();

  // The mesh animation data queued during the quant, applied before drawing.
  eCall updateStates{*this, "Bone::FlushMeshUpdates", "no mesh animation"};
};

// Game control: the 3D scene view's following camera, when a view exists.
struct eSceneViewCalls : eServiceGroup {
  eSceneViewCalls();

  eCall updateFollowCamera{*this, "eSceneView::UpdateFollowCamera", "no following camera"};
};

// Resources and localised texts, which live above the core: the write
// checks (diagnostics.h) turn resource names into disk paths, the version
// line (version.h) looks up the product's names. The start-up binds them
// once the resource layer is up.
struct eIoCalls : eServiceGroup {
  eIoCalls();

  // The disk path of a resource name (unbound: the name itself).
  tService<std::string(const std::string& name)> getDiskPath;
  // The localised text of a key, or the key itself when there is none
  // (unbound: the key).
  tService<std::string(const std::string& key)> getText;
};

// The groups live for the whole process (never destroyed, so the log and the
// error path can call them from late static destructors).
eDeviceCalls& DeviceCalls();
eRenderCalls& RenderCalls();
eGuiCalls& GuiCalls();
eAnimationCalls& AnimationCalls();
eSceneViewCalls& SceneViewCalls();
eIoCalls& IoCalls();

}  // namespace Core
