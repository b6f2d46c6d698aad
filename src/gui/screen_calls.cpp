/*
 * Turns the user's video options into a mode index for the device screen, draws single frames on
 * demand and writes screenshots. A mode change starts from the device's selected mode, lets the
 * options override it, caps the size on a low-memory device and only then looks up the index. A
 * timed screenshot tests the full path of a name and then passes on the bare name, so the test and
 * the save build their path by the same rule.
 */
#include "gui/screen_calls.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "core/console.h"
#include "core/error.h"
#include "core/render_thread.h"
#include "core/service.h"
#include "dda/enumeration.h"
#include "dda/option_enumerations.h"
#include "dda/parameter_accessor.h"
#include "dda/path.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "device/screen.h"
#include "gui/device_state.h"
#include "gui/input_root.h"
#include "io/resource_name.h"
#include "platform/char_table.h"
#include "platform/posix_files.h"
#include "startup/services.h"

namespace GUI {
namespace {

Core::eConsoleVariable s_shotJpg("s_shotJpg", 1);
Core::eConsoleVariable s_shotTga("s_shotTga", 1);

// The function object is made on the first call, so it can be set or asked for at any point of
// start-up; while it is empty, the screen's own writer is used.
std::function<bool(const std::string&)>& ScreenshotWriter() {
  static std::function<bool(const std::string&)> writer;
  return writer;
}

// The user root is read once, on the first call; a root that changes later does not move the
// folder.
const std::string& ScreenshotFolder() {
  static const std::string folder = eResourceName::GetUserRoot() + "screenshots/";
  return folder;
}

int32_t ReadColorDepth(DDA::eServer& options) {
  const char* path = "video/resolution/depth";
  DDA::eValue value;
  if (!DDA::Get(options, DDA::ePath(path), value, &typeid(User::eColorDepth))) {
    ERROR_REPORT(DDA::FormatNotFound("Property", options, path).c_str());
  }
  User::eColorDepth depth{};
  DDA::eEnumValue<User::eColorDepth> reader(&depth);
  reader = value;
  const int32_t bits = static_cast<int32_t>(depth);
  // A depth other than 16 or 32 becomes -1, and the mode search receives that value as it is.
  return bits == 16 || bits == 32 ? bits : -1;
}

}  // namespace

void SetResolution(uint32_t flags) {
  Device::eScreen::eDeviceType* type = Device::eScreen::GetCurrentDeviceType();
  if (!type || type->modes.empty()) return;
  const int32_t selected = type->currentMode >= 0 ? type->currentMode : type->desktopMode;
  // The early return guarantees at least one mode, so mode 0 can stand in for an index out of
  // range: with 5 modes, currentMode -1 and desktopMode 7, modes[0] is taken.
  const Device::eScreen::eMode current =
      selected >= 0 && static_cast<size_t>(selected) < type->modes.size() ? type->modes[selected] : type->modes[0];
  int32_t width = current.width;
  int32_t height = current.height;
  int32_t depth = current.bits;
  int32_t refresh = current.refresh;
  // Until the menu pages bind the user's options, there are none to read.
  auto& optionsService = Startup::Menus().currentOptions;
  DDA::eServer* options = (flags & 1) && optionsService.IsBound() ? optionsService() : nullptr;
  if (options) {
    width = 1024;
    height = 768;
    const std::string mode = DDA::eParameter<std::string>(options, "video/resolution/mode").Get();
    if (mode == "desktop") {
      // Each side is raised by itself, so 1280 x 720 becomes 1280 x 768; depth and refresh stay
      // those of the selected mode.
      width = std::max(current.width, 1024);
      height = std::max(current.height, 768);
    } else {
      // "1280x1024" splits at position 4 into 1280 and 1024; without an 'x' the whole text is read
      // as the width and the height is 0.
      const size_t x = mode.find('x');
      width = std::atoi(mode.substr(0, x).c_str());
      height = x == std::string::npos ? 0 : std::atoi(mode.substr(x + 1).c_str());
      depth = ReadColorDepth(*options);
      const std::string rate = DDA::eParameter<std::string>(options, "video/resolution/refresh").Get();
      refresh = rate.empty() ? 0 : std::atoi(rate.c_str());
    }
  }
  // A device short of video memory runs in no mode above 1024 x 768.
  if (type->lowMemory) {
    // The cap must come before the search, since the index found fixes the size; each side is cut
    // alone, so 1280 x 720 becomes 1024 x 720.
    width = std::min(width, 1024);
    height = std::min(height, 768);
  }
  const int32_t index = Device::eScreen::FindMode(width, height, depth, refresh);
  (void)Device::eScreen::SetMode(index, (flags & 4) != 0);
  if (flags & 2) RedrawNow();
}

void RedrawNow() {
  if (GetDesktop() && IsMainWindowActive()) Core::RenderFrame();
}

void NudgeMouse() {}

std::string MakeScreenshotPath(const std::string& name) {
  std::string path = ScreenshotFolder() + name;
  // The extension is looked for in the name alone, so a dot in the user folder's path cannot count
  // as one.
  if (eResourceName::GetPartOf(name, eResourceName::PartExtension).empty()) {
    path += s_shotJpg.GetInt() != 0 ? ".jpg" : s_shotTga.GetInt() != 0 ? ".tga" : ".bmp";
  }
  return path;
}

bool SaveScreenshot(const std::string& name) {
  const std::string path = MakeScreenshotPath(name);
  const size_t slash = path.rfind('/');
  // The folder is cut from the finished path, so a name with its own subfolder gets that made too.
  if (slash != std::string::npos) (void)Platform::MakeDirectories(path.substr(0, slash));
  const bool written = ScreenshotWriter() ? ScreenshotWriter()(path) : Device::eScreen::SaveScreenshot(path);
  if (!written) (void)Platform::DeleteFile(path);
  return written;
}

void TakeScreenshot() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  TakeScreenshotAt(local);
}

void TakeScreenshotAt(const std::tm& local) {
  for (int counter = 0; counter < 100; ++counter) {
    char name[64];
    // For 5 March 2024, 14:07, tm_year is 124 and tm_mon is 2, which gives "240305-1407-00" on the
    // first round.
    std::snprintf(name, sizeof name, "%02d%02d%02d-%02d%02d-%02d", (local.tm_year + 1900 - 2000) % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, counter);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(Platform::ToLowerChar(static_cast<unsigned char>(c)));
    // The extension takes part in the test: a ".jpg" with this number does not block the same
    // number as ".tga".
    if (Platform::FileExists(MakeScreenshotPath(lower))) continue;
    (void)SaveScreenshot(lower);
    // One attempt ends the search even when the write failed; no further number is tried.
    return;
  }
}

void SetScreenshotWriterForTests(std::function<bool(const std::string& path)> writer) {
  ScreenshotWriter() = std::move(writer);
}

}  // namespace GUI
