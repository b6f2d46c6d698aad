// A bone state record: how one bone of an entity's model differs from the
// model's definition (moved, turned, hidden, disabled, a joint's value), with
// the bone's path in the tree, so that a saved scene keeps only what changed.
// The skeleton decides which bones it writes and wraps each record in a
// "BoneSave" block:
//
//   {BoneSave "hull turret" {Orientation 0 1 0 -1 0 0 0 0 1} {Visible 0}}
//
// The path names the bones from the root's child down to the bone, joined by
// single blanks; the root's own name is not part of it.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "math/mat3.h"
#include "math/vec3.h"

class eBone;
class eSDLReader;
class eSDLWriter;

class eBoneState {
 public:
  // What the record holds.
  static constexpr uint8_t PresentOrientation = 0x01;
  static constexpr uint8_t PresentPosition = 0x02;
  static constexpr uint8_t PresentEnabled = 0x04;
  static constexpr uint8_t PresentVisible = 0x08;
  static constexpr uint8_t PresentValue = 0x10;
  static constexpr uint8_t PresentValue2 = 0x20;
  // The switches.
  static constexpr uint8_t SwitchVisible = 0x01;
  static constexpr uint8_t SwitchEnabled = 0x02;

  // The path of the bone below the root (walking up to, not including, it).
  void SetPath(const eBone& bone, const eBone* root);
  // The bone of the path below the root: for each name the first direct
  // child of that name; the root for an empty path; null when a name is
  // missing.
  const eBone* FindBone(const eBone& root) const;
  eBone* FindBone(eBone& root) const;

  // The quoted path, then the blocks (an unknown keyword is "unexpected
  // token").
  void Read(eSDLReader& reader);
  // The path, then Orientation, Position, Value, Visible, Enabled and
  // LastMeshAnimator, each only when present.
  void Write(eSDLWriter& writer) const;

  // Whether the record carries running animations (the top bone of a model
  // is saved only then). Animations are not saved yet.
  bool HasAnimations() const { return false; }

  Mat3 orientation = Mat3::Identity;
  Vec3 position;
  float value = 0.0f;
  float value2 = 0.0f;
  eTag lastMeshAnimator;
  uint8_t present = 0;
  uint8_t switches = 0;
  std::string path;
};
