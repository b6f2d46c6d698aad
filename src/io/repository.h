// The resource repository: one ordered table of names through which the whole
// program finds its data. Mounting fills it from the game folder's loose
// files, its packs, the numbered patch archives and the localisation; mods add
// their trees the same way. A name registered later replaces the earlier entry
// of the same name, so the order of mounting is the order of precedence.
//
// Keys are repository keys (eResourceName::GetRepositoryKey): lower case with
// '/' separators, the game data below "resource/". Operations that take an
// eResourceName accept any form of name; those that take a key use it as is.
//
// Reading may come from a pack; writing always goes to a disk file. The table
// has no lock: it is filled at start-up and on remounts, and one thread at a
// time uses it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/storage.h"

class eResource;
class eResourceName;

namespace IO {

class eFileStorage;

namespace Repository {

// Told each key that Register enters while the handler is on top of the
// handler stack (mods record what they mounted this way).
class eMountHandler {
 public:
  virtual ~eMountHandler() = default;
  virtual void OnRegister(const eFileName& key) = 0;
};

// Key -> entry, in ascending byte order of the keys (the order walks see).
using eTable = std::map<std::string, std::unique_ptr<eStorage>, std::less<>>;

// Enters the storage under the key; an existing entry of that key is
// destroyed and replaced. Returns the storage.
eStorage* Register(std::unique_ptr<eStorage> storage, const eFileName& key);
// A new disk-file entry for the path with the size, registered under the key.
eFileStorage* RegisterFile(const eFileName& path, const eFileName& key, uint32_t size);

// A file goes to MountFile, a folder to MountFolder (a trailing '/' of the
// path is ignored for the look-up); a missing path mounts nothing.
void Mount(const eFileName& path, const eFileName& key);
// Skips backups, source-control and text files; a ".pak" is mounted as a zip
// archive with its members under the folder part of the key.
void MountFile(const eFileName& path, const eFileName& key, uint32_t size);
// Every file and subfolder of the disk folder, in ascending name order. The
// disk names keep their case in the path; the keys get them lower-cased.
void MountFolder(const eFileName& path, const eFileName& key);
// Mount(key, key): the key taken as a disk path below the current directory.
void MountOnDemand(const eFileName& key);
// Drops the game tree and mounts it again (after a change of mods or options).
void RemountBase();

// A name ending in '/' removes every entry below that folder; otherwise the
// entry of the name's key, when there is one.
void Remove(const eResourceName& name);
// Removes the entry of the key (a key as Register takes it), when there is
// one.
void RemoveEntry(const eFileName& key);
// Moves the entry of one key to another; the cached resource does not move.
// "File is not found - %1%" when `from` is not registered.
void Rename(const eFileName& from, const eFileName& to);

[[nodiscard]] bool Exists(const eResourceName& name);
// Whether a bitmap description or image file exists for the name.
[[nodiscard]] bool ImageExists(const eResourceName& name);

// A new stream on the name's data (see repository.cpp for the rules of
// writing); the caller owns it. Reading an unregistered name raises
// "File not found - %1%".
std::unique_ptr<eStream> Open(const eResourceName& name, uint16_t mode);
// The shared resource of the name, created by extension on first use, with
// one new reference for the caller.
tRef<eResource> GetResource(const eResourceName& name);

// The name's entry, or null.
const eStorage* FindStorage(const eResourceName& name);
// The disk path of the name's entry when it is a disk file.
std::optional<std::string> FindDiskPath(const eResourceName& name);
// FindDiskPath, else the name's own disk path.
std::string GetDiskPath(const eResourceName& name);
// The disk file a write of the name goes to (see Open).
std::string GetWritePath(const eResourceName& name);
// Deletes the disk file (or, for a name ending in '/', the disk folder with
// its contents) and removes the name from the table. While a set of files
// is open (file_set.h) a file is deleted, and its entry removed, with the
// set.
void DeletePath(const eResourceName& name);
// Copies the data of one name into another; false when `from` is missing.
[[nodiscard]] bool Copy(const eResourceName& from, const eResourceName& to);

// Lets go of every cached resource.
void ReleaseResources();
// Lets go of resources that only the repository still holds, and drops
// disposable entries left without a resource.
void Purge();
// Destroys every entry.
void Clear();

void PushMountHandler(eMountHandler* handler);
void PopMountHandler();

// "Repository: %d resources".
std::string Describe();

// The resource viewer opens any disk file by name: in viewer mode look-ups
// and walks first mount what they ask for from disk. The start-up sets it
// from the command line.
void SetViewerMode(bool viewer);
[[nodiscard]] bool IsViewerMode();

// The table itself, for walks (repository_iterator.h).
const eTable& GetTable();

// Grows with every change of the table's entries (one entered, replaced or
// removed, the table emptied): while it stays the same, every key finds the
// very entry it found before, so an answer worked out from entries may be
// kept.
[[nodiscard]] uint64_t ChangeCount();

}  // namespace Repository

// Mounts the numbered patch archives base + "1.pat", "2.pat", ... under the
// key while they exist (at most `count` of them; negative: no limit).
// Returns how many were mounted.
int MountPatches(const eFileName& base, const eFileName& key, int count);
// Mounts one game tree below `base` (empty: the current directory, else a
// folder path ending in '/'): "resource.pak", the folder "resource/", the
// patches, then the localisation. Returns the number of patches mounted.
int MountResources(const eFileName& base, int count);
// Mounts the game tree of the current directory with every patch.
int Init();
// Releases the resources, empties the table and deletes this run's backups.
void Shutdown();

}  // namespace IO
