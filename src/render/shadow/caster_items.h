// The shadow pass's small services: the caster items and their sort before
// the caster pass, the caster visibility test that the view pyramid's
// shadow query applies, and the search for an object of a kind in a spatial
// cell tree (the map mesh's shadow part). None of them keeps state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/box3.h"
#include "math/frustum.h"
#include "render/primitive.h"

namespace Render::Shadow {

// One primitive of the caster pass: a copy the item owns, the vertex mode of
// its material (0 none, 1 SKIN, 2 WIND_GLOBAL, 3 WIND) and the item flags.
struct eCasterItem {
  static constexpr uint16_t TextureFactor = 0x0001;  // bit 4 of the primitive's shader key
  static constexpr uint16_t Opaque = 0x0002;         // drawn without alpha test
  static constexpr uint16_t NotSmooth = 0x0200;

  std::unique_ptr<ePrimitive> primitive;
  uint16_t deformation = 0;
  uint16_t flags = 0;

  // The sort's word: the deformation low, the flags high.
  uint32_t GetWord() const { return static_cast<uint32_t>(deformation) | (static_cast<uint32_t>(flags) << 16); }
  bool IsOpaque() const { return (flags & Opaque) != 0; }
  bool IsSmooth() const { return (flags & NotSmooth) == 0; }
};

// Groups the items by flags, then deformation, then texture surface (asked
// only when two words are equal); in place, not stable.
void SortCasterItems(std::vector<eCasterItem>::iterator first, std::vector<eCasterItem>::iterator last);

// The haze's end x r_shadowDistance: how far shadows reach while the haze
// is on.
float GetShadowRange();

// Whether a caster's box can throw a shadow into the main view: a box with
// no extent fails; with the haze on, one whose nearest point lies at least
// the haze's end x r_shadowDistance from the frustum's apex fails;
// otherwise the frustum decides.
class eCasterTest {
 public:
  explicit eCasterTest(const eFrustum& frustum);
  bool Accepts(const Box3& box) const;
  const eFrustum& GetFrustum() const { return frustum_; }

 private:
  eFrustum frustum_;
  bool hazed_ = false;
  float limitSquared_ = 0.0f;
};

// Depth first through a spatial cell tree: first the cell's own objects
// (Objects()), in order, the first whose GetKind() equals kind (any kind
// when kind is negative) and whose Check() answers 1 goes to `found` and the
// search stops with false; then each child cell (Children()) the same way.
// True means nothing was found, and `found` is left as it was.
template <class Cell, class Object>
bool FindObjectOfKind(const Cell& cell, Object*& found, int32_t kind) {
  for (Object* object : cell.Objects()) {
    if ((kind < 0 || object->GetKind() == kind) && object->Check() == 1) {
      found = object;
      return false;
    }
  }
  for (const Cell* child : cell.Children()) {
    if (!FindObjectOfKind(*child, found, kind)) return false;
  }
  return true;
}

}  // namespace Render::Shadow
