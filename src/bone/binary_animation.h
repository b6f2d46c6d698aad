// Keyframed bone animations: the ".anm" files that sequence and blend
// animations play. The whole file is read into memory and turned into
// tables once; every animation definition that names the file shares them.
//
// The file is a run of chunks, each a four-letter tag followed directly by
// its content (no length fields):
//
//   "EANM" version (at least 0x30000)
//   "FRMS" frame count N (frame numbers 0 .. N-1)
//   "BMAP" bone count B (at most 255), then B names: length, bytes
//   frames until the data ends, each
//     "FRMN" number, then records "BONE" index {"MATR" 12 floats |
//            "VISI" int | "MESH" size bytes}...
//     "FRM2" 16-bit number, 8-bit count, then count records of an 8-bit
//            index, 16-bit flags and the fields the flags announce
//
// A bone name may end in "_lod<n>": the entry then serves the views of level
// of detail n. Every frame holds one key (rotation, position) for each bone
// that has transforms; a frame that leaves a bone out repeats its previous
// key, and a record that gives only a position or only a rotation keeps the
// other part. Visibility switches and mesh data are events of their frame.
//
// Files come from data and mods, so every read is checked against the bytes
// left: a length, size or count that reaches past the end, or a chunk cut
// short, ends the load with "Truncated animation chunk - <file>", never with
// a read past the buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "io/resource.h"
#include "math/mat34.h"
#include "math/quaternion.h"
#include "math/vec3.h"

class eBinaryAnimation : public eResource {
 public:
  // A frame of the file: its keys are keys[firstKey .. firstKey + slots per
  // frame), its events events[firstEvent .. firstEvent + eventCount).
  struct eFrame {
    int32_t number = 0;
    int32_t firstKey = 0;
    int32_t firstEvent = 0;
    int32_t eventCount = 0;
  };

  // One entry of the bone map.
  struct eBoneEntry {
    uint8_t mirrored = 0;  // the bone's z axis is negated
    eTag name;
    int32_t keySlot = -1;  // -1: the bone has no transform keys
  };

  struct eKey {
    Quat rotation;
    Vec3 position;
  };

  // What changes on a bone when its frame is reached.
  struct eEvent {
    static constexpr uint8_t Hide = 0;
    static constexpr uint8_t Show = 1;
    static constexpr uint8_t Unchanged = 2;

    uint8_t bone = 0;  // index into the bone map
    uint8_t visibility = Unchanged;
    std::unique_ptr<std::vector<uint8_t>> meshData;  // null: none
    uint8_t lod = 0;                                 // the level of detail of the bone map entry
  };

  // A named file (the name is quoted by load errors).
  explicit eBinaryAnimation(std::string fileName = std::string());

  // The resource layer's binary load: the whole stream, then the tables.
  // "Animation already loaded" when frames exist.
  void LoadBinary(IO::eStream& stream) override;
  // The tables from the bytes of a file.
  void LoadBytes(const uint8_t* data, size_t size);

  // Turns the keys of the first bone of that name by the angle (radians)
  // about the axis, in every frame: key := r x key. A name without keys
  // changes nothing.
  void RotateBoneKeys(const eTag& name, const Vec3& axis, float angle);

  // --- The tables -----------------------------------------------------------------
  int32_t GetLastFrame() const { return lastFrame_; }
  const std::vector<eFrame>& GetFrames() const { return frames_; }
  const std::vector<eBoneEntry>& GetBoneMap() const { return boneMap_; }
  // A copy of the entry named "placement"; an empty name when none.
  const eBoneEntry& GetPlacement() const { return placement_; }
  const std::vector<eKey>& GetKeys() const { return keys_; }
  const std::vector<eEvent>& GetEvents() const { return events_; }
  int32_t GetSlotsPerFrame() const { return slotsPerFrame_; }
  bool HasMeshData() const { return hasMeshData_; }
  bool IsRotated() const { return rotated_; }
  void SetRotated() { rotated_ = true; }
  const std::string& GetFileName() const { return fileName_; }

  // The key of a bone map entry with transforms in frame record f.
  const eKey& GetKey(size_t frame, const eBoneEntry& entry) const {
    return keys_[static_cast<size_t>(frames_[frame].firstKey + entry.keySlot)];
  }
  // A key as a local transform: the quaternion's rows, the z row negated
  // for a mirrored bone, the position as translation.
  static Mat34& KeyToMatrix(Mat34& out, const eKey& key, bool mirrored);
  // The index of the frame record whose number is the largest at or below
  // the frame (0 when none is), by bisection over the records.
  size_t FindFrame(float frame) const;

 private:
  class eLoader;

  std::string fileName_;
  int32_t lastFrame_ = 0;
  std::vector<eFrame> frames_;
  std::vector<eBoneEntry> boneMap_;
  eBoneEntry placement_;
  std::vector<eKey> keys_;
  std::vector<eEvent> events_;
  int32_t slotsPerFrame_ = 0;
  bool hasMeshData_ = false;
  bool rotated_ = false;
};

// A resource that holds a file's raw bytes: its binary load reads the
// stream's whole remaining length into a buffer it owns.
class eResourceBinary : public eResource {
 public:
  void LoadBinary(IO::eStream& stream) override;
  const std::vector<uint8_t>& GetBytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};
