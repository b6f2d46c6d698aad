// The entity catalogue: every entity description (the ".def" files below
// "/entity/") as one folder tree, computed once for the whole program when
// the game data is loaded and emptied when it is released (the start-up's
// catalogue entries). The entity browsers fill their tree views from it.
//
// The tree shortens paths for display: a folder that holds exactly one
// description in all (or, under "/entity/construction/", exactly one
// directly) is not shown, and its description is shown in the folder above.
// Each folder keeps two plain counts, the descriptions in it and all its
// sub-folders, and those directly in it, so no folder size overflows into
// another count.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/browser/name_set.h"

class eResourceName;

namespace SceneEditor {

class eEntityTree {
 public:
  // Path items without the leading '/' ("entity", "vehicle", "tank"); the
  // maps order them item by item in byte order, a path before the longer
  // paths that begin with it.
  using tPath = std::vector<std::string>;

  struct eCounter {
    int32_t total = 0;   // descriptions in the folder and all its sub-folders
    int32_t direct = 0;  // descriptions directly in the folder
    // Whether the last description counted below this folder lies under
    // "/entity/construction/".
    bool construction = false;
  };

  struct eEntry {
    eCounter folder;   // the counter of the description's folder
    int modClass = 0;  // 0 not from the current mod, 1 the current mod, 2 an old mod
  };

  // Counts every registered description, then files each under its display
  // path with "/entity/" removed.
  void Build();
  void Clear();

  // The items of a file's display path: its folder's items (the last one
  // dropped for a folder shown in the one above), then its base name
  // without extension.
  tPath DisplayPath(const std::string& file) const;
  // Removes the prefix's items from the front of the path while they are
  // equal, item by item.
  static void RemovePrefix(tPath& path, const std::string& prefix);
  // The items of a '/'-separated text (empty items skipped).
  static tPath Split(std::string_view text);

  std::map<tPath, eCounter> folders;
  std::map<tPath, eEntry> entries;

 private:
  // The mod class of the description at the order in the table, for its
  // file, worked out from the repository and noted (the name is refilled
  // with the file). A build takes the noted class instead while the note's
  // file is the same and may be kept.
  int ModClassOf(size_t order, const std::string& file, eResourceName& name);

  // What the last build found for each description, in table order. A class
  // is kept only for a disk-file entry, whose class its disk path alone
  // decides, and only while the repository's entries stay as they were
  // then (its change count): a build classifies some thousands of files,
  // each a name made and looked up.
  struct eClassNote {
    std::string file;
    int modClass = 0;
    bool kept = false;  // from a disk-file entry
  };
  std::vector<eClassNote> classes_;
  // The folder texts of the descriptions, refilled by each build (their
  // room kept).
  eNameSet rawFolders_;
  // The lists a build works in, kept between builds; a copy of the
  // catalogue starts without them.
  struct eScratch;
  class eScratchHolder {
   public:
    eScratchHolder();
    ~eScratchHolder();
    eScratchHolder(const eScratchHolder&);
    eScratchHolder& operator=(const eScratchHolder&);
    eScratch& Get();

   private:
    std::unique_ptr<eScratch> scratch;
  };
  eScratchHolder scratch_;
  uint64_t classesChangeCount_ = 0;
  bool classesValid_ = false;  // false after a build that failed part way
};

// The program-wide catalogue.
eEntityTree& EntityTree();
// The start-up's entries: build the catalogue from the description table,
// and empty it.
void BuildEntityTree();
void ClearEntityTree();

}  // namespace SceneEditor
