// Questions about the entities of the scene that the view pyramid answers:
// which stand in a box, and a walk over a list of them.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "math/box3.h"

class eEntity;

namespace Entity {

// Appends every entity whose model's box (as the view pyramid holds it)
// overlaps the box, each once, descending only into cells whose box does.
void CollectInBox(const Box3& box, std::vector<eEntity*>& out);

// A walk over a list of entities.
class eIterator {
 public:
  eIterator() = default;
  explicit eIterator(std::vector<eEntity*> entities) : entities_(std::move(entities)) {}

  // The next entity, or null at the end (and ever after).
  eEntity* Next() { return next_ < entities_.size() ? entities_[next_++] : nullptr; }
  void Reset(std::vector<eEntity*> entities) {
    entities_ = std::move(entities);
    next_ = 0;
  }

 private:
  std::vector<eEntity*> entities_;
  size_t next_ = 0;
};

}  // namespace Entity
