// Locomotion paths: what a move order hands to a chassis. A path is a queue
// of entries, each owning one trajectory segment, appended at the back only.
// `Prepare` cuts it into runs: a run ends where the unit must stand (a turn
// sharper than 0.005 rad, a change between forward and reverse, the end), and
// every entry of a run carries the distance from the path's start to that
// run's end. A cursor walks a prepared path by distance.
//
// Ownership: an entry owns its segment and is only moved, never copied; a
// copy of a whole path clones every segment, so no segment is owned twice.
// The cursor does not own its path.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "math/vec2.h"
#include "pather/trajectory.h"

namespace Locomotion {

// One entry of a path.
class eTask {
 public:
  static constexpr uint32_t FlagStop = 1u << 8;      // the unit stands at the end of this segment
  static constexpr uint32_t FlagRunStart = 1u << 9;  // a new run begins with this segment

  eTask() = default;
  eTask(std::unique_ptr<Trajectory::eBasic> segment, uint8_t leg)
      : segment_(std::move(segment)), length_(segment_ ? segment_->GetLength() : 0.0f), leg_(leg) {}
  virtual ~eTask() = default;
  eTask(eTask&&) noexcept = default;
  eTask& operator=(eTask&&) noexcept = default;
  eTask(const eTask&) = delete;
  eTask& operator=(const eTask&) = delete;

  // A new entry with the same values and a clone of the segment.
  eTask Clone() const;

  Trajectory::eBasic* GetSegment() const { return segment_.get(); }
  float GetStopDistance() const { return stopDistance_; }
  void SetStopDistance(float distance) { stopDistance_ = distance; }
  uint8_t GetLeg() const { return leg_; }
  void SetLeg(uint8_t leg) { leg_ = leg; }
  uint32_t GetFlags() const { return flags_; }
  bool HasFlag(uint32_t flag) const { return (flags_ & flag) != 0; }
  void SetFlag(uint32_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  // The segment's length, 0 without one. A segment's length is fixed when
  // it is made, so the entry keeps a copy: a cursor stepping over entries
  // then reads the entries alone, not every segment they own.
  float GetLength() const { return length_; }
  // The entry after this one in its path; null on the last and on an entry
  // in no path. A cursor steps on by it, reading the entry it stands on
  // rather than the path's queue.
  const eTask* GetNext() const { return next_.entry; }

 private:
  friend class ePath;

  // The link belongs to the entry's place in its path, not to its value:
  // an entry moved out of a path takes none along, and one moved into a
  // place keeps that place's.
  struct eNextLink {
    const eTask* entry = nullptr;
    eNextLink() = default;
    eNextLink(eNextLink&&) noexcept {}
    eNextLink& operator=(eNextLink&&) noexcept { return *this; }
  };

  std::unique_ptr<Trajectory::eBasic> segment_;
  float length_ = 0.0f;
  float stopDistance_ = 0.0f;
  uint8_t leg_ = 0;
  uint32_t flags_ = 0;
  eNextLink next_;
};

class ePath {
 public:
  ePath() = default;
  // The moved-from path is left empty.
  ePath(ePath&& other) noexcept;
  ePath& operator=(ePath&& other) noexcept;
  // Clones every segment.
  ePath(const ePath& other);
  ePath& operator=(const ePath& other);

  int32_t GetCount() const { return static_cast<int32_t>(tasks_.size()); }
  bool IsEmpty() const { return tasks_.empty(); }
  const eTask& operator[](int32_t index) const { return tasks_[static_cast<size_t>(index)]; }
  // An entry to edit: the total is summed again when next asked.
  eTask& operator[](int32_t index) {
    totalKnown_ = false;
    return tasks_[static_cast<size_t>(index)];
  }
  const eTask& Back() const { return tasks_.back(); }
  eTask& Back() {
    totalKnown_ = false;
    return tasks_.back();
  }
  // The sum of the segments' lengths, in entry order. Kept as entries are
  // appended: every cursor that starts over asks it.
  float GetTotalLength() const;

  // Appends an entry (the builders' way for any segment).
  eTask& Append(eTask task);
  // Appends a line from `from` to `to`.
  eTask& AddLine(uint8_t leg, const Vec2& from, const Vec2& to);
  // AddLine when the points differ by more than 0.00001 in x or in y.
  bool AddLineIfDistinct(uint8_t leg, const Vec2& from, const Vec2& to);
  // When the points differ by more than 0.00001 in x or in y, appends an
  // arc from `from` to `to` about the centre, turning the given way.
  bool AddArc(uint8_t leg, const Vec2& from, const Vec2& to, const Vec2& centre, float radius, bool counterClockwise);

  // The whole path is driven the other way: code 1 becomes 0 and every
  // other code becomes 1 (so a sideways segment, reversed twice, runs
  // forward).
  void Reverse();
  // Marks the runs, their stop points and every entry's stop distance;
  // again after an edit gives the same marks.
  void Prepare();

 private:
  // Appends without touching the total, linking the old last entry.
  eTask& PushBack(eTask task);

  std::deque<eTask> tasks_;
  mutable float total_ = 0.0f;
  mutable bool totalKnown_ = true;
};

// A position on a path, by entry and parameter.
class eCursor {
 public:
  // At the start of the path: entry 0, t 0, nothing travelled; the total is
  // the sum of the segment lengths.
  void Init(const ePath* path);
  // Moves by the distance along the path (backwards when negative), never
  // past either end.
  void Advance(float distance) {
    if (!task_) return;
    // Most steps end within the current segment: Step's last case, inline.
    const float covered = length_ * t_;
    if (distance > 0.0f && covered + distance < length_) {
      t_ = (covered + distance) / length_;
      travelled_ += distance;
      return;
    }
    while (distance != 0.0f) distance = Step(distance);
  }
  // Whether the cursor stands on the end of a segment that carries the stop
  // flag (at t = 0 of an entry, the previous entry's end).
  bool AtStop() const;
  // The point and the facing at the cursor; false (nothing written) on an
  // empty path.
  bool GetPoint(Vec2& out) const;
  bool GetDirection(Vec2& out) const;
  // Both at once (Trajectory::eBasic::Sample).
  bool Sample(Vec2& point, Vec2& direction) const {
    if (!segment_) return false;
    segment_->Sample(t_, point, direction);
    return true;
  }

  int32_t GetEntry() const { return entry_; }
  float GetT() const { return t_; }
  float GetTravelled() const { return travelled_; }
  float GetTotal() const { return total_; }
  const ePath* GetPath() const { return path_; }

 private:
  // One step of Advance: within the entry, or to a neighbouring one; the
  // remaining distance comes back.
  float Step(float distance);
  void SetEntry(int32_t entry);
  // Onto `next_`, which is not null.
  void StepOn();
  // The entry after the current one, and its segment asked for early.
  void FindNext();

  // The current entry, its segment and its length, kept beside its index:
  // path following steps a thousand cursors a quant, and reaching a
  // segment through the path's queue and its entry every step costs more
  // than the step's arithmetic. Entries of a queue stay where they are while
  // the path grows at the back. The next entry is kept too, so that the step
  // onto it reads the cursor and that entry, and the one after it is found
  // through that entry's own link, not the path's queue; null on the last
  // entry (the path may have grown since: it is asked again).
  const eTask* task_ = nullptr;
  const eTask* next_ = nullptr;
  const Trajectory::eBasic* segment_ = nullptr;
  float length_ = 0.0f;
  int32_t entry_ = 0;
  float t_ = 0.0f;
  float travelled_ = 0.0f;
  float total_ = 0.0f;
  const ePath* path_ = nullptr;
};

}  // namespace Locomotion
