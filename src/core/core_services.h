// The core's calls into the subsystems above it: what the logical threads
// need every frame (the main window, input, the screen, the renderer, the
// GUI, the animation system, the scene view), what the error path needs of
// the devices, and the console window that shows log lines. One service group
// per owner subsystem (service.h); each owner binds its entries when it
// starts:
//
//   Core::RenderCalls().drawFrame.Bind(&Render::DrawFrame);
//
// Unbound, the loop runs headless (time, timers, events and quanta; no
// window, no drawing, no input), the error path pauses nothing and releases
// nothing, and console output goes to the log file alone. Entries are called
// from the main thread, the render worker (frames) and any thread that
// reports an error or writes a line.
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
  eCall pollInput{*this, "Device::Input::PollAll"};
  // At the start of every frame.
  eCall checkDevice{*this, "Device::eScreen::CheckDevice"};
  // Present the back buffer.
  eCall present{*this, "Device::eScreen::Present"};
  // Saves the back buffer under a resource name (the saver normalises it and
  // chooses the image format and folder).
  tService<void(const std::string&)> saveScreenshot{*this, "Device::eScreen::SaveScreenshot"};
  // Cleared while the "Exception" box is up, set again after.
  tService<void(bool)> setMainWindowActive{*this, "Device::eWindowMain::SetActive"};
  // Releases every device; the fatal end of the process calls it.
  eCall shutdown{*this, "Device::Shutdown"};
};

// Rendering: the frame and the GPU event queries of the render device.
struct eRenderCalls : eServiceGroup {
  eRenderCalls();

  // Once, before the first frame draws.
  eCall initContext{*this, "Render::eContext::Init"};
  // Target and depth surface, begin scene, clear, reset the shared sprite
  // mesh, then draw the layers (through the bloom post-process when it is
  // on).
  eCall drawFrame{*this, "Render::DrawFrame"};
  // End marker on the current event query, when queries exist.
  eCall issueGpuQuery{*this, "Render::eDevice::IssueQuery"};
  // The current query has not completed (unbound: false).
  tService<bool()> isGpuQueryBusy{*this, "Render::eDevice::IsQueryBusy"};
  // Current and previous query trade places.
  eCall swapGpuQueries{*this, "Render::eDevice::SwapQueries"};
  // End-of-frame upkeep of the cached text surfaces.
  eCall endFrame{*this, "Render::Text::EndFrame"};
};

// The GUI toolkit: its per-tick update, its draw list and the console window.
struct eGuiCalls : eServiceGroup {
  eGuiCalls();

  // 0 from the clock thread, 1 from the quant thread.
  tService<void(int fromQuant)> update{*this, "GUI::Update"};
  // The desktop's dialogs into the render context.
  eCall collectDrawList{*this, "GUI::CollectDrawList"};
  // Shows one log line (with its markup) on the console.
  tService<void(const std::string& line)> printToConsole{*this, "GUI::eConsole::Print"};
};

// Skeletons and animation.
struct eAnimationCalls : eServiceGroup {
  eAnimationCalls();

  eCall updateStates{*this, "Bone::UpdateAnimationStates"};
};

// Game control: the 3D scene view's following camera, when a view exists.
struct eSceneViewCalls : eServiceGroup {
  eSceneViewCalls();

  eCall updateFollowCamera{*this, "eSceneView::UpdateFollowCamera"};
};

// The groups live for the whole process (never destroyed, so the log and the
// error path can call them from late static destructors).
eDeviceCalls& DeviceCalls();
eRenderCalls& RenderCalls();
eGuiCalls& GuiCalls();
eAnimationCalls& AnimationCalls();
eSceneViewCalls& SceneViewCalls();

}  // namespace Core
