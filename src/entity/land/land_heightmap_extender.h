// The map's own heightmap ("land"): the map terrain entity carries the
// terrain it was made with as a heightmap resource, which the territory
// stamps at the entity's position and turn. The description names it; the
// name is never written back:
//
//   {Extender "land" {Heightmap "map/land.hmp"}}
//
// Copies share the description's heightmap. The entity takes no placement
// constraint: the map stands where it was put.
#pragma once

#include "entity/land/land_extender.h"

class eHeightmap;

namespace Entity {

class eLandHeightmapExtender : public eLandExtender {
 public:
  enum : int32_t { kHeightmap = 109 };

  eLandHeightmapExtender() = default;
  // Lets the heightmap go.
  ~eLandHeightmapExtender() override;

  const char* GetServerName() const override { return "land"; }
  void OnAttach() override;
  void HandleEvent(const eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override;
  // The land copy, then the source's heightmap shared.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // The heightmap's cells as the stored transform places them: half extents
  // of 5 units a cell, turned by the transform's first row.
  void GetArea(eBoundingObb2& out) const override;
  // Stamps the heightmap within the rectangle at the owner's matrix, which
  // becomes the stored transform; whether there is a heightmap.
  bool Modify(const Rect* rect) override;

  // A game entity's "land" extender, or null.
  static eLandHeightmapExtender* Find(eEntity* entity);
  eHeightmap* GetHeightmap() const { return heightmap_; }

 private:
  explicit eLandHeightmapExtender(eBare bare) : eLandExtender(bare) {}
  void Release();

  eHeightmap* heightmap_ = nullptr;
};

}  // namespace Entity
