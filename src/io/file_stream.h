// A stream on a disk file.
//
// Reading: a file under 32 KB is read whole at the first refill; larger files
// through a 32 KB window. Writing always uses a 32 KB window.
//
// Writing a file anew (ModeWrite with ModeCreate) never touches the old file
// until the new one is complete: the bytes go to a temporary file beside it
// (the name plus ".s_tmp") that replaces the target only when the stream is
// closed and every write succeeded. A stream given up halfway (a write error,
// or destroyed while an exception unwinds the save) leaves the old file as it
// was. ModeWrite without ModeCreate edits the file in place. Writing onto a
// symbolic link keeps the link: the file it points to is the one replaced.
// The new file keeps the permission bits of the old one. While a set of
// files is open (file_set.h), a new file closed whole stays in its
// temporary and takes its target's place when the set is committed.
//
// Unless NoBackup is given, opening for writing first copies an existing file
// to the same name plus ".backup"; the copies of a run are deleted at its
// normal end (see backup_files.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "io/stream.h"
#include "platform/posix_files.h"

namespace IO {

class eFileStream : public eStream {
 public:
  eFileStream() = default;
  // An empty path leaves the stream closed.
  eFileStream(const std::string& path, uint16_t mode);
  ~eFileStream() override;

  // Without Strict a failure sets OpenFailed and leaves the stream empty;
  // with Strict the user is offered Retry and Cancel, and Cancel raises. An
  // empty path (a name with no file behind it) fails like a missing folder.
  void Open(const std::string& path, uint16_t mode);
  // Runs once what was written is stored (the new file in place, or the
  // last write of an in-place edit done), never for a save that fails or is
  // given up. The repository registers a saved name's entry through it,
  // under `key`, which a set of files (file_set.h) keeps in its journal.
  void OnStored(std::function<void()> action, std::string key = {}) {
    onStored_ = std::move(action);
    storedKey_ = std::move(key);
  }
  // Flushes and closes; a new file replaces the target here. False when
  // anything written could not be stored (also flagged with WriteFailed;
  // raised when Strict), in which case the target keeps its old content.
  [[nodiscard]] bool Close();
  [[nodiscard]] bool IsOpen() const { return file_.IsOpen(); }
  const std::string& GetPath() const { return path_; }

  // Reads n bytes at a file offset straight into out, past the window,
  // which keeps its place and contents (for reads of a window or more,
  // which the window would only copy). Written bytes are flushed first.
  // False when the n bytes are not all in the file.
  [[nodiscard]] bool ReadAt(int64_t offset, void* out, int32_t n);

  void SetEnd() override;
  [[nodiscard]] bool Flush() override;
  void Underflow() override;
  std::string Describe() const override;

  static constexpr int32_t WindowSize = 0x8000;
  static constexpr const char* TemporarySuffix = ".s_tmp";

 private:
  [[nodiscard]] bool TryOpen();
  [[nodiscard]] bool WriteBuffer();
  void FailWrite();
  // Ends the file: flushes, then commits or gives up the temporary file;
  // runs the stored action when the content is stored.
  [[nodiscard]] bool Finish(bool commit);
  [[nodiscard]] bool Store(bool commit);

  std::string path_;
  std::string temporary_;  // the file being written when it replaces the target on close
  std::string replaced_;   // what it replaces: the target, or the file a link there points to
  std::function<void()> onStored_;
  std::string storedKey_;  // the repository's key of the file, for a set's journal
  Platform::eFile file_;
  int unwindingAtOpen_ = 0;
};

// Owns one heap file stream for as long as it lives.
class eFileStreamHolder {
 public:
  eFileStreamHolder(const std::string& path, uint16_t mode);
  ~eFileStreamHolder();
  eFileStreamHolder(const eFileStreamHolder&) = delete;
  eFileStreamHolder& operator=(const eFileStreamHolder&) = delete;

  eFileStream* Get() const { return stream_.get(); }
  eFileStream* operator->() const { return stream_.get(); }
  eFileStream& operator*() const { return *stream_; }

 private:
  std::unique_ptr<eFileStream> stream_;
};

}  // namespace IO
