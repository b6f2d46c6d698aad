/*
 * Orders the shadow pass's items and rejects boxes that are empty, too far or out of view.
 * eCasterTest copies the frustum, the haze switch and the squared range when it is built, so a
 * later change to them needs a new test.
 */
#include "render/shadow/caster_items.h"

#include <algorithm>

#include "core/console.h"
#include "render/haze.h"
#include "render/material/material.h"

namespace Render::Shadow {
namespace {

Core::eConsoleVariable r_shadowDistance("r_shadowDistance", 0.75f);

const void* CasterTexture(const eCasterItem& item) {
  eMaterial* material = item.primitive ? item.primitive->material.Get() : nullptr;
  return material ? static_cast<const void*>(material->GetSurface(0)) : nullptr;
}

}  // namespace

void SortCasterItems(std::vector<eCasterItem>::iterator first, std::vector<eCasterItem>::iterator last) {
  // The library's sort is the quicksort with an insertion sort for short
  // ranges that this wants; the texture is asked only on a tie.
  std::sort(first, last, [](const eCasterItem& a, const eCasterItem& b) {
    const uint32_t wordA = a.GetWord();
    const uint32_t wordB = b.GetWord();
    // Flags fill the high half and outrank deformation: 0x00020001 sorts before 0x02000000.
    if (wordA != wordB) return wordA < wordB;
    // std::less gives unrelated pointers a consistent order, which a bare < does not promise.
    return std::less<const void*>()(CasterTexture(a), CasterTexture(b));
  });
}

float GetShadowRange() { return GetHaze().end * r_shadowDistance.GetFloat(); }

eCasterTest::eCasterTest(const eFrustum& frustum) : frustum_(frustum) {
  const eHaze& haze = GetHaze();
  hazed_ = haze.enabled;
  const float limit = GetShadowRange();
  limitSquared_ = limit * limit;
}

bool eCasterTest::Accepts(const Box3& box) const {
  constexpr float kNoExtent = 0.00001f;
  const float halfX = (box.max.x - box.min.x) * 0.5f;
  const float halfY = (box.max.y - box.min.y) * 0.5f;
  const float halfZ = (box.max.z - box.min.z) * 0.5f;
  // All three must be tiny; a flat box goes on to the other tests.
  if (halfX <= kNoExtent && halfY <= kNoExtent && halfZ <= kNoExtent) return false;
  // With a range of 300 the limit is 90000, so a box exactly 300 away fails.
  if (hazed_ && Box3::DistanceSquared(box, frustum_.E) >= limitSquared_) return false;
  return frustum_.IntersectsBox(box);
}

}  // namespace Render::Shadow
