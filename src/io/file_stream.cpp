#include "io/file_stream.h"

#include <cstring>
#include <exception>
#include <limits>

#include "core/error.h"
#include "core/format.h"
#include "io/backup_files.h"
#include "io/file_set.h"
#include "platform/message_box.h"

namespace IO {

eFileStream::eFileStream(const std::string& path, uint16_t mode) {
  if (!path.empty()) Open(path, mode);
}

eFileStream::~eFileStream() {
  // Destroyed while an exception unwinds the code that was writing: the new
  // file is incomplete, so it is given up and the old one stays.
  const bool unwinding = std::uncaught_exceptions() > unwindingAtOpen_;
  const bool wasOpen = IsOpen();
  const bool wasWriting = HasFlags(ModeWrite);
  if (!Finish(!unwinding) && wasOpen && wasWriting && !unwinding) {
    ERROR_WARNING_FMT(eFormat("%1% - write error!") << path_);
  }
}

void eFileStream::Open(const std::string& path, uint16_t mode) {
  // The new mode replaces the flags: a failed write of the file open until
  // now is said here, or it would be lost with them (a strict stream has
  // raised already).
  if (IsOpen() && !Close()) ERROR_WARNING_FMT(eFormat("%1% - write error!") << path_);
  flags_ = mode;
  path_ = path;
  delete[] buffer_;
  buffer_ = nullptr;
  bufferSize_ = 0;
  windowOffset_ = 0;
  cursor_ = 0;
  dataEnd_ = 0;
  unwindingAtOpen_ = std::uncaught_exceptions();

  onStored_ = nullptr;
  storedKey_.clear();
  if (!path_.empty() && !(mode & NoBackup) && (mode & (ModeWrite | ModeCreate))) MakeBackupCopy(path_);

  while (!TryOpen()) {
    if (!HasFlags(Strict)) {
      SetFlags(OpenFailed);
      return;
    }
    Platform::eMessageBoxRequest request;
    request.caption = "Error creating filestream";
    request.text = path_;
    request.buttons = Platform::eButtons::RetryCancel;
    request.topMost = true;
    if (Platform::MessageBox(request) != Platform::eAnswer::Retry) {
      ERROR_RAISE(eFormat("%1% - open error!") << path_);
    }
  }
}

bool eFileStream::TryOpen() {
  if (path_.empty()) return false;
  const Platform::eFileInfo info = Platform::Stat(path_);
  if (info.exists && info.isDirectory) return false;
  unsigned fileMode = Platform::eFile::Read;
  std::string openPath = path_;
  if (HasFlags(ModeWrite)) {
    // A file the user protected stays protected, whoever runs the program.
    if (info.exists && info.readOnly) return false;
    fileMode |= Platform::eFile::Write | Platform::eFile::Create;
    if (HasFlags(ModeCreate)) {
      fileMode |= Platform::eFile::Truncate;
      // A link stays a link: the new file is written beside the file it
      // points to and replaces that one, so a failed save leaves it whole.
      std::string target = path_;
      if (info.isSymlink) {
        target = Platform::FollowLinks(path_);
        if (target.empty()) return false;
      }
      openPath = target + TemporarySuffix;
      // A stale temporary goes first, and the new one is not opened through
      // a link, which could point anywhere.
      static_cast<void>(Platform::DeleteFile(openPath));
      fileMode |= Platform::eFile::NoFollow;
      replaced_ = std::move(target);
    }
  }
  if (!file_.Open(openPath, fileMode)) return false;
  if (openPath != path_) {
    temporary_ = openPath;
    // The new file takes the old one's place with its permission bits.
    if (info.exists && !file_.SetPermissions(info.permissions)) {
      ERROR_WARNING_FMT(eFormat("%1% - can't keep the file's permissions") << path_);
    }
  }

  const int64_t length = file_.Length();
  if (length < 0 || length > std::numeric_limits<int32_t>::max()) {
    file_.Close();
    // A temporary that cannot be removed stays beside the target until the
    // next save of it replaces it.
    if (!temporary_.empty()) static_cast<void>(Platform::DeleteFile(temporary_));
    temporary_.clear();
    return false;
  }
  const auto size = (HasFlags(ModeWrite) || length >= WindowSize) ? WindowSize : static_cast<int32_t>(length);
  Allocate(size, static_cast<int32_t>(length));
  Underflow();
  return true;
}

bool eFileStream::WriteBuffer() {
  if (HasFlags(Dirty)) {
    ClearFlags(Dirty);
    const int32_t from = std::max(0, dirtyBegin_);
    const int32_t to = std::min(cursor_, bufferSize_);
    if (file_.IsOpen() && HasFlags(ModeWrite) && to > from &&
        !file_.WriteAt(int64_t{windowOffset_} + from, buffer_ + from, to - from)) {
      SetFlags(WriteFailed);
    }
  }
  return !HasFlags(WriteFailed);
}

bool eFileStream::Flush() {
  const bool stored = WriteBuffer();
  if (!stored) FailWrite();
  return stored;
}

void eFileStream::SetEnd() {
  dataEnd_ = cursor_;
  // A failed flush has set WriteFailed (and raised on a strict stream).
  static_cast<void>(Flush());
  if (file_.IsOpen() && HasFlags(ModeWrite) && !file_.SetLength(GetPosition())) {
    SetFlags(WriteFailed);
    FailWrite();
  }
}

void eFileStream::Underflow() {
  // Written bytes go out before the window moves over them.
  if (HasFlags(Dirty)) static_cast<void>(Flush());  // a failure stays in WriteFailed
  eStream::Underflow();
  if (!file_.IsOpen() || bufferSize_ <= 0) return;
  const int64_t got = file_.ReadAt(windowOffset_, buffer_, bufferSize_);
  if (got < 0) {
    SetFlags(PastEnd);
    FailStrict("Invalid read location!");
    return;
  }
  if (got < bufferSize_) std::memset(buffer_ + got, 0, static_cast<size_t>(bufferSize_ - got));
}

bool eFileStream::ReadAt(int64_t offset, void* out, int32_t n) {
  if (n < 0 || !file_.IsOpen()) return false;
  if (HasFlags(Dirty) && !Flush()) return false;
  return file_.ReadAt(offset, out, n) == n;
}

void eFileStream::FailWrite() {
  if (HasFlags(Strict)) ERROR_RAISE(eFormat("%1% - write error!") << path_);
}

std::string eFileStream::Describe() const { return "FileStream '" + path_ + "'" + eStream::Describe(); }

bool eFileStream::Finish(bool commit) {
  const bool wasOpen = file_.IsOpen();
  const bool stored = Store(commit);
  std::function<void()> onStored = std::move(onStored_);
  onStored_ = nullptr;
  if (wasOpen && stored && commit && onStored) onStored();
  return stored;
}

bool eFileStream::Store(bool commit) {
  if (!file_.IsOpen()) return !HasFlags(WriteFailed);
  const bool replacing = !temporary_.empty();
  const bool abandon = replacing && !commit;
  bool stored = true;
  if (!abandon && HasFlags(Dirty | ModeWrite)) stored = WriteBuffer();
  // A close that fails is a write that failed: some file systems report a
  // full disk or quota only there.
  if (!replacing) {
    if (!file_.Close() && HasFlags(ModeWrite)) {
      SetFlags(WriteFailed);
      stored = false;
    }
    return stored;
  }
  // The new file must be on disk before it takes the old one's name, or a
  // power cut could leave neither.
  if (!abandon && stored && !file_.Sync()) {
    SetFlags(WriteFailed);
    stored = false;
  }
  if (!file_.Close() && !abandon && stored) {
    SetFlags(WriteFailed);
    stored = false;
  }
  if (eFileSet* set = eFileSet::Current(); set && !abandon && stored) {
    // The set puts it in place with the others.
    set->Replace(temporary_, replaced_, storedKey_, std::move(onStored_));
    onStored_ = nullptr;
    temporary_.clear();
    return true;
  }
  if (!abandon && stored && !Platform::RenameFile(temporary_, replaced_)) {
    SetFlags(WriteFailed);
    stored = false;
  }
  if (abandon || !stored) static_cast<void>(Platform::DeleteFile(temporary_));  // as in TryOpen
  temporary_.clear();
  return stored && !abandon;
}

bool eFileStream::Close() {
  const bool wasOpen = IsOpen();
  const bool stored = Finish(true);
  if (!stored && wasOpen) FailWrite();
  return stored;
}

eFileStreamHolder::eFileStreamHolder(const std::string& path, uint16_t mode)
    : stream_(std::make_unique<eFileStream>(path, mode)) {}

eFileStreamHolder::~eFileStreamHolder() = default;

}  // namespace IO
