#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Platform {
namespace {

// Opens a file of ours: no links followed, and it must be a regular file
// owned by this user. -1 otherwise.
int OpenOwnFile(const std::string& path, bool create) {
  int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  if (create) flags |= O_CREAT;
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;  // someone else's file, or not a file at all
    return -1;
  }
  return fd;
}

uint8_t* MapBlock(int fd) {
  void* view = ::mmap(nullptr, eSingleInstance::kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return view == MAP_FAILED ? nullptr : static_cast<uint8_t*>(view);
}

}  // namespace

std::string GetRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder = runtime && *runtime ? runtime : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

eSingleInstance::~eSingleInstance() { Close(); }

eSingleInstance::eState eSingleInstance::Open(const std::string& name, const std::string& folder) {
  Close();
  error_ = 0;
  const std::string base =
      (folder.empty() ? GetRuntimeFolder() : folder) + "/" + name + "-" + std::to_string(::geteuid());
  lockPath_ = base + ".lock";
  lockFd_ = OpenOwnFile(lockPath_, true);
  if (lockFd_ < 0) {
    error_ = errno;
    state_ = eState::Unavailable;
    return state_;
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lockFd_);
    lockFd_ = -1;
    if (error != EWOULDBLOCK) {
      error_ = error;
      state_ = eState::Unavailable;
      return state_;
    }
    // The owner may not have sized the block yet: then there is no window to
    // bring forward, which is what an owner still starting up has anyway.
    state_ = eState::OtherOwner;
    const int blockFd = OpenOwnFile(base + ".block", false);
    if (blockFd >= 0) {
      struct stat info {};
      if (::fstat(blockFd, &info) == 0 && info.st_size >= static_cast<off_t>(kBlockSize)) block_ = MapBlock(blockFd);
      ::close(blockFd);
    }
    return state_;
  }
  state_ = eState::Owner;
  const int blockFd = OpenOwnFile(base + ".block", true);
  if (blockFd >= 0) {
    // Truncating first drops whatever a crashed owner left in the block.
    if (::ftruncate(blockFd, 0) == 0 && ::ftruncate(blockFd, kBlockSize) == 0) block_ = MapBlock(blockFd);
    ::close(blockFd);
    if (block_) std::memset(block_, 0, kBlockSize);
  }
  return state_;
}

std::string eSingleInstance::GetError() const { return error_ != 0 ? std::strerror(error_) : std::string(); }

void eSingleInstance::Close() {
  if (block_) ::munmap(block_, kBlockSize);
  block_ = nullptr;
  if (lockFd_ >= 0) ::close(lockFd_);  // closing drops the lock
  lockFd_ = -1;
  state_ = eState::Closed;
}

void eSingleInstance::WriteWord(uint32_t value) {
  if (!block_) return;
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block_)).store(value, std::memory_order_release);
}

uint32_t eSingleInstance::ReadWord() const {
  if (!block_) return 0;
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(block_)).load(std::memory_order_acquire);
}

}  // namespace Platform
