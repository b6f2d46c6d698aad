// The guard against a second running copy: a per-user lock with a shared
// block of 256 bytes named "TARNVEKInstance" (platform/single_instance.h).
// The program's entry file creates it during static initialisation; the first
// word of the block holds the running copy's window id, the splash window's
// while start-up runs and the main window's after. A copy that finds another
// owner brings that window to the front and ends without initialising.
//
// Main thread only (the block's word is read and written atomically, since
// another process reads it).
#pragma once

#include <cstdint>
#include <string>

namespace Core {

class InstanceMapping {
 public:
  static constexpr const char* kName = "TARNVEKInstance";

  // Takes the lock in the folder (empty: the runtime folder); the owner's
  // block starts zeroed. A guard that cannot work (no runtime folder, a
  // foreign file in the way) lets the program start as the only copy.
  static void Create(const std::string& folder = {});
  // Unmaps the block and lets the lock go (process exit does the same).
  static void Release();

  // True when another running copy holds the lock.
  static bool IsOwnedByOther();
  // Why the guard cannot work (the lock could not be taken or tested), in
  // the system's words; empty when it works. Such a copy runs unguarded: a
  // second one started beside it would not know of it.
  static std::string GetUnavailableReason();
  // The lock file's path (empty before Create).
  static std::string GetLockPath();
  // Writes the window id into the block's first word, when there is a block.
  static void SetWindow(uint32_t window);
  static uint32_t GetWindow();
  // Reads the owner's window id and has the devices bring that window to the
  // front when it is a live window (nothing for id 0).
  static void ActivateOwner();
};

}  // namespace Core
