// What the profile files' libFuzzer targets share: a run folder of their own
// that is the game folder (with built-in "default" and "safe" profiles) and
// holds the documents folder; one input written as one file of the last
// user's profile (or as "lastuser"), the profiles started on it, every group
// checked in range after validation, written back and read again. A crash,
// a hang, a sanitizer report, an unbalanced work-context stack, a value out
// of range after validation, a current name no folder could bear, or a file
// anywhere but in the game tree's built-ins and "profiles/" of the user
// folder is a finding. A fatal error (Error::eError) is the clean way for a
// damaged file to end.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "testsupport/core/fuzz_run.h"
#include "user/options.h"
#include "user/profile_names.h"
#include "user/profiles.h"

namespace UserFuzz {

inline std::string& RunFolder() {
  static std::string folder;
  return folder;
}

inline std::string ProfilesFolder() { return RunFolder() + "documents/my games/kestrand/profiles/"; }

[[noreturn]] inline void Finding(const std::string& what) {
  std::fprintf(stderr, "finding: %s\n", what.c_str());
  std::abort();
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

inline void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The run folder, its built-in profiles, and the documents folder inside
// it (before anything asks for the user folder, which is looked up once).
inline void Prepare(const char* name) {
  RunFolder() = CoreTests::PrepareFuzzRun(name);
  setenv("KESTRAND_DOCUMENTS_DIR", (RunFolder() + "documents").c_str(), 1);
  for (const char* profile : {"default", "safe"}) {
    const std::string folder = RunFolder() + "resource/interface/profiles/" + profile + "/";
    WriteText(folder + "options.set", "{options\n\t{video\n\t\t{gamma 1.2}\n\t}\n}\n");
    WriteText(folder + "keys.set", "{keys\n\t{\"actions/cancel\"\n\t\t{value KEY_ESCAPE}\n\t}\n}\n");
    WriteText(folder + "settings.set", "{settings\n}\n");
    WriteText(folder + "game_progress.set", "{game_progress\n\t{training_level 0}\n}\n");
  }
}

// Every option in its range or list once the groups are validated.
inline void CheckValidated() {
  const User::eOptions* options = User::GetOptions();
  if (!options) Finding("no option set after the start");
  const User::eVideo& video = options->video;
  if (!(video.gamma >= 1.0f && video.gamma <= 2.0f)) Finding("gamma out of range");
  if (!(video.brightness >= 1.0f && video.brightness <= 3.0f)) Finding("brightness out of range");
  if (!(video.contrast >= 0.6f && video.contrast <= 1.4f)) Finding("contrast out of range");
  if (!(video.bloom >= 0.0f && video.bloom <= 0.5f)) Finding("bloom out of range");
  if (!(video.clipDistance >= 0.5f && video.clipDistance <= 1.0f)) Finding("clip distance out of range");
  if (video.filtering < 0 || video.filtering > 5) Finding("filtering out of range");
  if (video.fxQuality != User::FxQualityHigh && video.fxQuality != User::FxQualityMedium &&
      video.fxQuality != User::FxQualityLow) {
    Finding("effects quality out of its list");
  }
  if (video.shadow < User::ShadowNone || video.shadow > User::ShadowCrossFilterShadowmap) Finding("shadow");
  if (video.depth != User::ColorDepth16 && video.depth != User::ColorDepth32) Finding("depth");
  const User::eSound& sound = options->sound;
  for (const float volume :
       {sound.effects, sound.emotions, sound.environment, sound.interfaceMusic, sound.gameMusic, sound.narrator}) {
    if (!(volume >= 0.0f && volume <= 100.0f)) Finding("volume out of range");
  }
  if (sound.rate != User::SoundRate11kHz && sound.rate != User::SoundRate22kHz && sound.rate != User::SoundRate44kHz) {
    Finding("sound rate out of its list");
  }
  if (!(options->game.cameraScrollSpeed >= 0.03f && options->game.cameraScrollSpeed <= 0.3f)) Finding("scroll speed");
  if (options->multiplayer.userName.size() > 16 || options->multiplayer.hostName.size() > 16) Finding("network name");
  if (!User::IsValidProfileName(User::GetCurrentName())) Finding("the current name is no folder name");
}

// Nothing but the built-ins and the user folder's profiles.
inline void CheckWrittenPlaces() {
  namespace fs = std::filesystem;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(RunFolder(), error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string path = it->path().string();
    const std::string relative = path.substr(RunFolder().size());
    const bool allowed = relative.rfind("resource", 0) == 0 || relative == "documents" ||
                         relative == "documents/my games" || relative == "documents/my games/kestrand" ||
                         relative.rfind("documents/my games/kestrand/profiles", 0) == 0;
    if (!allowed) Finding("a file outside the profiles: " + relative);
  }
}

// The profiles started on the run folder, with the input as `file` of the
// last user's profile (empty: "lastuser" itself), checked, the target's own
// work done, written back and read again.
inline void RunOne(const std::string& file, const uint8_t* data, size_t size, void (*work)() = nullptr) {
  std::error_code error;
  std::filesystem::remove_all(RunFolder() + "documents", error);
  const std::string player = ProfilesFolder() + "player/";
  WriteText(player + "keys.set", "{keys\n}\n");
  WriteText(player + "settings.set", "{settings\n\t{name Player}\n}\n");
  if (file.empty()) {
    WriteBytes(ProfilesFolder() + "lastuser", data, size);
  } else {
    WriteText(ProfilesFolder() + "lastuser", "\"Player\"\n");
    WriteBytes(player + file, data, size);
  }
  IO::Repository::Clear();
  IO::Repository::Mount(RunFolder() + "resource/", "resource/");
  try {
    User::Init();
    CheckValidated();
    if (work) work();
    if (const User::eProfile* current = User::GetCurrentProfile()) {
      User::SaveGroups(*current, User::kAllGroups);
      User::Select(current->GetName());
      CheckValidated();
    }
  } catch (const Error::eError&) {
    // A damaged file's fatal error.
  }
  Error::Clear();
  User::Shutdown();
  IO::Repository::Clear();
  CheckWrittenPlaces();
  if (!eDebugStack::Current()->Entries().empty() || !IO::System::CurrentPath().empty()) std::abort();
}

}  // namespace UserFuzz
