// One running copy per user. The first copy takes a lock that the system
// drops when the process ends (also when it crashes, so a dead copy never
// blocks the next start); later copies find the lock held and know that
// another copy runs. Beside the lock lies a small shared block in which the
// running copy publishes its window id, so that a later copy can bring that
// window to the front before it ends.
//
// Both files live in the runtime folder (XDG_RUNTIME_DIR, else /tmp), named
// after the guard and the user id. A file there that is not a regular file
// owned by the user (a link planted by someone else) is never opened: the
// guard then reports Unavailable and the program starts unguarded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// XDG_RUNTIME_DIR when set and not empty, else "/tmp"; no trailing slash.
std::string GetRuntimeFolder();

class eSingleInstance {
 public:
  static constexpr size_t kBlockSize = 256;

  enum class eState {
    Closed,       // Open has not run, or Close ran
    Owner,        // this process holds the lock; the block is zeroed
    OtherOwner,   // another process holds the lock
    Unavailable,  // the lock could not be taken or tested
  };

  eSingleInstance() = default;
  ~eSingleInstance();
  eSingleInstance(const eSingleInstance&) = delete;
  eSingleInstance& operator=(const eSingleInstance&) = delete;

  // Takes or tests the lock "<folder>/<name>-<uid>.lock" and maps the block
  // "<folder>/<name>-<uid>.block" (an empty folder means GetRuntimeFolder).
  // The owner creates the block and fills it with zeros; another copy maps
  // the block when it exists. Returns the state.
  eState Open(const std::string& name, const std::string& folder = {});
  // Unmaps the block and lets the lock go.
  void Close();

  eState GetState() const { return state_; }
  // The lock file's path of the last Open (kept after Close); empty before.
  const std::string& GetLockPath() const { return lockPath_; }
  // Why the last Open found the guard Unavailable, in the system's words
  // ("Permission denied"); empty otherwise.
  std::string GetError() const;
  // The shared block, kBlockSize bytes; null when none is mapped.
  uint8_t* Block() const { return block_; }

  // The first 32-bit word of the block; nothing (or 0) without a block.
  void WriteWord(uint32_t value);
  uint32_t ReadWord() const;

 private:
  int lockFd_ = -1;
  std::string lockPath_;
  int error_ = 0;
  uint8_t* block_ = nullptr;
  eState state_ = eState::Closed;
};

}  // namespace Platform
