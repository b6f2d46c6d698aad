// The placement collection: entities that stand on ground about to be
// reshaped, each with its placement offset (its matrix relative to what its
// placement constraint gives), so that once the ground changed each can be
// put back at the same offset over the new ground. Land extenders and the
// terrain tools fill one around every change.
//
// The collection holds soft links: an entity removed while the ground
// changed is passed over when the offsets are given back.
#pragma once

#include <cstddef>
#include <vector>

#include "core/soft_link.h"
#include "math/box2.h"
#include "math/mat34.h"

class eEntity;

namespace Entity {

class ePlacementCollection {
 public:
  ePlacementCollection() = default;
  ePlacementCollection(const ePlacementCollection&) = delete;
  ePlacementCollection& operator=(const ePlacementCollection&) = delete;

  // Adds every shown entity of the scene whose skeleton box overlaps the
  // area in the plane.
  void Collect(const Box2& area);
  // Adds the entity with its placement offset, unless it has a land
  // extender, is a linked game entity or is held already.
  void Add(eEntity* entity);
  // Gives every collected entity still in the world its saved offset back
  // (which places it by its constraint on the ground as it is now), then
  // empties the collection. Nothing while another collection restores: the
  // placing may reshape the ground again.
  void Restore();
  void Clear() { records_.clear(); }

  bool IsEmpty() const { return records_.empty(); }
  size_t Size() const { return records_.size(); }
  // The collected entity at the index; null once it is gone.
  eEntity* At(size_t index) const;

 private:
  struct eRecord {
    SoftLink<eEntity> entity;
    Mat34 offset;
  };
  std::vector<eRecord> records_;
};

}  // namespace Entity
