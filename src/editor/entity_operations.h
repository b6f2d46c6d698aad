// The undo operations of entity edits: spawning, deleting, moving, changing
// the properties of entities, and changing the entity selection. Each takes
// the entities it is about at Init, writes what undoing needs at Commit (the
// "before" data), and, at its first undo, what redoing needs (the "after"
// data, reused by every later redo). Entities the scene spawns as a
// consequence of the operation (AddAffected) are removed by its undo.
//
// The data are little-endian byte strings:
//   entity block      int32 n, n x int16 ids, int32 L, L bytes of entity text
//                     (the entities and those linked into them)
//   placement record  int16 id, 48 bytes of the placement transform (3 x 4
//                     floats), repeated to the end
//   selection record  int32 n, n x int16 ids
// Entities are found again by id; those that no longer exist are skipped.
// An operation applies only in the editing layer it was made in; under
// another it refuses and asks for its editor with event 1064.
//
// The selection meant is the "entity_manager" mode's; while that mode is not
// built into the program, selecting does nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/history.h"

class eEntity;

namespace SceneEditor {
class eSelectionEntity;
}

namespace SceneEditor::History {

class eEntityOperation : public eOperation {
 public:
  // The description (" %d entities", or each entity's debug name in double
  // quotes for 1 to 3), the kind (the editing layer), the editor mode and
  // the subject ids.
  void Init(const std::vector<eEntity*>& entities);

  bool CanApply() override;
  void Undo() override;
  void Redo() override;
  void AddAffected(eEntity* entity) override;
  int64_t GetSize() const override;
  void Commit() override;
  void PrepareUndo() override;

  virtual void WriteBefore(std::string& out) = 0;
  virtual void RestoreBefore(const std::string& data, size_t& at) = 0;
  virtual void WriteAfter(std::string& out) = 0;
  virtual void RestoreAfter(const std::string& data, size_t& at) = 0;

  const std::vector<uint16_t>& GetSubjects() const { return subjects_; }
  const std::vector<uint16_t>& GetAffected() const { return affected_; }
  const std::string& GetBeforeData() const { return before_; }
  const std::string& GetAfterData() const { return after_; }

 protected:
  std::vector<uint16_t> affected_;
  std::vector<uint16_t> subjects_;
  std::string before_;
  std::string after_;
};

class eOperationSpawn : public eEntityOperation {
 public:
  const char* GetName() const override { return "Spawn"; }
  void WriteBefore(std::string&) override {}
  void RestoreBefore(const std::string& data, size_t& at) override;
  void WriteAfter(std::string& out) override;
  void RestoreAfter(const std::string& data, size_t& at) override;
};

class eOperationDelete : public eEntityOperation {
 public:
  const char* GetName() const override { return "Delete"; }
  void WriteBefore(std::string& out) override;
  void RestoreBefore(const std::string& data, size_t& at) override;
  void WriteAfter(std::string&) override {}
  void RestoreAfter(const std::string& data, size_t& at) override;
};

class eOperationProps : public eEntityOperation {
 public:
  const char* GetName() const override { return "Props"; }
  void WriteBefore(std::string& out) override;
  void RestoreBefore(const std::string& data, size_t& at) override;
  void WriteAfter(std::string& out) override { WriteBefore(out); }
  void RestoreAfter(const std::string& data, size_t& at) override { RestoreBefore(data, at); }
};

class eOperationPlacement : public eEntityOperation {
 public:
  const char* GetName() const override { return "Placement"; }
  void WriteBefore(std::string& out) override;
  void RestoreBefore(const std::string& data, size_t& at) override;
  void WriteAfter(std::string& out) override { WriteBefore(out); }
  void RestoreAfter(const std::string& data, size_t& at) override { RestoreBefore(data, at); }
};

class eOperationSelection : public eEntityOperation {
 public:
  const char* GetName() const override { return "Selection"; }
  bool CountsAsChange() const override { return false; }
  void WriteBefore(std::string&) override {}
  void RestoreBefore(const std::string& data, size_t& at) override;
  void WriteAfter(std::string& out) override;
  void RestoreAfter(const std::string& data, size_t& at) override;
};

// The entity manager's selection, or null while that mode is not built in.
SceneEditor::eSelectionEntity* EntitySelection();

// The stream forms (exposed for tests and the operations above).
void WriteEntityBlock(std::string& out, const std::vector<uint16_t>& ids);
// Reads a block; entities living under its ids are removed first. The
// entities created are returned; with spawn they are spawned too.
std::vector<eEntity*> ReadEntityBlock(const std::string& data, size_t& at, bool spawn);
// Removes an entity (and marks it and the actors linked into it deleted);
// the scene drops it at once.
void RemoveEntity(eEntity* entity);

}  // namespace SceneEditor::History
