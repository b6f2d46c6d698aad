/*
 * Keeps the list of profiles, the current one and a single set of four loaded groups, and moves
 * these groups between memory and the profile folders. Loading a profile, even just to read its
 * display name or to create another, overwrites the same groups. Init builds the list and ends by
 * selecting the last user. Selecting lays the profile's files over the default profile's, so what
 * the profile leaves out keeps the default's value. The key and mission functions work on whatever
 * groups are loaded at the time.
 */
#include "user/profiles.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "device/key_code.h"
#include "io/file_stream.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/char_table.h"
#include "platform/posix_files.h"
#include "user/game_progress.h"
#include "user/keys.h"
#include "user/options.h"
#include "user/profile_names.h"
#include "user/settings.h"

namespace User {
namespace {

constexpr const char* kLastUser = "@/profiles/lastuser";
constexpr std::string_view kProfilesKey = "profiles/";

// The groups, in the order of every walk over them: the group's name (its
// file's name and signature) and its mask bit.
struct eGroupEntry {
  const char* name;
  uint32_t mask;
};
// The position of an entry is the index that Group, ResetGroup and CreateGroup switch on. A new or
// moved entry needs these three changed as well, because their default case takes any index above
// 2 as the game progress.
constexpr std::array<eGroupEntry, 4> kGroups{{
    {"options", kGroupOptions},
    {"keys", kGroupKeys},
    {"settings", kGroupSettings},
    {"game_progress", kGroupGameProgress},
}};

struct eProfileState {
  std::vector<std::unique_ptr<eProfile>> profiles;
  // Points into the list above and owns nothing. Sorting leaves it valid, since only the owning
  // pointers move, not the profiles.
  eProfile* current = nullptr;
  // Kept apart from the pointer because Init knows the name before a profile is selected, and
  // ResetOptions needs it by then.
  std::string currentName;
  std::unique_ptr<eOptions> options;
  std::unique_ptr<eKeys> keys;
  std::unique_ptr<eSettings> settings;
  std::unique_ptr<eGameProgress> progress;
};

eProfileState& State() {
  // Never destroyed: a group's tags and the repository outlive no exit.
  static eProfileState* state = new eProfileState();
  return *state;
}

// Null until the group is first created and again after a reset, so callers test the result.
eOptionsServer* Group(size_t index) {
  eProfileState& state = State();
  switch (index) {
    case 0:
      return state.options.get();
    case 1:
      return state.keys.get();
    case 2:
      return state.settings.get();
    default:
      return state.progress.get();
  }
}

void ResetGroup(size_t index) {
  eProfileState& state = State();
  switch (index) {
    case 0:
      state.options.reset();
      break;
    case 1:
      state.keys.reset();
      break;
    case 2:
      state.settings.reset();
      break;
    default:
      state.progress.reset();
      break;
  }
}

// Replaces a group that is already there, which ends the life of pointers the getters handed out
// for it.
eOptionsServer* CreateGroup(size_t index) {
  eProfileState& state = State();
  switch (index) {
    case 0:
      state.options = std::make_unique<eOptions>();
      break;
    case 1:
      state.keys = std::make_unique<eKeys>();
      break;
    case 2:
      state.settings = std::make_unique<eSettings>();
      break;
    default:
      state.progress = std::make_unique<eGameProgress>();
      break;
  }
  return Group(index);
}

std::string GroupFile(size_t index) { return std::string(kGroups[index].name) + ".set"; }

// Writes a profile file beside its target and puts it in the target's place
// once complete; the repository then finds the new file. A failed write
// leaves the old file and says so.
bool WriteProfileFile(const std::string& name, const std::function<void(eSDLWriter&)>& body) {
  const eResourceName resource(name);
  std::string path;
  bool saved = false;
  try {
    const Error::eQuietScope quiet;
    path = resource.ToFileName();
    (void)Platform::MakeDirectories(eResourceName::GetPartOf(path, eResourceName::PartFolder));
    IO::eFileStream file(path, IO::eStream::ModeWrite | IO::eStream::ModeCreate | IO::eStream::NoBackup);
    // Also covers a folder that could not be made, since that result is ignored above.
    if (file.IsOpen()) {
      {
        // The inner scope ends the writer before the stream it writes to is closed.
        eSDLWriter writer(file);
        body(writer);
        writer.Close();
      }
      // Reached only when the body did not throw, so the save counts as good only if both the
      // writing and the closing succeeded.
      saved = file.Close();
    }
  } catch (const Error::eCustom&) {
    saved = false;
  }
  // Runs after success and failure alike, so no error recorded during the write is left for later
  // code to find.
  Error::Clear();
  if (!saved) {
    ERROR_WARNING_FMT(eFormat("can't save profile file (%1%)") << name);
    return false;
  }
  IO::Repository::RegisterFile(path, resource.GetRepositoryKey(), 0);
  return true;
}

bool WriteLastUser(const std::string& name) {
  // One string and a line end, the form ReadLastUser takes back with a single GetString.
  return WriteProfileFile(kLastUser, [&](eSDLWriter& writer) {
    writer.Stream().WriteString(name.c_str());
    writer << eSDLWriter::NewLine;
  });
}

// The localised default user name, or "Player" when the texts have none
// that could name a folder.
std::string DefaultUserName() {
  const char* text = Core::FindText("createuser/default_user_name");
  if (text && IsValidProfileName(text)) return text;
  return "Player";
}

// The name "@/profiles/lastuser" holds; the default user name, with a
// warning, when it holds none that could name a folder.
std::string ReadLastUser() {
  std::string name;
  try {
    const Error::eQuietScope quiet;
    eSDLReader reader{eResourceName(kLastUser)};
    name = reader.GetString();
    reader.Close();
  } catch (const Error::eCustom& error) {
    Error::Clear();
    ERROR_WARNING_FMT(eFormat("%1% (%2%): the default user name is used") << error.message << error.location);
    // The file is not repaired here: Init goes on to Select, and Current writes it again with the
    // name finally used.
    return DefaultUserName();
  }
  if (!IsValidProfileName(name)) {
    ERROR_WARNING_FMT(eFormat("Invalid profile name \"%1%\"") << name);
    return DefaultUserName();
  }
  return name;
}

// "resource/interface/profiles/.../<folder>/<file>" as "profiles/<folder>/<file>":
// a built-in profile is the folder that directly holds its files.
std::string BuiltInKey(const std::string& key) {
  // For "resource/interface/profiles/a/safe/keys.set" the file is "keys.set" and the folder
  // "safe", giving "profiles/safe/keys.set". The levels between are dropped, so the names of
  // built-in folders must differ from one another.
  const size_t slash = key.rfind('/');
  const std::string file = key.substr(slash + 1);
  const std::string folder = eResourceName::GetPartOf(key.substr(0, slash), eResourceName::PartFileName);
  return std::string(kProfilesKey) + folder + "/" + file;
}

// The profile folder of a "profiles/<folder>/keys.set" key; empty for a key
// nested deeper or of another file.
std::string ProfileFolderOf(std::string_view key) {
  constexpr std::string_view kKeysFile = "/keys.set";
  if (!key.starts_with(kProfilesKey) || !key.ends_with(kKeysFile)) return std::string();
  const std::string_view folder = key.substr(kProfilesKey.size(), key.size() - kProfilesKey.size() - kKeysFile.size());
  // "profiles/anna/save/one/keys.set" leaves "anna/save/one", so a copy inside a saved game does
  // not make a profile.
  if (folder.find('/') != std::string_view::npos) return std::string();
  return std::string(folder);
}

void SortProfiles() {
  std::stable_sort(State().profiles.begin(), State().profiles.end(),
                   [](const std::unique_ptr<eProfile>& a, const std::unique_ptr<eProfile>& b) {
                     // Compares bytes, so upper case comes first: "Zoe" is listed before "anna".
                     return a->GetName() < b->GetName();
                   });
}

eProfile& RequireDefault() {
  eProfile* found = Find("default");
  // Creating and selecting both start from the default profile. The next line dereferences the
  // pointer, so this relies on the report not returning.
  if (!found) ERROR_REPORT("Default profile not found");
  return *found;
}

int32_t NowSeconds() {
  const std::time_t now = std::time(nullptr);
  // Holds the time at 2147483647 where a plain cast of a wider time_t would not fit.
  return now > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(now);
}

}  // namespace

// --- eProfile --------------------------------------------------------------------------------------

std::string eProfile::GetFileName(const std::string& file, const std::string& folder) const {
  // Without a folder the profile's own name is used. SaveGroups passes another one to write the
  // loaded values elsewhere: "keys.set" with folder "anna" gives "@/profiles/anna/keys.set".
  return eResourceName("@/profiles/" + (folder.empty() ? name_ : folder) + "/" + file).str();
}

std::string eProfile::GetSaveFolder(const std::string& name) const {
  // Checked first, because the name becomes one folder of the path: save "one" of profile "anna"
  // lies in "@/profiles/anna/save/one/".
  CheckProfileName(name);
  return eResourceName(GetFileName("save/" + name + "/")).ToFileName();
}

// --- The list ----------------------------------------------------------------------------------------

void Init() {
  eProfileState& state = State();
  // The list starts empty so that a repeated Init does not add profiles twice. The current pointer
  // goes with it, as it points into the list.
  state.profiles.clear();
  state.current = nullptr;

  const std::string userRoot = eResourceName::GetUserRoot();
  if (!userRoot.empty()) IO::Repository::Mount(userRoot + "profiles/", std::string(kProfilesKey));

  // The built-in profiles join the user's.
  for (IO::Repository::eIterator it(eResourceName("/interface/profiles/"), ""); it.IsValid();) {
    const std::string from = it.GetKey();
    const std::string to = BuiltInKey(from);
    // The key is copied and the iterator moved on before the rename, which changes the very entry
    // it stood on.
    it.Next();
    IO::Repository::Rename(from, to);
  }

  // A folder is a profile when it holds keys.set; its settings give the
  // name its case back.
  for (IO::Repository::eIterator it(eResourceName("@/profiles/"), "keys.set"); it.IsValid(); it.Next()) {
    const std::string folder = ProfileFolderOf(it.GetKey());
    if (folder.empty()) continue;
    if (!IsValidProfileName(folder)) {
      ERROR_WARNING_FMT(eFormat("Invalid profile name \"%1%\"") << folder);
      continue;
    }
    auto profile = std::make_unique<eProfile>(folder);
    // Reads into the one shared settings group. Recreating it keeps the previous folder's name
    // from showing up for a profile without settings.set.
    LoadGroups(*profile, kGroupSettings, true);
    const std::string& shown = GetSettings()->name;
    // Only the case may differ: "Anna" is taken for folder "anna", while "Bob" is ignored. The
    // shown name therefore still leads to the same folder.
    if (!shown.empty() && shown != folder && Platform::ToLowerCopy(shown) == folder) profile->SetName(shown);
    state.profiles.push_back(std::move(profile));
  }
  SortProfiles();

  // If the file is missing and cannot be written, there is nothing to read, so the default name is
  // used directly.
  const bool written = IO::Repository::Exists(eResourceName(kLastUser)) || WriteLastUser(DefaultUserName());
  state.currentName = written ? ReadLastUser() : DefaultUserName();

  // Has to come before Select: it writes new files into the last user's folder, and Select then
  // loads them.
  if (eRegistry::eKey("cmdline/reset_options").Exists()) ResetOptions();
  Select(std::string());
}

void Shutdown() {
  eProfileState& state = State();
  state.current = nullptr;
  state.currentName.clear();
  state.profiles.clear();
  // The state object is never destroyed, so the groups are released here.
  for (size_t i = 0; i < kGroups.size(); ++i) ResetGroup(i);
}

void Select(const std::string& name) {
  const std::string chosen = name.empty() ? State().currentName : name;
  CheckProfileName(chosen);
  eProfile* profile = Find(chosen);
  // An unknown name makes a new profile, so a last user whose folder has gone comes back with the
  // default's values.
  if (!profile) profile = Create(chosen);
  Current(profile);
}

// Makes a profile by loading the default's groups, putting the new name into the settings and
// saving them all to the new folder. Afterwards the groups in memory hold the default's values
// under the new name, not those of the current profile; Select follows up with Current, which
// loads them afresh.
eProfile* Create(const std::string& name) {
  CheckProfileName(name);
  // Find ignores case, so asking for "ANNA" returns an existing "Anna" and leaves the loaded
  // groups alone.
  if (eProfile* existing = Find(name)) return existing;
  const eProfile& base = RequireDefault();
  LoadGroups(base, kAllGroups, true);
  // Making the save folder makes the profile's folder above it on the way. A failure only warns,
  // and the saves below report their own.
  const std::string folder = eResourceName("@/profiles/" + name + "/save/").ToFileName();
  if (!Platform::MakeDirectories(folder)) ERROR_WARNING_FMT(eFormat("can't create profile folder (%1%)") << folder);
  GetSettings()->name = name;
  // The base profile lends only its file names; the last argument sends them to the new folder.
  SaveGroups(base, kAllGroups, name);
  eProfileState& state = State();
  state.profiles.push_back(std::make_unique<eProfile>(name));
  // Taken before the sort, after which the new profile need not be last. The pointer stays good
  // because the profile itself does not move.
  eProfile* created = state.profiles.back().get();
  SortProfiles();
  return created;
}

// Loads a profile in two layers, the default's groups recreated first and the profile's own files
// on top, then records it as the last user. The profile must not be null and should come from the
// list, since the pointer is kept but not owned.
void Current(eProfile* profile) {
  LoadGroups(RequireDefault(), kAllGroups, true);
  eProfileState& state = State();
  state.current = profile;
  // No recreation here, or the default's values just loaded would be lost and a missing file would
  // leave constructor values.
  LoadGroups(*profile, kAllGroups, false);
  state.currentName = profile->GetName();
  (void)WriteLastUser(state.currentName);
  // Must follow the change of currentName, because the multiplayer group falls back on that name
  // for unusable player and host names.
  ValidateGroups();
}

eProfile* GetCurrentProfile() { return State().current; }

eProfile* Find(const std::string& name) {
  const std::string lowered = Platform::ToLowerCopy(name);
  for (const std::unique_ptr<eProfile>& profile : State().profiles) {
    // Both sides are lowered, so two profiles cannot differ in case alone when they are made
    // through Create.
    if (Platform::ToLowerCopy(profile->GetName()) == lowered) return profile.get();
  }
  return nullptr;
}

// The pointers are borrowed and hold until Init or Shutdown clears the list.
std::vector<eProfile*> GetProfiles() {
  std::vector<eProfile*> list;
  for (const std::unique_ptr<eProfile>& profile : State().profiles) list.push_back(profile.get());
  return list;
}

const std::string& GetCurrentName() { return State().currentName; }

// --- The groups ---------------------------------------------------------------------------------------

void LoadGroups(const eProfile& profile, uint32_t mask, bool recreate) {
  for (size_t i = 0; i < kGroups.size(); ++i) {
    if (!(mask & kGroups[i].mask)) continue;
    // Starts the group again from its constructor's values and ends earlier pointers to it.
    // Without this the file is laid over what is already loaded.
    if (recreate) ResetGroup(i);
    eOptionsServer* group = Group(i);
    if (!group) group = CreateGroup(i);
    const eResourceName file(profile.GetFileName(GroupFile(i)));
    // A missing file is no error: the group keeps the values it has, which is how the default's
    // show through in Current.
    if (!IO::Repository::Exists(file)) continue;
    eSDLReader reader(file, kGroups[i].name);
    // Loading applies nothing.
    group->SetActive(false);
    DDA::Unpack(*group, reader);
    group->SetActive(true);
    reader.Close();
  }
}

// Writes the loaded groups chosen by the mask into the given folder, or the profile's own when it
// is empty. A failed write only warns, so the remaining groups still get their turn.
void SaveGroups(const eProfile& profile, uint32_t mask, const std::string& folder) {
  for (size_t i = 0; i < kGroups.size(); ++i) {
    if (!(mask & kGroups[i].mask)) continue;
    eOptionsServer* group = Group(i);
    // A group that was never loaded has nothing to write, and its file stays as it is.
    if (!group) continue;
    (void)WriteProfileFile(profile.GetFileName(GroupFile(i), folder), [&](eSDLWriter& writer) {
      writer.Stream().WriteToken(eSDLToken::BlockStart);
      // The block opens with the group's name, the same one LoadGroups hands to the reader.
      writer.Stream().WriteIdent(kGroups[i].name, -1);
      writer << eSDLWriter::NewLine;
      DDA::Pack(*group, writer);
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    });
  }
}

void ValidateGroups() {
  for (size_t i = 0; i < kGroups.size(); ++i) {
    if (eOptionsServer* group = Group(i)) group->Validate();
  }
}

void ResetOptions() {
  eProfile* safe = Find("safe");
  if (!safe) {
    ERROR_WARNING("Profile \"safe\" not found: options are not reset");
    return;
  }
  LoadGroups(*safe, kAllGroups, true);
  // The safe profile supplies the values and currentName the folder, so that name must be set
  // before the call.
  SaveGroups(*safe, kAllGroups, State().currentName);
}

// These getters give null until the group is first loaded and after Shutdown. A recreating load
// replaces the object, so fetch the pointer again after any change of profile.
eOptions* GetOptions() { return State().options.get(); }
eKeys* GetKeys() { return State().keys.get(); }
eSettings* GetSettings() { return State().settings.get(); }
eGameProgress* GetGameProgress() { return State().progress.get(); }

// --- Keys and progress -----------------------------------------------------------------------------------

uint32_t GetKey(const std::string& binding) {
  // An empty set stands in when no keys are loaded, so the lookup fails with the same report as an
  // unknown binding.
  static eKeys none;
  eKeys* keys = GetKeys();
  DDA::eServer& server = keys ? static_cast<DDA::eServer&>(*keys) : none;
  // The binding is one element of the path, whatever it holds.
  DDA::ePath path;
  path.Push(Platform::ToLowerCopy(binding));
  path.Push("value");
  path.SetGroup(false);
  DDA::eValue value;
  // Asks for the value as a string, the type that Take unpacks below.
  if (!DDA::Get(server, path, value, &typeid(std::string))) {
    ERROR_REPORT(DDA::FormatNotFound("Property", server, path.ToString().c_str()).c_str());
  }
  std::string text;
  DDA::eValueTraits<std::string>::Take(value, text);
  return Device::Input::StringToKey(text);
}

// Gives a shared result with default values for an unknown mission or without progress, so callers
// need not test for a missing one. For a known mission the reference is to the stored item, and a
// later SetMissionResult changes what it shows.
const eMissionResult& GetMissionResult(const std::string& mission) {
  static const eMissionResult empty;
  const eGameProgress* progress = GetGameProgress();
  if (!progress) return empty;
  const std::string lowered = Platform::ToLowerCopy(mission);
  for (const eMissionResult_* item : progress->missions) {
    if (Platform::ToLowerCopy(item->GetName()) == lowered) return *item;
  }
  return empty;
}

void SetMissionResult(const std::string& mission, const eMissionResult& result) {
  eGameProgress* progress = GetGameProgress();
  if (!progress) return;
  // Works on a copy, since the argument is constant and may be the stored result that
  // GetMissionResult returned.
  eMissionResult stored = result;
  // The caller's time is ignored; a result carries the moment it was stored.
  stored.time = NowSeconds();
  if (stored.completed) stored.passed = true;
  if (eMissionResult_* item = progress->missions.Find(mission.c_str())) {
    // A pass outlasts a later failure: storing passed = false over a passed mission keeps passed
    // true, while completed, outro and stat take the new values.
    if (item->passed) stored.passed = true;
    // Assigns only the plain values, so the item keeps its name.
    static_cast<eMissionResult&>(*item) = stored;
    return;
  }
  auto* item = new eMissionResult_();
  item->SetName(mission.c_str());
  static_cast<eMissionResult&>(*item) = stored;
  // The list takes the raw pointer over; it is not freed here.
  progress->missions.AppendItem(item);
}

void RaiseTrainingLevel(int32_t level) {
  eGameProgress* progress = GetGameProgress();
  // A level at or below the present one changes nothing: 3 over 5 stays 5. Like SetMissionResult
  // this touches memory only, and the file changes when SaveGroups runs.
  if (progress && level > progress->trainingLevel) progress->trainingLevel = level;
}

}  // namespace User
