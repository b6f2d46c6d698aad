// What a skeleton knows of the entity that owns it. The entity sits above the
// bones, so it implements this interface and hands it to its skeleton; the
// skeleton reads the owner's state word, position and kind bits through it
// (its box updates and shadow switches depend on them) and sends it entity
// events (an animation that ends, event 5); an animation that moves its
// entity places the owner through it.
#pragma once

#include <cstdint>
#include <string>

#include "math/mat34.h"
#include "math/vec3.h"

namespace Bone {

class eSkeletonOwner {
 public:
  // Bits of the owner's state word the skeleton reads.
  static constexpr uint32_t StatePrototype = 0x80;         // a description's prototype: boxes stay
  static constexpr uint32_t StateNoGroupMesh = 0x4000000;  // bit 26: kept out of the mesh groups

  // The owner's 32-bit state word.
  virtual uint32_t GetOwnerState() const = 0;
  // The owner's world position.
  virtual const Vec3& GetOwnerPosition() const = 0;
  // The owner's kind bits: 1 game entity, 2 actor, 4 human.
  virtual uint8_t GetOwnerKind() const = 0;
  // Whether the owner is the scene's placeholder entity (its boxes stay).
  virtual bool IsScenePlaceholder() const = 0;
  // An entity event {kind, first, second} for the owner.
  virtual void SendOwnerEvent(int32_t kind, intptr_t first, intptr_t second) = 0;
  // The owner's name in log lines.
  virtual std::string GetOwnerDebugName() const = 0;
  // The world matrix the owner's placement constraint gives for a position
  // and a forward direction.
  virtual void ConstrainOwner(Mat34& out, const Vec3& position, const Vec3& direction) = 0;
  // The owner stands at the world matrix and hears that it moved and turned.
  virtual void MoveOwner(const Mat34& world) = 0;

 protected:
  ~eSkeletonOwner() = default;
};

}  // namespace Bone
