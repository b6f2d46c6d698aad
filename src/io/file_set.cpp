/*
 * Queues file replacements and deletions, carries them out at Commit, and writes the same list to
 * a journal from which Recover can repeat it. Replace and Delete leave one action per target, so
 * no two queued changes compete for a file. A set of several changes goes from Open through
 * Journaled to Stored, a smaller one straight to Stored. After a failed Commit a further call goes
 * on with the actions not yet applied. WriteJournal and ReadJournal must agree on the format, so
 * change them together.
 */
#include "io/file_set.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "io/file_stream.h"
#include "io/repository.h"
#include "platform/posix_files.h"

namespace IO {

namespace {

constexpr std::string_view kJournalHead = "file set 1\n";
constexpr std::string_view kJournalEnd = "end\n";
// No path of a set is longer; a longer field is no journal of ours.
constexpr size_t kMaxJournalField = 1 << 16;

// A reference to the pointer, so that the constructor and destructor can assign it; outer_ links
// each set to the one open before it.
eFileSet*& OpenSet() {
  static eFileSet* set = nullptr;
  return set;
}

// The length in front lets a path hold blanks, colons or line ends without escaping.
void AppendJournalField(std::string& out, const std::string& field) {
  out += ' ';
  out += std::to_string(field.size());
  out += ':';
  out += field;
}

// "<length>:<bytes>" after a blank.
bool ReadJournalField(const std::string& bytes, size_t& at, std::string& field) {
  if (at >= bytes.size() || bytes[at] != ' ') return false;
  ++at;
  size_t length = 0;
  const size_t digitsFrom = at;
  // Six digits at most keep the sum below 1000000, so it cannot overflow; a seventh digit then
  // fails the test for the colon.
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - digitsFrom < 6) {
    length = length * 10 + static_cast<size_t>(bytes[at] - '0');
    ++at;
  }
  if (at == digitsFrom || length > kMaxJournalField || at >= bytes.size() || bytes[at] != ':') return false;
  ++at;
  if (length > bytes.size() - at) return false;
  field.assign(bytes, at, length);
  at += length;
  // A zero byte would end the path early in a system call, which would then act on another file.
  return field.find('\0') == std::string::npos;
}

bool ReadDiskFile(const std::string& path, std::string& bytes) {
  Platform::eFile file;
  if (!file.Open(path, Platform::eFile::Read)) return false;
  const int64_t length = file.Length();
  // At most 64 * 65536 = 4194304 bytes are read into memory.
  if (length < 0 || length > static_cast<int64_t>(64 * kMaxJournalField)) return false;
  bytes.resize(static_cast<size_t>(length));
  return file.ReadAt(0, bytes.data(), length) == length;
}

}  // namespace

// Recover comes first because a commit of this set truncates the same journal, and the changes
// still listed there would be lost.
eFileSet::eFileSet(std::string journal) : journal_(std::move(journal)) {
  (void)Recover(journal_);
  outer_ = OpenSet();
  OpenSet() = this;
}

eFileSet::~eFileSet() {
  // Sets must end in the reverse order of their opening: the outer one is put back without
  // checking that this one is current.
  OpenSet() = outer_;
  // A journaled set keeps what its journal names for Recover.
  if (state_ != eState::Open) return;
  for (const eAction& action : actions_) {
    if (!action.change.temporary.empty()) static_cast<void>(Platform::DeleteFile(action.change.temporary));
  }
}

eFileSet* eFileSet::Current() { return OpenSet(); }

// The callback of a dropped action goes with it and never runs.
void eFileSet::Drop(const std::string& target) {
  std::erase_if(actions_, [&](const eAction& action) { return action.change.target == target; });
}

void eFileSet::Replace(const std::string& temporary, const std::string& target, const std::string& key,
                       std::function<void()> stored) {
  // The new temporary of a target written again is the same file, which
  // the new stream wrote over the old one.
  Drop(target);
  actions_.push_back({{temporary, target, key}, std::move(stored)});
}

void eFileSet::Delete(const std::string& target, const std::string& key, std::function<void()> deleted) {
  for (const eAction& action : actions_) {
    // No new stream will write over this temporary, so it is deleted here, before Drop forgets its
    // name.
    if (action.change.target == target && !action.change.temporary.empty()) {
      static_cast<void>(Platform::DeleteFile(action.change.temporary));
    }
  }
  Drop(target);
  actions_.push_back({{std::string(), target, key}, std::move(deleted)});
}

void eFileSet::WhenStored(std::function<void()> action) {
  if (eFileSet* set = Current()) {
    set->whenStored_.push_back(std::move(action));
  } else {
    action();
  }
}

// Goes on after a failure, so one stuck file does not hold up the others.
bool eFileSet::Apply(std::string& failed) {
  bool all = true;
  for (eAction& action : actions_) {
    if (action.applied) continue;
    const eChange& change = action.change;
    const bool done = change.temporary.empty()
                          ? Platform::DeleteFile(change.target) || !Platform::FileExists(change.target)
                          : Platform::RenameFile(change.temporary, change.target);
    if (!done) {
      if (all) failed = change.target;
      all = false;
      continue;
    }
    // Marked before the callback, so a second pass neither looks for the renamed temporary nor
    // runs the callback twice.
    action.applied = true;
    if (action.done) action.done();
  }
  return all;
}

bool eFileSet::Commit(std::string& failed) {
  if (state_ == eState::Stored) return true;
  if (state_ == eState::Open) {
    std::vector<eChange> changes;
    for (const eAction& action : actions_) {
      // Every temporary is checked before anything changes: a missing one fails the commit with
      // the old files untouched.
      if (!action.change.temporary.empty() && !Platform::FileExists(action.change.temporary)) {
        failed = action.change.target;
        return false;
      }
      changes.push_back(action.change);
    }
    // One change is made in one step: nothing is left to finish when the
    // run ends during it, and it needs no journal.
    journaled_ = changes.size() > 1;
    if (journaled_) {
      const std::string bytes = WriteJournal(changes);
      Platform::eFile file;
      const bool written = file.Open(journal_, Platform::eFile::Write | Platform::eFile::Create |
                                                   Platform::eFile::Truncate | Platform::eFile::NoFollow) &&
                           file.WriteAt(0, bytes.data(), static_cast<int64_t>(bytes.size())) && file.Sync();
      // Close stands first so that it runs even after a failed write, and its own failure counts
      // too.
      if (!file.Close() || !written) {
        static_cast<void>(Platform::DeleteFile(journal_));
        failed = journal_;
        return false;
      }
      state_ = eState::Journaled;
    }
  }
  // A rename that fails is tried once more: the journal makes the set whole
  // on the next Recover in any case, but the files are read before that.
  if (!Apply(failed) && !Apply(failed)) return false;
  state_ = eState::Stored;
  if (journaled_ && !Platform::DeleteFile(journal_)) {
    // Done again by the next Recover, which finds nothing left to do.
    ERROR_WARNING_FMT(eFormat("Can't delete %1%") << journal_);
  }
  // The list is moved out first, so an action that calls WhenStored cannot change the vector being
  // walked.
  std::vector<std::function<void()>> stored = std::move(whenStored_);
  whenStored_.clear();
  for (const std::function<void()>& action : stored) action();
  return true;
}

// Replacing "a.map" with key "a" gives the line "R 5:a.map 1:a"; deleting "b" without a key gives
// "D 1:b 0:". The temporary's name is not written, so it must be the target plus the suffix.
std::string eFileSet::WriteJournal(const std::vector<eChange>& changes) {
  std::string out(kJournalHead);
  for (const eChange& change : changes) {
    out += change.temporary.empty() ? 'D' : 'R';
    AppendJournalField(out, change.target);
    AppendJournalField(out, change.key);
    out += '\n';
  }
  out += kJournalEnd;
  return out;
}

bool eFileSet::ReadJournal(const std::string& bytes, std::vector<eChange>& changes) {
  changes.clear();
  if (bytes.compare(0, kJournalHead.size(), kJournalHead) != 0) return false;
  size_t at = kJournalHead.size();
  while (at < bytes.size()) {
    // The closing line counts only as the very last bytes; with anything after it the journal is
    // incomplete.
    if (bytes.compare(at, std::string::npos, kJournalEnd) == 0) return true;
    const char kind = bytes[at++];
    if (kind != 'R' && kind != 'D') return false;
    eChange change;
    if (!ReadJournalField(bytes, at, change.target) || !ReadJournalField(bytes, at, change.key)) return false;
    if (at >= bytes.size() || bytes[at] != '\n' || change.target.empty()) return false;
    ++at;
    if (kind == 'R') change.temporary = change.target + eFileStream::TemporarySuffix;
    changes.push_back(std::move(change));
  }
  // The bytes ended without the closing line; the changes read so far stay in the list, so that
  // Recover can delete their temporaries.
  return false;
}

bool eFileSet::Recover(const std::string& journal) {
  if (journal.empty() || !Platform::FileExists(journal)) return false;
  std::string bytes;
  std::vector<eChange> changes;
  const bool complete = ReadDiskFile(journal, bytes) && ReadJournal(bytes, changes);
  std::string failed;
  for (const eChange& change : changes) {
    if (!complete) {
      // Never put in place: the old files stay, the new ones go.
      if (!change.temporary.empty()) static_cast<void>(Platform::DeleteFile(change.temporary));
      continue;
    }
    if (change.temporary.empty()) {
      if (!Platform::DeleteFile(change.target) && Platform::FileExists(change.target)) {
        failed = change.target;
        continue;
      }
      // The callbacks queued with the set are not in the journal, so the repository is brought up
      // to date here by key.
      if (!change.key.empty()) Repository::RemoveEntry(change.key);
      continue;
    }
    // A temporary that is gone was renamed before the run ended.
    if (Platform::FileExists(change.temporary) && !Platform::RenameFile(change.temporary, change.target)) {
      failed = change.target;
      continue;
    }
    // Also reached when the rename was done earlier, so the entry is registered whichever run
    // moved the file.
    if (!change.key.empty() && Platform::FileExists(change.target)) {
      Repository::RegisterFile(change.target, change.key, 0);
    }
  }
  if (!failed.empty()) {
    // The journal stays for the next try.
    ERROR_WARNING_FMT(eFormat("Save not finished - %1%") << failed);
    // True says that a journal was found, not that its changes are done.
    return true;
  }
  // The journal goes only after every change. If it stays, repeating it does no harm: a target
  // already deleted or a temporary already renamed counts as done.
  if (!Platform::DeleteFile(journal) && Platform::FileExists(journal)) {
    ERROR_WARNING_FMT(eFormat("Can't delete %1%") << journal);
  }
  Core::eLogMessage(Core::eLogMessage::Warning)
      << (complete ? "A save cut short was finished: " : "A save cut short was given up: ") << journal << "\n";
  return true;
}

}  // namespace IO
