// The views' calls into the bones they hang on (view/services.h), answered
// by the bone tree.
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "math/box3.h"
#include "render/services.h"
#include "view/services.h"
#include "view/view.h"

namespace {

// These bindings are namespace constants, set up during static initialisation. The order between
// source files is not fixed there, so no other static initialiser may count on these calls being
// answered. The bone is used unchecked and must not be null.
const Core::tBinding g_boneHasParameter(View::BoneCalls().hasParameter, [](const eBone* bone, const char* name) {
  return bone->HasParameter(eTag(name));
});

const Core::tBinding g_boneRequestUpdate(View::BoneCalls().requestUpdate, [](eBone* bone) {
  // A bone outside any skeleton has nobody to mark, and the request is dropped.
  if (eSkeleton* skeleton = bone->GetSkeleton()) skeleton->MarkBonesChanged();
});

const Core::tBinding g_boneFindBone(View::BoneCalls().findBone,
                                    [](eBone* root, const eTag& name) { return root->FindBone(name); });

// The lambda returns by value, so its result is a copy of the matrix as it stands at the call.
const Core::tBinding g_boneWorldMatrix(View::BoneCalls().getWorldMatrix,
                                       [](eBone* bone) { return bone->GetWorldMatrix(); });

// The list holds plain pointers that keep no view alive; use it while the bones still hold their
// views.
const Core::tBinding g_boneCollectViews(View::BoneCalls().collectViews, [](eBone* bone, int kind) {
  std::vector<eView*> views;
  bone->CollectViews(kind, views);
  return views;
});

const Core::tBinding g_boneTint(View::BoneCalls().getTint, [](const eBone* bone) { return bone->GetColor(); });

// Also a copy: adding or removing entries in it does not touch the bone.
const Core::tBinding g_boneViews(View::BoneCalls().getViews, [](const eBone* bone) { return bone->GetViews(); });

const Core::tBinding g_boneAttachView(View::BoneCalls().attachView,
                                      [](eBone* bone, eView* view, uint8_t lodLevel, bool andCoarser) {
                                        bone->AttachView(view, lodLevel, andCoarser);
                                      });

const Core::tBinding g_boneGetName(View::BoneCalls().getName, [](const eBone* bone) { return bone->GetName(); });

const Core::tBinding g_boneTransformStamp(View::BoneCalls().getTransformStamp,
                                          [](const eBone* bone) { return bone->GetChangeCounter(); });

// Direct children only, in the bone's own order, and as plain pointers that hold no reference.
const Core::tBinding g_boneChildren(View::BoneCalls().getChildren, [](eBone* bone) {
  std::vector<eBone*> children;
  for (const tRef<eBone>& child : bone->GetChildren()) children.push_back(child.Get());
  return children;
});

// An effect's variants: its model's modifiers, applied quietly (a prototype
// has nobody to tell).
const Core::tBinding g_boneApplyTexMod(View::BoneCalls().applyTexMod, [](eBone* bone, const eTag& tag) {
  // A plain bone has no modifiers and is passed over without an error; the cast lets a null bone
  // through in the same way.
  if (eSkeleton* skeleton = dynamic_cast<eSkeleton*>(bone)) skeleton->SetTexMod(tag, true);
});

const Core::tBinding g_boneTexModSets(View::BoneCalls().getTexModTags, [](eBone* bone) {
  const eSkeleton* skeleton = dynamic_cast<const eSkeleton*>(bone);
  // A bone that is no skeleton gives an empty list, so callers need no case of their own for it.
  return skeleton ? skeleton->GetTexModNames() : std::vector<eTag>();
});

// The shadow pass's word for a view: 0x4 when it has a box and is not
// hidden, 0x100 when it casts, 0x200 when it receives no shadow; the box
// in world space, from the bone it hangs on.
const Core::tBinding g_viewShadowBox(Render::Services::Views().getViewShadowBox,
                                     [](const eView& constView, Box3& box) -> uint16_t {
                                       auto& view = const_cast<eView&>(constView);
                                       eBone* owner = view.GetOwner();
                                       // A view that hangs on no bone is taken to stand in world
                                       // space already.
                                       const Mat34 world = owner ? owner->GetWorldMatrix() : Mat34::Identity;
                                       Box3 bounds;
                                       const int kind = view.GetBounds(bounds, world);
                                       // The box is left untouched here. The reverse does not
                                       // hold: a hidden view that receives shadows but casts none
                                       // also answers 0, with its box filled in.
                                       if (kind == eView::BoundsNone) return 0;
                                       if (kind == eView::BoundsLocal) {
                                         Vec3 corners[8];
                                         Box3::TransformedCorners(bounds, corners, world);
                                         // Starting from a corner keeps the origin out of the box.
                                         // All eight corners are needed because a turned box
                                         // grows: a square of side 2 turned by 45 degrees about z
                                         // is about 2.83 wide.
                                         box = Box3(corners[0], corners[0]);
                                         for (const Vec3& corner : corners) box.Extend(corner);
                                       } else {
                                         // Any other kind is taken as being in world space, which
                                         // GetBounds can deliver since it was given the matrix.
                                         box = bounds;
                                       }
                                       // Hiding clears only this bit; the two below are set
                                       // regardless, so a hidden caster still answers 0x100.
                                       uint16_t word = view.HasFlag(eView::FlagHidden) ? 0 : 0x4;
                                       if (view.HasFlag(eView::FlagCastShadows)) word |= 0x100;
                                       // The sense is inverted: the bit marks a view that does not
                                       // receive.
                                       if (!view.HasFlag(eView::FlagGetShadows)) word |= 0x200;
                                       return word;
                                     });

}  // namespace
