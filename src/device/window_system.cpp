#include "device/window_system.h"

#include <mutex>
#include <string>

#include "core/log_message.h"
#include "device/window_main.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl_back_end.h"
#include "platform/message_box.h"
#include "platform/window/sdl2_window_system.h"
#include "platform/window/virtual_window_system.h"

namespace Device {
namespace {

struct eChoice {
  std::mutex lock;
  std::unique_ptr<Platform::Window::eWindowSystem> system;
  bool headless = false;
  // Why the windows are virtual; logged by LogWindowSystemChoice, since a
  // second copy of the program, which only asks for the first one's window,
  // must not write to the log.
  std::string note;
  bool warning = false;
};

eChoice& Choice() {
  static eChoice choice;
  return choice;
}

// With real windows the Direct3D layer draws with OpenGL into them; where no
// OpenGL context can be made it keeps the recording back end, which draws
// nothing, and says so.
tRef<D3D9::eDirect3D9> MakeDirect3D() {
  auto* sdl = dynamic_cast<Platform::Window::eSdl2WindowSystem*>(&WindowSystem());
  if (sdl) {
    D3D9::Gl::eGlHost host;
    host.window = [sdl](D3D9::eWindowHandle window) {
      return sdl->GetNativeWindow(static_cast<Platform::Window::eHandle>(window));
    };
    host.gammaRamp = [sdl](std::array<uint16_t, 768>& ramp) {
      const std::unique_ptr<Platform::Window::eDC> dc = sdl->GetDC(GetMainWindowHandle());
      return dc && sdl->GetDeviceGammaRamp(*dc, ramp);
    };
    host.sdl = [sdl](const std::function<void()>& work) { sdl->WithSdl(work); };
    host.log = [](const std::string& line) { Core::eLogMessage(Core::eLogMessage::Warning) << line << "\n"; };
    std::string error;
    if (tRef<D3D9::eDirect3D9> direct3d = D3D9::Gl::MakeGlDirect3D(host, error)) return direct3d;
    // A warning, so that a user on a terminal learns why the window stays
    // black while the program otherwise runs as usual.
    Core::eLogMessage(Core::eLogMessage::Warning)
        << "No OpenGL 3.3 (" << error << "): the program runs without drawing; its window stays black\n";
  }
  return D3D9::MakeQuietRecordingDirect3D();
}

}  // namespace

Platform::Window::eWindowSystem& WindowSystem() {
  eChoice& choice = Choice();
  std::lock_guard guard(choice.lock);
  if (choice.system) return *choice.system;
  if (!Platform::IsHeadless()) {
    std::string error;
    choice.system = Platform::Window::eSdl2WindowSystem::Create(error);
    if (choice.system) D3D9::SetBackEnd(&MakeDirect3D);
    if (!choice.system) {
      choice.note = "Cannot open windows (" + error + "); running headless";
      choice.warning = true;
    }
  }
  if (!choice.system) {
    if (choice.note.empty()) choice.note = "No display: the windows are virtual";
    choice.system = std::make_unique<Platform::Window::eVirtualWindowSystem>();
    choice.headless = true;
  }
  return *choice.system;
}

void LogWindowSystemChoice() {
  (void)WindowSystem();
  eChoice& choice = Choice();
  std::string note;
  bool warning = false;
  {
    std::lock_guard guard(choice.lock);
    note.swap(choice.note);
    warning = choice.warning;
  }
  if (note.empty()) return;
  Core::eLogMessage(warning ? Core::eLogMessage::Warning : Core::eLogMessage::Debug) << note << "\n";
}

bool IsHeadlessRun() {
  (void)WindowSystem();
  eChoice& choice = Choice();
  std::lock_guard guard(choice.lock);
  return choice.headless;
}

void SetWindowSystem(std::unique_ptr<Platform::Window::eWindowSystem> system) {
  eChoice& choice = Choice();
  std::lock_guard guard(choice.lock);
  choice.system = std::move(system);
  choice.headless = false;
  choice.note.clear();
  choice.warning = false;
}

}  // namespace Device
