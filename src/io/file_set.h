// A set of files stored together: all the new ones, or all the old ones.
//
// Some saves write several files that only make sense together (a map's
// scene file with the mesh, heightmap and grass beside it). Stored one by
// one, a save that fails or is killed part way leaves a mixture that loads
// without a word: new entities over old ground. While a set is open, every
// file the program writes anew (a stream with ModeCreate, which writes a
// temporary and renames it over the target, file_stream.h) stays in its
// complete temporary when it is closed, and every file the repository is
// asked to delete stays: nothing of the old files changes. Commit then puts
// them in place:
//   1. every temporary is whole on the disk (each was flushed to the disk
//      when its stream closed);
//   2. the journal (the renames and deletions to do, ended by a closing
//      line) is written and flushed to the disk (a set of one change, made
//      in one step, needs none);
//   3. the renames and deletions are done, and the repository's entries
//      follow them;
//   4. the journal is deleted.
// A set given up (a file that failed, an error, the set destroyed without a
// commit) deletes its temporaries, and the old files stay as they were. A
// run that ends between 2 and 4 leaves the journal behind; Recover, run
// before the files of the set are read or written again, does the rest of
// the renames and deletions. A journal without its closing line was never
// complete: its temporaries go. So the set's files are always all old or
// all new.
//
// Main thread. Sets do not nest: one opened while another is open takes
// the files until it ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace IO {

class eFileSet {
 public:
  // One change of the set: a temporary that takes its target's place, or a
  // deletion of the target (empty temporary). The key is the repository's
  // name of the target (empty: none).
  struct eChange {
    std::string temporary;
    std::string target;
    std::string key;
  };

  // Finishes a set the journal says was being put in place (Recover), then
  // takes the files written and deleted until it ends. The journal is a
  // disk path of the set's own, beside its files.
  explicit eFileSet(std::string journal);
  // Uncommitted: the temporaries are deleted, nothing is replaced.
  ~eFileSet();
  eFileSet(const eFileSet&) = delete;
  eFileSet& operator=(const eFileSet&) = delete;

  // The open set, or null.
  static eFileSet* Current();

  // The complete temporary takes the target's place at the commit, when
  // `stored` runs. A change of the same target before is replaced.
  void Replace(const std::string& temporary, const std::string& target, const std::string& key,
               std::function<void()> stored);
  // The target is deleted at the commit, when `deleted` runs. A new file of
  // the same target in the set goes.
  void Delete(const std::string& target, const std::string& key, std::function<void()> deleted);
  // Runs the action once the files are stored: when the open set is
  // committed (never when it is given up), or at once when no set is open.
  // What an edit marks saved goes through it, so that an edit whose files
  // were given up stays unsaved.
  static void WhenStored(std::function<void()> action);

  // Puts the set in place (steps 2 to 4 above). False when it could not be
  // stored, `failed` then naming the file: before the journal was whole the
  // old files stay; after it, the renames left are done by the next Recover.
  [[nodiscard]] bool Commit(std::string& failed);

  // Does what a journal left behind asks: the renames and deletions of a
  // complete one, the temporaries' deletion of an incomplete one; then the
  // journal goes. False when there was no journal.
  static bool Recover(const std::string& journal);
  // The changes a journal's bytes list; false when they are not a complete
  // journal (what could be read is in `changes`). A temporary is always its
  // target's name with the temporary suffix.
  [[nodiscard]] static bool ReadJournal(const std::string& bytes, std::vector<eChange>& changes);
  static std::string WriteJournal(const std::vector<eChange>& changes);

 private:
  struct eAction {
    eChange change;
    std::function<void()> done;
    bool applied = false;
  };
  void Drop(const std::string& target);
  // The renames and deletions not done yet; false when one fails (the
  // first such target in `failed`).
  bool Apply(std::string& failed);

  enum class eState { Open, Journaled, Stored };

  std::string journal_;
  std::vector<eAction> actions_;
  std::vector<std::function<void()>> whenStored_;
  eFileSet* outer_ = nullptr;
  eState state_ = eState::Open;
  bool journaled_ = false;  // the commit wrote the journal (more than one change)
};

}  // namespace IO
