// Track marks: the footprints, wheel imprints and track imprints a chassis
// leaves behind its owner, and the scrolling texture of a track mesh.
//
// Each mark kind (Actor::eTrack) follows one bone of the owner's skeleton,
// its tracer bone, and every time that bone has gone one step further asks
// the scene's particle manager for its effect on the ground under it; it can
// also scroll the texture of the mesh under another bone as the vehicle
// drives. The marks of one chassis form its set (Actor::eTracks), which the
// chassis owns and fills from the items of its block:
//
//   {track "left" {Tracer {Bone "track_l"} {Step 0.5} {View "fx/track"}}
//                 {TextureScroller {Bone "chain_l"} {Length 1.2}}}
//   {track_size 1.2 0.5}      // length and step of the marks named so far
//
// Distances in the data are metres; the marks keep world units (20 to the
// metre). A step that is not above eTrack::kMinimumSize and a length below
// it in magnitude are refused as the block is read, so tracing always moves
// on (a negative length scrolls the other way); one call of tracing lays at
// most kMaxMarksPerTrace marks and then takes up the line at the bone, so
// an owner that is put somewhere else draws no trail across the map.
//
// Marks are description data: copying a chassis copies them (a copied mark
// starts untraced and unbound), and nothing of them is saved. What they find
// in play (the territory, the bones, the mesh to scroll) the chassis hands
// them: the scene's territory when it takes the terrain under its owner
// (SetTerritory), the owner's root bone from its track update (BindBones).
//
// Quant thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tag.h"
#include "io/resource.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBone;
class eMultiMesh;
class eSDLReader;
class eTerritory;

namespace Actor {

// One mark kind of a chassis.
class eTrack : public eResource {
 public:
  // Tracing lays at most this many marks per call.
  static constexpr int32_t kMaxMarksPerTrace = 64;
  // Steps and lengths below this (after scaling) are refused.
  static constexpr float kMinimumSize = 0.00001f;

  eTrack();
  ~eTrack() override;
  eTrack(const eTrack&) = delete;
  eTrack& operator=(const eTrack&) = delete;

  // --- Resource slots ---------------------------------------------------------------
  // One item: "Tracer", "TextureScroller" or "TextureAnimator", each a list
  // of {keyword value} blocks; any other word goes to the resource layer. A
  // keyword the item does not take is the fatal "unexpected token"; a step
  // (Tracer) whose scaled value is not above kMinimumSize is the fatal
  // "Invalid tracer step", a length (TextureScroller, TextureAnimator) whose
  // scaled value is below it in magnitude "Invalid texture length" (a
  // negative length scrolls the other way).
  void Read(int32_t phase, eSDLReader& reader) override;
  // A blank mark with the defaults.
  tRef<eResource> New() const override;
  // The description part only: name, visibility, view, bones, step,
  // lengths and animation. Territory, tracing, the bones and mesh found,
  // the last mark and the scroll phase start afresh.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Play -------------------------------------------------------------------------
  // Finds the tracer, scroller and animator bones below the root (and the
  // mesh whose texture scrolls); without a tracer bone tracing stops. A null
  // root unbinds everything.
  void BindBones(eBone* root);
  // One tracing step: starts at the bone when moving and not tracing yet,
  // stops when not moving, else lays a mark every step along the way from
  // the last mark to the bone.
  void Trace(bool moving);
  // Moves the scrolled texture by a distance in world units.
  void Scroll(float distance);

  // --- Fields -----------------------------------------------------------------------
  const eTag& GetName() const { return name_; }
  void SetName(const eTag& name) { name_ = name; }
  eTerritory* GetTerritory() const { return territory_; }
  void SetTerritory(eTerritory* territory) { territory_ = territory; }
  bool IsVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool IsTracing() const { return tracing_; }
  const std::string& GetView() const { return view_; }
  // Normalised (lower case, '\' turned into '/').
  void SetView(const std::string& view);
  const eTag& GetTracerBoneName() const { return tracerBone_; }
  float GetStep() const { return step_; }
  void SetStep(float step) { step_ = step; }
  eBone* GetTracerBone() const { return tracerBoneObject_; }
  const Vec3& GetLastMark() const { return lastMark_; }
  const eTag& GetScrollerBoneName() const { return scrollerBone_; }
  float GetScrollerLength() const { return scrollerLength_; }
  void SetScrollerLength(float length) { scrollerLength_ = length; }
  eMultiMesh* GetScrollerMesh() const { return scrollerMesh_; }
  float GetScrollPhase() const { return scrollPhase_; }
  const eTag& GetAnimatorBoneName() const { return animatorBone_; }
  const eTag& GetAnimation() const { return animation_; }
  float GetAnimatorLength() const { return animatorLength_; }
  void SetAnimatorLength(float length) { animatorLength_ = length; }
  eBone* GetAnimatorBone() const { return animatorBoneObject_; }

 private:
  void ReadTracer(eSDLReader& reader);
  void ReadScroller(eSDLReader& reader);
  void ReadAnimator(eSDLReader& reader);
  // The effect at p, on the ground, turned as the tracer bone is.
  void LayMark(const Vec3& p);

  eTag name_;
  eTerritory* territory_ = nullptr;  // not owned: the scene's
  bool visible_ = true;
  bool tracing_ = false;
  std::string view_;
  eTag tracerBone_;
  float step_ = 10.0f;
  eBone* tracerBoneObject_ = nullptr;  // not owned: in the owner's skeleton
  Vec3 lastMark_ = Vec3::Zero;
  eTag scrollerBone_;
  float scrollerLength_ = 1.0f;
  // The texture modifier scrolled: the mesh of the first poly view found
  // under the scroller bone. Not owned.
  eMultiMesh* scrollerMesh_ = nullptr;
  float scrollPhase_ = 0.0f;
  eTag animatorBone_;
  eTag animation_;
  float animatorLength_ = 1.0f;
  eBone* animatorBoneObject_ = nullptr;  // not owned
};

// The marks of one chassis, in the order their `track` items first named
// them. The chassis owns one set; a set without marks is a chassis that
// lays none.
class eTracks {
 public:
  // The chassis block's keyword ids of the two items the set reads.
  static constexpr int32_t KeywordTrack = 167;
  static constexpr int32_t KeywordTrackSize = 168;

  eTracks();
  ~eTracks();
  eTracks(const eTracks&) = delete;
  eTracks& operator=(const eTracks&) = delete;

  // The chassis block hands every item here first, with the reader just
  // past the item's keyword: `track` (KeywordTrack) and `track_size`
  // (KeywordTrackSize) are read (a `track_size` before any mark is skipped
  // up to the item's end, which stays for the caller) and answer true; any
  // other keyword is left alone and answers false.
  [[nodiscard]] bool ReadItem(eSDLReader& reader, int32_t keyword);
  // `track`: the name, then the mark's items into the mark of that name
  // (made and appended when new; a second item of a name reads more into
  // the same mark).
  void AddTrack(eSDLReader& reader);
  // `track_size`: a length and a step, set on every mark named so far. A
  // step or length of zero is refused as in the mark's own items.
  void SetSize(eSDLReader& reader);

  // Visibility and view name, then a fresh copy of every mark of the other
  // set in place of this set's marks.
  void CopyFrom(const eTracks& other);

  // The owner's root bone (null unbinds).
  void BindBones(eBone* root);
  void SetTerritory(eTerritory* territory);
  // Every mark's tracing step, in order. The chassis calls it with true
  // after each movement step, and with false where the owner's motion is
  // broken off (physics takes the owner, the actor is deactivated) so that
  // no line joins where tracing stopped to where it starts again.
  void Trace(bool moving);
  // The first mark scrolls by the first distance, the second by the second;
  // further marks never scroll.
  void Scroll(float first, float second);
  // The mark of that name, or null.
  eTrack* Find(const eTag& name) const;

  // The set's visibility and view name pushed to every mark. No caller
  // today.
  void PushVisibility();
  void PushViewName();

  bool IsEmpty() const { return marks_.empty(); }
  const std::vector<tRef<eTrack>>& GetMarks() const { return marks_; }
  bool IsVisible() const { return visible_; }
  const std::string& GetViewName() const { return viewName_; }

 private:
  std::vector<tRef<eTrack>> marks_;
  std::string viewName_;
  bool visible_ = true;
};

}  // namespace Actor
