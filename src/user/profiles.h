// User profiles: one folder per player under the user folder's
// "profiles/" ("@/profiles/<name>/"), with his option set (options.set), key
// bindings (keys.set), settings (settings.set), game progress
// (game_progress.set) and saved games ("save/"), and "@/profiles/lastuser",
// the name of the profile that was current last. The built-in profiles of
// the game data ("/interface/profiles/"), "default" (the base of every
// profile) and "safe" (what "-reset_options" restores), join them at start.
//
// Exactly one profile is current after Init. Making a profile current loads
// every group from "default" and then from the profile's own files over
// those values, so a value a file leaves out keeps the default's, and then
// validates every group: whatever the files hold, what the renderer, the
// sound and game control read is in range. The four groups are program-wide
// objects, one of each, made on the first load.
//
// Nothing is written outside "@/profiles/": profile names, and the names of
// saved games, are checked before any path is built from them
// (profile_names.h); a profile file is written beside its target and takes
// its place only when complete, so a failed write leaves the old file.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace User {

class eGameProgress;
class eKeys;
class eOptions;
class eOptionsServer;
class eSettings;
struct eMissionResult;

// A profile is its name (the display name, with its case).
class eProfile {
 public:
  explicit eProfile(std::string name) : name_(std::move(name)) {}

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // "@/profiles/<folder>/<file>" normalised (lower case, '\' made '/'); the
  // folder is the profile's own name when `folder` is empty.
  std::string GetFileName(const std::string& file, const std::string& folder = std::string()) const;
  // The disk folder of a saved game: the profile's folder, "save/", the
  // name and "/". A name that is no valid folder name is the recoverable
  // error "Invalid profile name \"<name>\"".
  std::string GetSaveFolder(const std::string& name) const;

 private:
  std::string name_;
};

// The groups' mask bits.
inline constexpr uint32_t kGroupKeys = 1;
inline constexpr uint32_t kGroupSettings = 2;
inline constexpr uint32_t kGroupOptions = 4;
inline constexpr uint32_t kGroupGameProgress = 8;
inline constexpr uint32_t kAllGroups = 15;

// Start-up: the user's profiles and the built-in ones are listed, the last
// user's profile is made current (created from "default" first when it does
// not exist), after "-reset_options" has reset its options.
void Init();
// Deletes every profile and the groups; no profile is current afterwards.
void Shutdown();
// Makes the named profile current, creating it when there is none of that
// name; an empty name means the current user name.
void Select(const std::string& name);
// A new profile from "default": its folders, its files with the default's
// values and its name. A name that has a profile already gives that one,
// whose files stay.
eProfile* Create(const std::string& name);
// Makes the profile current: every group from "default", then from the
// profile, then validated; "@/profiles/lastuser" names it.
void Current(eProfile* profile);
// The current profile, or null.
eProfile* GetCurrentProfile();
// The first profile of that name without regard to case, or null.
eProfile* Find(const std::string& name);
// The profiles in byte order of their names.
std::vector<eProfile*> GetProfiles();
// The name "@/profiles/lastuser" gave until a profile is made current, then
// the current profile's name.
const std::string& GetCurrentName();

// Reads the groups of the mask from the profile's files (recreated first
// when asked); a group without a file keeps its values.
void LoadGroups(const eProfile& profile, uint32_t mask, bool recreate);
// Writes the groups of the mask into the files of the folder (the
// profile's own when empty).
void SaveGroups(const eProfile& profile, uint32_t mask, const std::string& folder = std::string());
void ValidateGroups();
// The safe profile's four groups over the current user's files.
void ResetOptions();

// The groups; null before the first load.
eOptions* GetOptions();
eKeys* GetKeys();
eSettings* GetSettings();
eGameProgress* GetGameProgress();

// The key code of a binding of the current keys; a binding they lack is
// the fatal 'Property "<binding>/value" not found in class "keys"'.
uint32_t GetKey(const std::string& binding);

// The result stored for the mission (its name without regard to case), or
// an empty one.
const eMissionResult& GetMissionResult(const std::string& mission);
// Stores the result with the time now; a completed mission is passed, and
// one passed before stays passed. The caller saves the progress.
void SetMissionResult(const std::string& mission, const eMissionResult& result);
// The training level never goes down.
void RaiseTrainingLevel(int32_t level);

}  // namespace User
