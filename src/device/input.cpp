/*
 * Owns the one input object and chooses what stands behind it: the factory when one is set,
 * otherwise the SDL2 back end with the virtual one as fallback.
 */
#include "device/input.h"

#include <string>

#include "core/error.h"
#include "core/log_message.h"
#include "device/window_system.h"
#include "platform/input/sdl2_input.h"
#include "platform/input/virtual_input.h"

namespace Device {
namespace {

std::unique_ptr<Platform::Input::eInput> g_input;
eInputFactory g_factory;

// Only the address matters, never the value.
const char g_instanceTag = 0;

Platform::Input::eResult CreateInput(eInstance, uint32_t version, std::unique_ptr<Platform::Input::eInput>& input) {
  if (version != Platform::Input::kVersion) return Platform::Input::kErrOldVersion;
  Platform::Window::eWindowSystem& windows = WindowSystem();
  std::string error;
  input = Platform::Input::eSdl2Input::Create(windows, error);
  // A missing SDL2 back end is not a failure: the reason goes to the debug log and the virtual
  // input takes over.
  if (!input) {
    Core::eLogMessage(Core::eLogMessage::Debug) << "The input devices are virtual: " << error << "\n";
    input = std::make_unique<Platform::Input::eVirtualInput>(windows);
  }
  return Platform::Input::kOk;
}

}  // namespace

void InitInput() {
  // Created in a local first, so a failure raised below leaves g_input as it was.
  std::unique_ptr<Platform::Input::eInput> input;
  const Platform::Input::eResult result = g_factory ? g_factory(GetInstance(), Platform::Input::kVersion, input)
                                                    : CreateInput(GetInstance(), Platform::Input::kVersion, input);
  if (Platform::Input::Failed(result) || !input) {
    // A factory may report success yet give no object; that case is raised as kErrNotInitialized.
    ERROR_RAISE_HRESULT(Platform::Input::Failed(result) ? result : Platform::Input::kErrNotInitialized);
  }
  g_input = std::move(input);
}

void ReleaseInput() { g_input.reset(); }

// The pointer is borrowed and dangles after ReleaseInput.
Platform::Input::eInput* GetDirectInput() { return g_input.get(); }

// The program has no module handle of its own; the address of a constant of
// the program stands for it.
eInstance GetInstance() { return reinterpret_cast<eInstance>(&g_instanceTag); }

void SetInputFactory(eInputFactory factory) { g_factory = std::move(factory); }

}  // namespace Device
