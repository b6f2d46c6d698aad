// A bone state record: how one bone of an entity's model differs from the
// model's definition (moved, turned, hidden, disabled, a joint's value, the
// mesh animation its mesh shows, the animations running), with the bone's
// path in the tree, so that a saved scene keeps only what changed. The
// skeleton decides which bones it writes and wraps each record in a
// "BoneSave" block:
//
//   {BoneSave "hull turret" {Orientation 0 1 0 -1 0 0 0 0 1} {Visible 0}
//       {Value 0.3 -0.2 -1} {Animations {"aim" 12 1 0 7}}}
//
// The path names the bones from the root's child down to the bone, joined by
// single blanks; the root's own name is not part of it. A name may hold
// blanks itself ("left arm"): the path is followed along every child whose
// name fits it. A path through an unnamed bone, or one that fits two bones
// (two siblings of one name, or "left arm" as both a bone of that name and
// the "arm" below "left"), names no bone for sure: such a record is not
// applied.
//
// A socket joint keeps its direction's x and y in Value; z is the positive
// root unless a third number, -1, says it points down, and 0 when x and y
// reach the unit circle (the joint aims along the ground).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bone/animation.h"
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
  // How a path resolves.
  enum eLookup { Found, Missing, Ambiguous };
  // The bone of the path below the root: each child whose name, followed by
  // a blank or the end, begins what is left of the path takes the rest; the
  // root for an empty path. Found when exactly one bone fits the whole path,
  // Ambiguous when more do, Missing when none does (an unnamed bone fits no
  // name).
  eLookup Locate(const eBone& root, const eBone*& bone) const;
  // The bone when the path names exactly one, else null.
  const eBone* FindBone(const eBone& root) const;
  eBone* FindBone(eBone& root) const;

  // The quoted path, then the blocks (an unknown keyword is "unexpected
  // token").
  void Read(eSDLReader& reader);
  // The path, then Orientation, Position, Value, Visible, Enabled,
  // LastMeshAnimator and Animations, each only when present.
  void Write(eSDLWriter& writer) const;

  // Whether the record carries running animations (the top bone of a model
  // is saved only then).
  bool HasAnimations() const { return !animations.empty(); }

  Mat3 orientation = Mat3::Identity;
  Vec3 position;
  float value = 0.0f;
  float value2 = 0.0f;
  // -1: a socket's direction points down (z < 0).
  float valueSign = 1.0f;
  eTag lastMeshAnimator;
  std::vector<Bone::eAnimationState> animations;
  uint8_t present = 0;
  uint8_t switches = 0;
  std::string path;
};
