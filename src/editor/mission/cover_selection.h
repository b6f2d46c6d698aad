// The cover manager's selection: the selected covers of the working list
// (CoverList), each shown in the property browser by an eCoverDesc that
// refers to its record by index.
//
// eCoverDesc's properties: "type" (an enumeration over "???" and the 13
// kind names, the kind + 1; read-only for automatic covers), "name"
// (written only when not empty), "off", "priority" (written only when not 0)
// and, for manual covers only, "position".
//
// Removing a manual cover from the working list shifts the records behind
// it; every entry of the selection that refers to one of them follows, so a
// selection made in any order deletes exactly the covers that were
// selected.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "dda/server.h"
#include "editor/mission/cover_record.h"
#include "editor/selection.h"
#include "math/box3.h"

namespace SceneEditor {

class eCoverDesc : public DDA::eServer {
 public:
  explicit eCoverDesc(int32_t index) : index_(index) {}

  const char* GetServerName() const override { return "cover"; }
  void DDA_Handle() override;

  int32_t GetIndex() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }
  // The record, or null when the index is outside the working list.
  Cover::eRecord* GetRecord() const;

 private:
  int32_t index_;
};

class eSelectionCover : public eSelection<eCoverDesc, std::unique_ptr<eCoverDesc>> {
 public:
  static constexpr int kEventCoversChanged = 1029;
  // The square around a selected cover.
  static constexpr int kMarkHalf = 10;
  static constexpr float kMarkLift = 5.0f;
  static constexpr uint32_t kMarkColour = 0xFFFFFFFF;
  static constexpr int kMarkLayer = 4;

  // A 20 x 20 square 5 units above the terrain around each selected cover.
  void Draw(Render::eContext& context) override;
  void Clear() override;
  // From the last entry on: an automatic cover is reset (unnamed, priority
  // 0, on) and stays, a manual one leaves the working list; then event 1029
  // is posted.
  void DeleteItems() override;
  // Not for automatic covers.
  void SetPosition(int index, const Vec3& position) override;
  // (x, y, 0).
  Vec3 GetPosition(int index) override;
  // Adds to the direction; not for automatic covers.
  void Rotate(int index, float angle) override;
  int GetCount() override { return static_cast<int>(size()); }
  DDA::eServer* GetServer(int index) override;
  DDA::eServer* GetHelper(int index) override { return GetServer(index); }

  bool Contains(int32_t record) const { return Find(record) >= 0; }
  void Add(int32_t record);
  // Removes the record when selected, else adds it.
  void Toggle(int32_t record);
  // The record index of the entry.
  int32_t RecordAt(int index) const;
  // Adds every cover whose point (x, y, terrain height) projects strictly
  // inside the screen box.
  void SelectInBox(const Box3& screenBox);

 private:
  int Find(int32_t record) const;
};

// The ground point of a cover: its x and y at the terrain's height.
Vec3 CoverGround(const Cover::eRecord& record);

// Posts event 1029: the covers or their selection changed.
void PostCoversChanged();
// The working list was edited: the mission, which stores the covers, is
// marked changed (no operation records cover edits).
void CoversChanged();

// The first cover in list order whose sphere of radius 10 around its ground
// point the segment meets; -1 for none.
int32_t PickCover(const Vec3& from, const Vec3& to);

}  // namespace SceneEditor
