// Mods: folders under "mods/" that carry a game tree of their own (a pack,
// loose resource files, numbered patches, localisation) and a description
// "mod.info". Start-up scans every folder and describes it; which mods are
// applied, and with how many of their patches, is the current user's option
// "mods", a list of texts "name:N". Applying a mod removes the resources its
// description names for deletion and mounts its tree over the game's; while
// it mounts, the mod records every name it registers.
//
// A "mod.info" reads as blocks that each begin with a keyword:
//
//   {mod
//     {Name "tanks"}             ; must be the folder's name (any case)
//     {Desc "Heavier tanks"}
//     {Delete "resource/set/old.set"}
//   }
//
// Other blocks are a resource's own (eResource::Read: Extension names a file
// of further blocks).
//
// A user's mod never stops the program: a folder whose "mod.info" names
// another folder, or that cannot be read, is skipped with an error line.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/referenced.h"
#include "core/rgba_color.h"
#include "io/repository.h"
#include "io/resource.h"
#include "platform/counted_ref.h"

class eSDLReader;

namespace Mod {

// One entry of the option "mods": a mod's name and how many of its patches
// to mount.
struct eEntry {
  std::string name;
  int32_t count = 0;

  bool operator==(const eEntry&) const = default;
};

class eMod : public eResource, public IO::Repository::eMountHandler {
 public:
  struct eFile {
    std::string path;  // the disk path, below the mod's folder
    int32_t size = 0;  // low 32 bits
  };

  // The folder is the disk path "mods/<name>/" (case kept, trailing '/').
  // Counts the consecutive patches 1.pat, 2.pat, ... and lists the files.
  explicit eMod(const std::string& folder);

  // Appends the key to the registered names.
  void OnRegister(const IO::eFileName& key) override;
  // One block of "mod.info": Name, Desc or Delete; any other word goes to
  // the resource's own words (Extension).
  void Read(int32_t phase, eSDLReader& reader) override;

  // The last component of the folder, lower case.
  const std::string& GetName() const { return name_; }
  int32_t GetPatchCount() const { return patchCount_; }
  int32_t GetPatchesFound() const { return patchesFound_; }
  const std::string& GetDisplayName() const { return displayName_; }
  const std::string& GetDescription() const { return description_; }
  // "mods/<name>/" in lower case.
  const std::string& GetFolder() const { return folder_; }
  // The folder as it is on disk (case kept).
  const std::string& GetDiskFolder() const { return diskFolder_; }
  bool IsApplied() const { return applied_; }
  const std::vector<std::string>& GetRegisteredNames() const { return registeredNames_; }
  const std::vector<std::string>& GetDeletions() const { return deletions_; }
  const std::vector<eFile>& GetFiles() const { return files_; }

 private:
  friend void ApplyMod(eMod& mod, int32_t count);
  friend bool ApplyOptions();

  void ListFiles(const std::string& folder);

  std::string name_;
  int32_t patchCount_ = 0;
  int32_t patchesFound_ = 0;
  std::string displayName_;
  std::string description_;
  std::string folder_;
  bool applied_ = false;
  std::vector<std::string> registeredNames_;
  std::vector<std::string> deletions_;
  std::vector<eFile> files_;
  std::string diskFolder_;
};

// The keyword ids of "mod.info".
inline constexpr int32_t kKeywordName = 261;
inline constexpr int32_t kKeywordDesc = 262;
inline constexpr int32_t kKeywordDelete = 263;

// Empties the list, then loads every folder under "mods/" in name order.
void ScanMods();
// Releases every mod and empties the list.
void ClearMods();
// Loads one mod from its folder (trailing '/'); a folder without "mod.info"
// is skipped silently.
void LoadMod(const std::string& folder);
// The mod whose name equals the given one byte for byte, or null; the list
// keeps it.
eMod* FindMod(const std::string& name);
// The list, in the order the folders were listed.
const std::vector<tRef<eMod>>& GetMods();

// The texts of the current user's option "mods".
std::vector<std::string> ReadOptions();
// Applies the mods the option names, in its order; a text naming no loaded
// mod, or more patches than the mod has, is skipped. True when one applied.
bool ApplyOptions();
// Removes the mod's deletions, then mounts its tree with patches 1 to count
// while recording the names it registers.
void ApplyMod(eMod& mod, int32_t count);
// Writes the option from the list and saves the user's options.
void SaveOptions(const std::vector<eEntry>& list);
// Stops the interface music, mounts the base tree afresh and reloads the
// game data (which applies the mods of the option).
void Remount();

// name + ":" + N.
std::string FormatEntry(const eEntry& entry);
// The text before the first ':' (all of it without one) and the number after
// it ("0x" hexadecimal; empty gives 0).
eEntry ParseEntry(const std::string& text);

// Where a resource's file comes from: 0 the game, 1 a mod, 2 a mod whose
// folder begins with "old_".
int ClassifyPath(const eResourceName& name);
// The same for a disk path as the repository holds it ("mods/x/a.set").
int ClassifyDiskPath(std::string_view path);
// The same for the repository entry of the name (an iterator's storage),
// without looking the name up again; null or an entry without a disk file
// classifies the name's own disk path, as ClassifyPath does.
int ClassifyStorage(const IO::eStorage* storage, const eResourceName& name);
// The colour that marks each origin: white, cyan, light red.
eRGBAColor GetClassColour(int origin);

}  // namespace Mod
