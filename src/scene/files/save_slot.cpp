#include "scene/files/save_slot.h"

#include "core/error.h"
#include "core/format.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/posix_files.h"

namespace Scene::SaveSlot {

namespace {

constexpr std::string_view kWorkSuffix = ".saving";
constexpr std::string_view kReplacedSuffix = ".replaced";

// The slot's name without its trailing '/'.
std::string_view BaseOf(const std::string& slot) {
  std::string_view base = slot;
  if (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return base;
}

// The disk folder of a folder name, without a trailing '/'.
std::string DiskFolder(const std::string& folder) {
  std::string disk;
  if (!eResourceName(folder).TryToFileName(disk)) ERROR_RAISE(eFormat("Save not stored - %1%") << folder);
  while (disk.size() > 1 && disk.back() == '/') disk.pop_back();
  return disk;
}

void DeleteDiskFolder(const std::string& disk) {
  if (Platform::FileExists(disk)) (void)IO::DeleteFolder(disk, true);
}

}  // namespace

std::string WorkFolderOf(const std::string& slot) {
  const std::string_view base = BaseOf(slot);
  if (slot.empty() || slot.back() != '/' || base.empty() || base.back() == '/' || base.back() == '@') return {};
  return std::string(base) + std::string(kWorkSuffix) + "/";
}

void Discard(const std::string& folder) {
  std::string disk;
  if (eResourceName(folder).TryToFileName(disk)) {
    while (disk.size() > 1 && disk.back() == '/') disk.pop_back();
    DeleteDiskFolder(disk);
  }
  IO::Repository::Remove(eResourceName(folder));
}

void SwapIn(const std::string& work, const std::string& slot) {
  const std::string workDisk = DiskFolder(work);
  const std::string slotDisk = DiskFolder(slot);
  bool moved = false;
  if (!Platform::FileExists(slotDisk)) {
    moved = Platform::RenameFile(workDisk, slotDisk);
  } else if (Platform::ExchangePaths(workDisk, slotDisk)) {
    moved = true;
  } else {
    // No swap in one step here: the old save steps aside first, and comes
    // back when the new one cannot move in.
    const std::string replaced = std::string(BaseOf(slotDisk)) + std::string(kReplacedSuffix);
    DeleteDiskFolder(replaced);
    if (Platform::RenameFile(slotDisk, replaced)) {
      moved = Platform::RenameFile(workDisk, slotDisk);
      if (!moved) (void)Platform::RenameFile(replaced, slotDisk);
      DeleteDiskFolder(replaced);
    }
  }
  if (!moved) ERROR_RAISE(eFormat("Save not stored - %1%") << slot);
  // The work folder now holds the old save, if there was one.
  DeleteDiskFolder(workDisk);
  IO::Repository::Remove(eResourceName(work));
  IO::Repository::Remove(eResourceName(slot));
  IO::Repository::Mount(slotDisk, eResourceName(slot).GetRepositoryKey());
}

bool IsWorkFolder(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return name.ends_with(kWorkSuffix) || name.ends_with(kReplacedSuffix);
}

}  // namespace Scene::SaveSlot
