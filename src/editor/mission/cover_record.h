// The cover records of the cover manager's working list: the places where
// soldiers take cover, as the cover database hands them to the editor and
// takes them back (editor/services.h, the cover group). Automatic covers are
// the database's own spots, of which the designer sets only the name, the
// priority and the "off" switch; manual covers are the designer's, placed
// and turned freely.
//
// One working list exists for the program (CoverList). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/tag.h"

namespace Cover {

// The number of cover kinds ("none" .. "terrain_lie").
inline constexpr int32_t kKindCount = 13;

struct eRecord {
  // Flag bits: 0 used by the database while matching, 1 off, 2 automatic,
  // 3..6 the kind.
  static constexpr uint16_t kMatched = 0x1;
  static constexpr uint16_t kOff = 0x2;
  static constexpr uint16_t kAutomatic = 0x4;
  static constexpr int kKindShift = 3;
  static constexpr uint16_t kKindMask = 0xF << kKindShift;
  static constexpr uint16_t kNoEntity = 0xFFFF;

  bool IsOff() const { return (flags & kOff) != 0; }
  void SetOff(bool off) { flags = static_cast<uint16_t>(off ? (flags | kOff) : (flags & ~kOff)); }
  bool IsAutomatic() const { return (flags & kAutomatic) != 0; }
  int32_t GetKind() const { return (flags & kKindMask) >> kKindShift; }
  // Kinds outside 0..12 are kept to the four bits the flags hold.
  void SetKind(int32_t kind) {
    flags = static_cast<uint16_t>((flags & ~kKindMask) | ((static_cast<uint32_t>(kind) << kKindShift) & kKindMask));
  }
  // Whether the database keeps the record when the list is handed back:
  // every record except automatic ones that are on, unnamed and without
  // priority (those it generates again by itself).
  bool IsWorthStoring() const { return !IsAutomatic() || IsOff() || !name.IsEmpty() || priority != 0; }

  eTag name;
  // The ground position; the height is the terrain's under it.
  float x = 0.0f;
  float y = 0.0f;
  // Radians: the way the cover faces.
  float direction = 0.0f;
  // The entity the cover belongs to (kNoEntity, the 16-bit -1: none) and
  // the offset from it.
  uint16_t entity = kNoEntity;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  int16_t priority = 0;
  uint16_t flags = 0;
};

}  // namespace Cover

namespace SceneEditor {

// The program's one working list of covers.
std::vector<Cover::eRecord>& CoverList();

}  // namespace SceneEditor
