// A hit volume as the body simulators read it: the flag word that says what
// it takes part in, its world matrix, its trace volume, and the density and
// material of its shared description. The entities own the whole volume
// (the bone it is fixed to, its sides, its overlaps); theirs derives from
// this record and keeps the world matrix in step with its bone (Sync).
#pragma once

#include <cstdint>
#include <memory>

#include "core/referenced.h"
#include "core/tag.h"
#include "geometry/trace_volume.h"
#include "math/mat34.h"
#include "platform/counted_ref.h"

namespace Physics {

class eMaterialRecord;

class eVolumeRecord {
 public:
  // Flag bit 4 ("contact"): the volume takes part in contacts with other
  // entities' volumes.
  static constexpr uint16_t kContact = 1u << 4;
  // Flag bit 5 ("contact_ground"): a physical volume, sampled for contacts
  // with the ground and the water.
  static constexpr uint16_t kContactGround = 1u << 5;
  // "visible", "bullet", "obstacle", "contact", "contact_ground", "blast" and
  // "select".
  static constexpr uint16_t kDefaultFlags = 0xFB;

  // The part of the shared description that physics reads; counted, shared
  // by every volume made from one description.
  struct eDescription : eReferenced {
    float density = 1.0f;
    // Null: the default material. Counted, so that a record dropped from
    // the material table stays valid for as long as a description holds it.
    std::shared_ptr<const eMaterialRecord> material;
  };

  // A record with a description of its own.
  eVolumeRecord() : description(new eDescription(), kAdoptRef) {}
  explicit eVolumeRecord(tRef<eDescription> shared) : description(std::move(shared)) {}
  eVolumeRecord(const eVolumeRecord&) = default;
  eVolumeRecord& operator=(const eVolumeRecord&) = default;
  virtual ~eVolumeRecord() = default;

  // Brings the world matrix up to date with what the volume is fixed to;
  // a record without a bone keeps the matrix its owner set.
  virtual void Sync() {}
  // The volume's name (its description's first tag), by which an
  // interaction context kept over a save finds it again; a bare record has
  // none.
  virtual const eTag& GetName() const { return eTag::Empty(); }

  uint16_t flags = kDefaultFlags;
  Mat34 world = Mat34::Identity;
  tRef<TraceVolume::eObject> traceVolume;
  tRef<eDescription> description;
};

}  // namespace Physics
