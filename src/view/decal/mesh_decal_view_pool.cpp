/*
 * Routes a bone's decal calls to the decal view that stores them. The static calls find the bone's
 * pool by its view kind; casting makes a missing pool, removing does not. The pool picks or makes
 * the view for the material and order value, and that view does the projecting and keeps the
 * record. The views share the pool's key counter, so a decal can be removed without knowing which
 * view holds it.
 */
#include "view/decal/mesh_decal_view_pool.h"

#include <algorithm>

#include "render/sprite/sprite.h"
#include "view/services.h"

eMeshDecalViewPool::~eMeshDecalViewPool() = default;

uint32_t eMeshDecalViewPool::CastOnBone(eBone* bone, eSprite& sprite, const Mat34& decal, int32_t order,
                                        bool matchByTexture) {
  const tRef<eMeshDecalViewPool> pool = GetForBone(bone);
  return pool ? pool->Cast(sprite, decal, order, matchByTexture) : 0;
}

void eMeshDecalViewPool::RemoveOnBone(eBone* bone, uint32_t key) {
  if (!bone) return;
  // A bone without a pool has no decals to remove.
  for (const ViewEntry& entry : View::BoneCalls().getViews(bone)) {
    if (entry.view && entry.view->GetKind() == KindMeshDecalPool) {
      if (auto* pool = dynamic_cast<eMeshDecalViewPool*>(entry.view.Get())) pool->Remove(key);
      return;
    }
  }
}

tRef<eMeshDecalViewPool> eMeshDecalViewPool::GetForBone(eBone* bone) {
  if (!bone) return {};
  for (const ViewEntry& entry : View::BoneCalls().getViews(bone)) {
    if (entry.view && entry.view->GetKind() == KindMeshDecalPool) {
      return tRef<eMeshDecalViewPool>(dynamic_cast<eMeshDecalViewPool*>(entry.view.Get()));
    }
  }
  tRef<eMeshDecalViewPool> pool(new eMeshDecalViewPool(), kAdoptRef);
  View::BoneCalls().attachView(bone, pool.Get(), 0, false);
  View::BoneCalls().attachView(bone, pool.Get(), 1, false);
  // Attaching makes the bone the owner; until a bone tree does, the pool
  // still casts on the bone it was made for.
  pool->SetOwner(bone);
  return pool;
}

tRef<eResource> eMeshDecalViewPool::New() const { return tRef<eResource>(new eMeshDecalViewPool(), kAdoptRef); }

eResource* eMeshDecalViewPool::CopyFrom(const eResource& source, uint32_t flags) {
  eView::CopyFrom(source, flags);
  const auto* pool = dynamic_cast<const eMeshDecalViewPool*>(&source);
  if (!pool) return this;
  // The counter comes along with the decals, so that the copy goes on counting after the keys its
  // copied decals hold.
  nextKey_ = pool->nextKey_;
  views_.clear();
  for (const tRef<eMeshDecalView>& view : pool->views_) {
    const tRef<eResource> instance = view->Instance(flags);
    views_.emplace_back(dynamic_cast<eMeshDecalView*>(instance.Get()));
  }
  return this;
}

void eMeshDecalViewPool::Draw(Render::eContext& context, const Mat34& world) {
  for (const tRef<eMeshDecalView>& view : views_) view->Draw(context, world);
}

uint32_t eMeshDecalViewPool::Cast(eSprite& sprite, const Mat34& decal, int32_t order, bool matchByTexture) {
  Render::eMaterial* material = sprite.GetMaterial();
  eMeshDecalView* chosen = nullptr;
  for (const tRef<eMeshDecalView>& view : views_) {
    if (view->GetOrder() != order) continue;
    Render::eMaterial* own = view->GetMaterial();
    // By texture, a null material on either side never matches; by material, two nulls do.
    const bool same = matchByTexture ? own && material && own->GetBitmap(0) == material->GetBitmap(0) : own == material;
    if (same) {
      chosen = view.Get();
      break;
    }
  }
  if (!chosen) {
    tRef<eMeshDecalView> view(new eMeshDecalView(tRef<Render::eMaterial>(material), order), kAdoptRef);
    // The new view goes before the first one of a higher order value, so behind its equals: with
    // 1, 3, 3 held, a 2 lands at index 1 and a 3 at the end.
    const auto later = std::find_if(views_.begin(), views_.end(),
                                    [order](const tRef<eMeshDecalView>& v) { return v->GetOrder() > order; });
    views_.insert(later, view);
    chosen = view.Get();
    // Must precede the cast, which projects onto the poly views of the view's owner bone.
    if (chosen->GetOwner() != GetOwner()) chosen->SetOwner(GetOwner());
  }
  const uint32_t key = nextKey_;
  const uint32_t result = chosen->Cast(key, sprite, decal);
  // After 0xFFFFFFFF comes 1, since 0 means no hit. A failed cast leaves its key to the next one,
  // though a view made for it stays.
  if (result != 0) nextKey_ = nextKey_ == 0xFFFFFFFF ? 1 : nextKey_ + 1;
  return result;
}

void eMeshDecalViewPool::Remove(uint32_t key) {
  for (const tRef<eMeshDecalView>& view : views_) view->Remove(key);
}
