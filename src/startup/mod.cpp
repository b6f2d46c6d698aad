#include "startup/mod.h"

#include <typeinfo>
#include <utility>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/string_helpers.h"
#include "core/tags.h"
#include "dda/parameter_accessor.h"
#include "io/file_storage.h"
#include "io/file_system.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "platform/char_table.h"
#include "platform/posix_files.h"
#include "startup/data_cycles.h"
#include "startup/services.h"

namespace Mod {
namespace {

constexpr const char* kRoot = "mods/";

eSDLKeyword* g_keywords = nullptr;
const eSDLKeyword g_name(g_keywords, "Name", kKeywordName);
const eSDLKeyword g_desc(g_keywords, "Desc", kKeywordDesc);
const eSDLKeyword g_delete(g_keywords, "Delete", kKeywordDelete);

std::vector<tRef<eMod>>& Mods() {
  static std::vector<tRef<eMod>> mods;
  return mods;
}

// Lower case with '/' separators, as resource names are kept.
std::string Normalise(std::string text) {
  Platform::ToLowerInPlace(text);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// Thrown by Read when "mod.info" names another folder; LoadMod skips the mod.
struct eInvalidName {
  std::string name;
};

void ModsCommand(ActiveTemplate::eParser&) {
  Core::eLogMessage(Core::eLogMessage::Debug) << "Mods loaded:\n";
  for (const tRef<eMod>& mod : Mods()) {
    Core::eLogMessage(Core::eLogMessage::Debug)
        << "  " << FormatEntry({mod->GetName(), mod->GetPatchCount()}) << " " << (mod->IsApplied() ? "+" : "") << "\n";
  }
  const std::vector<std::string> texts = ReadOptions();
  Core::eLogMessage(Core::eLogMessage::Debug) << "Mods applied:\n";
  for (const std::string& text : texts) Core::eLogMessage(Core::eLogMessage::Debug) << "  " << text << "\n";
}

const Core::eCommandRegistrar g_modsCommand("s_mods", &ModsCommand, "s_mods - display MODs status");

}  // namespace

// --- eMod ---------------------------------------------------------------------

eMod::eMod(const std::string& folder) : diskFolder_(folder) {
  if (diskFolder_.empty() || diskFolder_.back() != '/') diskFolder_ += '/';
  folder_ = Normalise(diskFolder_);
  std::string withoutSlash = folder_.substr(0, folder_.size() - 1);
  name_ = eResourceName::GetPartOf(withoutSlash, eResourceName::PartFileName);
  for (int n = 1; Platform::FileExists(diskFolder_ + std::to_string(n) + ".pat"); ++n) patchCount_ = n;
  patchesFound_ = patchCount_;
  ListFiles(diskFolder_);
}

void eMod::ListFiles(const std::string& folder) {
  std::vector<Platform::eDirectoryEntry> entries;
  std::string path = folder;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!Platform::ListDirectory(path, entries)) return;
  for (const Platform::eDirectoryEntry& entry : entries) {
    const std::string full = path + "/" + entry.name;
    if (entry.isDirectory) {
      // A linked folder may lead back up the tree: only real folders are
      // descended into.
      if (!entry.isSymlink) ListFiles(full + "/");
    } else {
      files_.push_back({full, static_cast<int32_t>(static_cast<uint32_t>(Platform::Stat(full).size))});
    }
  }
}

void eMod::OnRegister(const IO::eFileName& key) { registeredNames_.push_back(key); }

void eMod::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_keywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kKeywordName: {
      displayName_ = reader.GetString();
      if (Platform::ToLowerCopy(displayName_) != name_) {
        reader.PopKeywordList();
        throw eInvalidName{displayName_};
      }
      break;
    }
    case kKeywordDesc:
      description_ = reader.GetString();
      break;
    case kKeywordDelete: {
      // Deletions name entries below the working folder, the game's: a name
      // that leaves it refuses the mod.
      std::string deletion = Normalise(reader.GetString());
      if (!IO::StaysInsideFolder(deletion)) {
        reader.PopKeywordList();
        ERROR_REPORT("Mod deletes a name outside the game folder");
      }
      deletions_.push_back(std::move(deletion));
      break;
    }
    default:
      break;
  }
  reader.PopKeywordList();
}

// --- The list -------------------------------------------------------------------

void ScanMods() {
  ClearMods();
  IO::System::eFileFinder finder;
  if (!finder.Open(kRoot, "*.*")) return;
  for (; finder.IsValid(); finder.Next()) {
    if (!finder.IsFolder()) continue;
    std::string folder = std::string(kRoot) + finder.GetName();
    for (char& c : folder) {
      if (c == '\\') c = '/';
    }
    if (folder.back() != '/') folder += '/';
    LoadMod(folder);
  }
}

void ClearMods() {
  // The list is empty before the first mod goes, so a mod's destructor never
  // sees itself listed.
  std::vector<tRef<eMod>> mods;
  mods.swap(Mods());
}

void LoadMod(const std::string& folder) {
  const std::string info = folder + "mod.info";
  const Platform::eFileInfo file = Platform::Stat(info);
  if (!file.exists || file.isDirectory) return;

  tRef<eMod> mod;  // a half-built mod goes when loading it fails
  // One line per skipped mod, naming the mod, the file and the line: a
  // damaged mod is the mod author's business, and the program goes on
  // without it instead of stopping at a box for every one.
  auto skip = [&](const std::string& message, const std::string& location) {
    mod.Reset();
    Core::eLogMessage(Core::eLogMessage::Warning)
        << "Can't load mod \"" << folder << "\": " << message << " (" << (location.empty() ? info : location) << ")\n";
    Error::Clear();
  };
  try {
    const Error::eQuietScope quiet;
    mod = tRef<eMod>(new eMod(folder), kAdoptRef);
    const std::string key = Normalise(info);
    IO::Repository::Mount(info, key);
    eSDLReader reader(eResourceName::FromFileName(key), "mod");
    mod->Load(reader);
    reader.Close();
  } catch (const eInvalidName& invalid) {
    mod.Reset();
    char line[1024];
    Core::Sprintf(line, sizeof line, "Invalid mod name for \"%s\"!", invalid.name.c_str());
    Core::eLogMessage(Core::eLogMessage::Error) << line << "\n";
    Error::Clear();
    return;
  } catch (const Error::eCustom& error) {
    skip(error.message, error.location);
    return;
  } catch (const Error::eError&) {
    skip("damaged", {});
    return;
  }
  Error::Clear();
  Mods().push_back(std::move(mod));
}

eMod* FindMod(const std::string& name) {
  for (const tRef<eMod>& mod : Mods()) {
    if (mod->GetName() == name) return mod.Get();
  }
  return nullptr;
}

const std::vector<tRef<eMod>>& GetMods() { return Mods(); }

// --- Options and application ------------------------------------------------------

std::vector<std::string> ReadOptions() {
  std::vector<std::string> texts;
  DDA::eServer* options = Startup::Menus().currentOptions();
  if (!options) return texts;
  DDA::eParameter<std::vector<eStringKey>> mods(options, "mods");
  for (const eStringKey& key : mods.Get()) texts.push_back(key.GetText());
  return texts;
}

bool ApplyOptions() {
  for (const tRef<eMod>& mod : Mods()) mod->applied_ = false;
  bool applied = false;
  for (const std::string& text : ReadOptions()) {
    const eEntry entry = ParseEntry(text);
    eMod* mod = FindMod(entry.name);
    if (mod && mod->GetPatchCount() >= entry.count) {
      ApplyMod(*mod, entry.count);
      applied = true;
    }
  }
  Core::eLogMessage(Core::eLogMessage::Debug) << IO::Repository::Describe() << "\n";
  return applied;
}

void ApplyMod(eMod& mod, int32_t count) {
  for (const std::string& deletion : mod.deletions_) {
    IO::Repository::Remove(eResourceName::FromFileName(deletion));
  }
  mod.registeredNames_.clear();
  struct eHandlerScope {
    explicit eHandlerScope(eMod& handler) { IO::Repository::PushMountHandler(&handler); }
    ~eHandlerScope() { IO::Repository::PopMountHandler(); }
    eHandlerScope(const eHandlerScope&) = delete;
    eHandlerScope& operator=(const eHandlerScope&) = delete;
  } scope(mod);
  // A negative count would mean "every patch" to the mount; an option asks
  // for a number of patches, so it stands for none.
  mod.patchCount_ = IO::MountResources(mod.GetDiskFolder(), count < 0 ? 0 : count);
  mod.applied_ = true;
}

void SaveOptions(const std::vector<eEntry>& list) {
  std::vector<eStringKey> texts;
  texts.reserve(list.size());
  for (const eEntry& entry : list) texts.emplace_back(FormatEntry(entry));
  DDA::eServer* options = Startup::Menus().currentOptions();
  if (!options) return;
  DDA::eParameter<std::vector<eStringKey>> mods(options, "mods");
  mods.Set(texts);
  Startup::Menus().saveOptions();
}

void Remount() {
  Startup::Menus().stopMusic(true);
  IO::Repository::RemountBase();
  Core::ReloadData();
}

// --- Entries and origins ------------------------------------------------------------

std::string FormatEntry(const eEntry& entry) { return entry.name + ":" + std::to_string(entry.count); }

eEntry ParseEntry(const std::string& text) {
  eEntry entry;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    entry.name = text;
    return entry;
  }
  entry.name = text.substr(0, colon);
  int count = 0;
  Core::StringToInt(count, text.c_str() + colon + 1);
  entry.count = count;
  return entry;
}

namespace {

// Whether the text begins with the start, compared as Normalise would leave
// the text (lower case, '/' for '\\'), without making that copy: a listing
// classifies every file it shows.
bool BeginsNormalised(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    unsigned char c = Platform::ToLowerChar(static_cast<unsigned char>(text[i]));
    if (c == '\\') c = '/';
    if (c != static_cast<unsigned char>(start[i])) return false;
  }
  return true;
}

}  // namespace

int ClassifyDiskPath(std::string_view path) {
  if (!BeginsNormalised(path, kRoot)) return 0;
  return BeginsNormalised(path, "mods/old_") ? 2 : 1;
}

int ClassifyStorage(const IO::eStorage* storage, const eResourceName& name) {
  // Nearly every entry is a plain disk file: its type is checked first, so
  // that only other entries pay for the search of the class tree.
  if (storage && typeid(*storage) == typeid(IO::eFileStorage)) {
    return ClassifyDiskPath(static_cast<const IO::eFileStorage*>(storage)->GetPath());
  }
  if (const auto* file = dynamic_cast<const IO::eFileStorage*>(storage)) return ClassifyDiskPath(file->GetPath());
  return ClassifyDiskPath(name.ToFileName());
}

int ClassifyPath(const eResourceName& name) {
  // The entry's disk path is read where it lies, not copied out.
  return ClassifyStorage(IO::Repository::FindStorage(name), name);
}

eRGBAColor GetClassColour(int origin) {
  static const eRGBAColor colours[3] = {eRGBAColor(0xFFFFFFFFu), eRGBAColor(0xFF00FFFFu),
                                        eRGBAColor(255, 127, 127, 255)};
  return origin >= 0 && origin < 3 ? colours[origin] : colours[0];
}

}  // namespace Mod
