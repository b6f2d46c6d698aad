// What the profile tests share: the built-in profiles "default" and "safe"
// of tests/data/profiles/ in the game tree, an empty profiles folder in the
// test binary's own documents folder, the option groups' devices replaced
// by a screen of chosen modes and a renderer that records what it is asked
// to apply, and everything put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include "core/error.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "device/screen.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/caps.h"
#include "render/video_settings.h"
#include "testsupport/temp_folder.h"
#include "user/option_devices.h"
#include "user/pending_flags.h"
#include "user/profiles.h"

namespace UserTests {

// A screen whose modes the test chooses, and a renderer that records.
class eDevicesDouble : public User::eOptionDevices {
 public:
  eDevicesDouble() {
    type.name = "HAL";
    type.caps.maxAnisotropy = 16;
  }

  const Device::eScreen::eDeviceType* DeviceType() const override { return withScreen ? &type : nullptr; }
  std::string AdapterDescription() const override { return "Test adapter"; }
  int32_t FindMode(int32_t width, int32_t height, int32_t bits, int32_t refresh) const override {
    asked.push_back({width, height, bits, refresh});
    for (size_t i = 0; i < type.modes.size(); ++i) {
      const Device::eScreen::eMode& mode = type.modes[i];
      if (mode.width == width && mode.height == height && mode.bits == bits &&
          (refresh == 0 || mode.refresh == refresh)) {
        return static_cast<int32_t>(i);
      }
    }
    return type.currentMode;
  }
  bool CheckMultiSample(int32_t modeIndex, bool, int32_t, uint32_t* levels) const override {
    if (modeIndex < 0 || qualityLevels == 0) return false;
    if (levels) *levels = qualityLevels;
    return true;
  }
  void Apply(User::eVideoApply operation) const override { applied.push_back(operation); }

  // Modes of 32 bits; the desktop and current modes by index.
  void SetModes(const std::vector<std::vector<int32_t>>& modes, int32_t desktop, int32_t current) {
    type.modes.clear();
    for (const std::vector<int32_t>& mode : modes) {
      Device::eScreen::eMode entry;
      entry.width = mode[0];
      entry.height = mode[1];
      entry.bits = mode[2];
      entry.refresh = mode[3];
      type.modes.push_back(entry);
    }
    type.desktopMode = desktop;
    type.currentMode = current;
  }

  Device::eScreen::eDeviceType type;
  bool withScreen = true;
  uint32_t qualityLevels = 0;
  mutable std::vector<std::vector<int32_t>> asked;
  mutable std::vector<User::eVideoApply> applied;
};

// A set request of an enumerated option: the position among the choices
// offered, as the options pages set it.
template <class E>
void SetPosition(DDA::eServer& server, const char* path, int position) {
  DDA::eValue value;
  value.Set<int>(position);
  ASSERT_TRUE(DDA::Set(server, DDA::ePath(path), value, &typeid(E))) << path;
}

// Every path below a folder, relative to it.
inline std::set<std::string> TreeOf(const std::string& folder) {
  std::set<std::string> paths;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    paths.insert(std::filesystem::relative(it->path(), folder).string());
  }
  return paths;
}

class eProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    TestSupport::RemoveTree(ProfilesFolder());
    IO::Repository::Mount(std::string(KESTRAND_TEST_DATA) + "/profiles/", "resource/interface/profiles/");
    User::SetOptionDevices(&devices_);
    // 800x600, 1024x768 and 1280x1024 at 60 and 75 Hz; the desktop at
    // 1280x1024, the current mode 1024x768 at 60 Hz.
    devices_.SetModes({{800, 600, 32, 60},
                       {800, 600, 32, 75},
                       {1024, 768, 32, 60},
                       {1024, 768, 32, 75},
                       {1280, 1024, 32, 60},
                       {1280, 1024, 32, 75}},
                      4, 2);
    savedCaps_ = Render::Caps();
    savedSettings_ = Render::VideoSettings();
    Render::Caps().psVersion = 20;
    User::PendingFlags() = {};
  }

  void TearDown() override {
    User::Shutdown();
    User::SetOptionDevices(nullptr);
    User::PendingFlags() = {};
    Render::Caps() = savedCaps_;
    Render::VideoSettings() = savedSettings_;
    eRegistry::GetRoot().Clear();
    (void)Core::EraseText("createuser/default_user_name");
    IO::Repository::Clear();
    TestSupport::RemoveTree(ProfilesFolder());
    Error::Clear();
  }

  static std::string DocumentsFolder() { return std::getenv("KESTRAND_DOCUMENTS_DIR"); }
  static std::string ProfilesFolder() { return eResourceName::GetUserRoot() + "profiles/"; }
  // A file in a profile folder on disk.
  static std::string ProfileFile(const std::string& folder, const std::string& file) {
    return ProfilesFolder() + folder + "/" + file;
  }
  static void WriteProfileFile(const std::string& folder, const std::string& file, const std::string& text) {
    std::filesystem::create_directories(ProfilesFolder() + folder);
    TestSupport::WriteFile(ProfileFile(folder, file), text);
  }
  // A user's profile folder as the program makes it: keys and settings.
  static void WriteUserProfile(const std::string& folder, const std::string& shownName) {
    WriteProfileFile(folder, "keys.set", "{keys\n}\n");
    WriteProfileFile(folder, "settings.set",
                     shownName.empty() ? "{settings\n}\n" : "{settings\n\t{name \"" + shownName + "\"}\n}\n");
  }
  static void WriteLastUser(const std::string& name) {
    std::filesystem::create_directories(ProfilesFolder());
    TestSupport::WriteFile(ProfilesFolder() + "lastuser", "\"" + name + "\"\n");
  }

  eDevicesDouble devices_;

 private:
  Render::eCaps savedCaps_;
  Render::eVideoSettings savedSettings_;
};

}  // namespace UserTests
