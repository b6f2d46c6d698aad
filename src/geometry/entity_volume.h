// A hit volume of a game entity as the body simulators read it: the flag word
// that says what it takes part in, its world matrix, its trace volume, and
// the density and material of its description. The entities are not built
// yet; they will take this record over with the rest of the volume (the bone
// it is fixed to, its sides, its overlaps).
#pragma once

#include <cstdint>

#include "core/referenced.h"
#include "geometry/trace_volume.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"

namespace Physics {
class eMaterialRecord;
}

namespace Entity {

class eVolume {
 public:
  // Flag bit 4 ("contact"): the volume takes part in contacts with other
  // entities' volumes.
  static constexpr uint16_t kContact = 1u << 4;
  // Flag bit 5 ("contact_ground"): a physical volume, sampled for contacts
  // with the ground and the water.
  static constexpr uint16_t kContactGround = 1u << 5;

  // The shared description's part that physics reads.
  struct eDescription {
    float density = 1.0f;
    // Null: the default material.
    const Physics::eMaterialRecord* material = nullptr;
  };

  // Brings the world matrix up to date with the bone the volume is fixed to.
  // Bones come with the entities; until then the matrix is what its owner
  // set.
  void Sync() {}

  // "visible", "bullet", "obstacle", "contact", "contact_ground", "blast" and
  // "select" by default.
  uint16_t flags = 0xFB;
  Mat34 world = Mat34::Identity;
  tRef<TraceVolume::eObject> traceVolume;
  eDescription description;
};

}  // namespace Entity
