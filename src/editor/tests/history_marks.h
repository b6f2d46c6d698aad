// What an edit left marked changed in the undo history: the tests of the
// editing modes start each case from a history that holds both documents
// clean and name the documents an edit marked ("map", "mission", both or
// none), so a table of edits reads as edit -> document.
#pragma once

#include <string>

#include "editor/history.h"

namespace EditorTests {

// Both documents clean, with no operation and no edit outside the history.
inline void CleanHistory() { SceneEditor::History::Clear(6); }

// "none", "map", "mission" or "map and mission".
inline std::string MarkedDocuments() {
  const bool map = !SceneEditor::History::IsClean(SceneEditor::History::kKindMap);
  const bool mission = !SceneEditor::History::IsClean(SceneEditor::History::kKindMission);
  if (map && mission) return "map and mission";
  if (map) return "map";
  return mission ? "mission" : "none";
}

// Clean on entry and on leaving, so no case sees another's marks.
class eCleanHistoryScope {
 public:
  eCleanHistoryScope() { CleanHistory(); }
  ~eCleanHistoryScope() { CleanHistory(); }
  eCleanHistoryScope(const eCleanHistoryScope&) = delete;
  eCleanHistoryScope& operator=(const eCleanHistoryScope&) = delete;
};

}  // namespace EditorTests
