/*
 * Turns the motion of a skeleton's bones into marks on the ground and a scrolling mesh texture.
 * Reading a track block fills a mark with bone names, a view and distances scaled to world units;
 * binding then looks those names up under a root bone. From there tracing measures how far the
 * tracer bone has gone since the last mark and hands effects to the particle manager, while
 * scrolling shifts the bound mesh's texture. Marks need a bound bone, a territory and a view
 * before they lay anything, and the set passes its calls on to them in the order they were named.
 */
#include "chassis/track_marks.h"

#include <cmath>
#include <utility>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "math/mat34.h"
#include "scene/terrain/territory.h"
#include "view/mesh/multi_mesh.h"
#include "view/particle/particle_manager.h"
#include "view/poly_view.h"
#include "view/view.h"

namespace Actor {

namespace {

// The source the reading's fatal errors name.
constexpr const char* kTraceSource = "eChassisTrace";
// Data-file metres to world units.
constexpr float kTrackDataScale = 20.0f;
// A way shorter than this (squared) has no direction.
constexpr float kTraceMinimumSquared = 1e-10f;

// The ids that Read and the three item readers switch on. All the words share one list, so a word
// in the wrong item is still recognised, and it is the item's switch that refuses it.
enum eTrackKeyword : int32_t {
  kTrackBone = 246,
  kTrackStep = 247,
  kTrackView = 248,
  kTrackTracer = 249,
  kTrackTextureAnimator = 250,
  kTrackTextureScroller = 251,
  kTrackAnimation = 252,
  kTrackLength = 253,
};

eSDLKeyword* g_trackKeywords = nullptr;
const eSDLKeyword g_kwTrackBone(g_trackKeywords, "Bone", kTrackBone);
const eSDLKeyword g_kwTrackStep(g_trackKeywords, "Step", kTrackStep);
const eSDLKeyword g_kwTrackView(g_trackKeywords, "View", kTrackView);
const eSDLKeyword g_kwTrackTracer(g_trackKeywords, "Tracer", kTrackTracer);
const eSDLKeyword g_kwTrackAnimator(g_trackKeywords, "TextureAnimator", kTrackTextureAnimator);
const eSDLKeyword g_kwTrackScroller(g_trackKeywords, "TextureScroller", kTrackTextureScroller);
const eSDLKeyword g_kwTrackAnimation(g_trackKeywords, "Animation", kTrackAnimation);
const eSDLKeyword g_kwTrackLength(g_trackKeywords, "Length", kTrackLength);

// A bone or animation name: lower case, interned; empty gives the empty tag.
eTag ReadTrackTag(eSDLReader& reader) { return eTag(reader.GetString()); }

// A step in world units; refused unless above the minimum, so that tracing
// always moves on.
float ScaleTracerStep(float value) {
  const float step = value * kTrackDataScale;
  // Written as a negated comparison so that NaN is refused too. A step of 0.5 becomes 10 units.
  if (!(step > eTrack::kMinimumSize)) Error::Report(kTraceSource, __LINE__, "Invalid tracer step");
  return step;
}

// A texture length in world units; its sign gives the scrolling direction.
float ScaleTextureLength(float value) {
  const float length = value * kTrackDataScale;
  // Only the magnitude is tested, so -1.2 passes as -24. Keeping the length off zero matters
  // because Scroll divides by it.
  if (!(std::fabs(length) >= eTrack::kMinimumSize)) Error::Report(kTraceSource, __LINE__, "Invalid texture length");
  return length;
}

// Reads the {keyword value} blocks of one item, handing each keyword to
// `take`, which answers whether the item allows it.
template <class Take>
void ReadTrackItem(eSDLReader& reader, Take&& take) {
  // The callback must consume exactly the keyword's value, since the block's end is expected
  // straight after it.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int32_t keyword = reader.GetKeywordId();  // a word of no list: "unexpected token"
    if (!take(keyword)) Error::Report(kTraceSource, __LINE__, "unexpected token");
    reader.ExpectBlockEnd();
  }
}

// The mesh of the first poly view of the bone that has one, else of its
// children, depth first.
eMultiMesh* FindScrolledMesh(eBone& bone) {
  // The bone's own views are tried before its children, and a poly view without a mesh does not
  // end the search.
  for (const ViewEntry& entry : bone.GetViews()) {
    if (!entry.view || entry.view->GetKind() != eView::KindPoly) continue;
    auto* view = dynamic_cast<ePolyView*>(entry.view.Get());
    if (view != nullptr && view->GetMesh() != nullptr) return view->GetMesh();
  }
  for (const tRef<eBone>& child : bone.GetChildren()) {
    if (!child) continue;
    if (eMultiMesh* mesh = FindScrolledMesh(*child)) return mesh;
  }
  return nullptr;
}

eBone* FindTrackBone(eBone* root, const eTag& name) {
  // An item that was never read leaves its bone name empty, which means no bone rather than a
  // search for an empty name.
  if (root == nullptr || name.IsEmpty()) return nullptr;
  return root->FindBone(name);
}

// The actor whose skeleton the bone belongs to, or null.
eActor* TrackBoneOwner(eBone& bone) {
  eSkeleton* skeleton = bone.GetSkeleton();
  if (skeleton == nullptr) return nullptr;
  return dynamic_cast<eActor*>(skeleton->GetOwner());
}

}  // namespace

// --- eTrack -------------------------------------------------------------------------------

eTrack::eTrack() = default;

eTrack::~eTrack() = default;

void eTrack::SetView(const std::string& view) {
  view_ = view;
  eResourceName::NormalizeBytes(view_.data(), view_.size());
}

void eTrack::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  // The list is needed for the peek to see this file's words as keywords. It has to be popped on
  // both ways out, and before the resource layer reads, so that these words do not leak into other
  // blocks.
  reader.PushKeywordList(g_trackKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kTrackTracer:
      ReadTracer(reader);
      break;
    case kTrackTextureScroller:
      ReadScroller(reader);
      break;
    case kTrackTextureAnimator:
      ReadAnimator(reader);
      break;
    default:
      // An inner keyword standing where an item belongs.
      Error::Report(kTraceSource, __LINE__, "unexpected token");
  }
  reader.PopKeywordList();
}

// Only the fields named in the item are set, so a second Tracer item for the same mark changes
// some and keeps the rest.
void eTrack::ReadTracer(eSDLReader& reader) {
  ReadTrackItem(reader, [&](int32_t keyword) {
    switch (keyword) {
      case kTrackBone:
        tracerBone_ = ReadTrackTag(reader);
        return true;
      case kTrackStep:
        step_ = ScaleTracerStep(reader.GetFloat());
        return true;
      case kTrackView:
        SetView(reader.GetString());
        return true;
      default:
        return false;
    }
  });
}

void eTrack::ReadScroller(eSDLReader& reader) {
  ReadTrackItem(reader, [&](int32_t keyword) {
    switch (keyword) {
      case kTrackBone:
        scrollerBone_ = ReadTrackTag(reader);
        return true;
      case kTrackLength:
        scrollerLength_ = ScaleTextureLength(reader.GetFloat());
        return true;
      default:
        return false;
    }
  });
}

void eTrack::ReadAnimator(eSDLReader& reader) {
  ReadTrackItem(reader, [&](int32_t keyword) {
    switch (keyword) {
      case kTrackBone:
        animatorBone_ = ReadTrackTag(reader);
        return true;
      case kTrackAnimation:
        animation_ = ReadTrackTag(reader);
        return true;
      case kTrackLength:
        animatorLength_ = ScaleTextureLength(reader.GetFloat());
        return true;
      default:
        return false;
    }
  });
}

tRef<eResource> eTrack::New() const { return tRef<eResource>(new eTrack(), kAdoptRef); }

eResource* eTrack::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eTrack*>(&source);
  // A source of another type gives only its resource part. The play state is not assigned below;
  // it is fresh because eTracks::CopyFrom copies into a mark just made by New.
  if (other == nullptr) return this;
  name_ = other->name_;
  visible_ = other->visible_;
  view_ = other->view_;
  tracerBone_ = other->tracerBone_;
  step_ = other->step_;
  scrollerBone_ = other->scrollerBone_;
  scrollerLength_ = other->scrollerLength_;
  animatorBone_ = other->animatorBone_;
  animation_ = other->animation_;
  animatorLength_ = other->animatorLength_;
  return this;
}

void eTrack::BindBones(eBone* root) {
  // Cleared first, so a failed lookup cannot leave a pointer into a skeleton bound earlier.
  scrollerMesh_ = nullptr;
  if (eBone* scroller = FindTrackBone(root, scrollerBone_)) scrollerMesh_ = FindScrolledMesh(*scroller);
  // The animator's bone is looked up and kept; nothing plays its animation.
  animatorBoneObject_ = FindTrackBone(root, animatorBone_);
  tracerBoneObject_ = FindTrackBone(root, tracerBone_);
  // Ending the trace here makes a bone bound later start a new line at its own position instead of
  // joining the old one.
  if (tracerBoneObject_ == nullptr) Trace(false);
}

void eTrack::Trace(bool moving) {
  if (!tracing_ && moving && tracerBoneObject_ != nullptr) {
    tracing_ = true;
    lastMark_ = tracerBoneObject_->GetWorldMatrix().T;
    return;  // no mark at the start point
  }
  if (!tracing_) return;
  if (!moving || tracerBoneObject_ == nullptr) {
    tracing_ = false;
    return;
  }

  const Vec3 bone = tracerBoneObject_->GetWorldMatrix().T;
  Vec3 way;
  bone.Minus(way, lastMark_);
  float distance = 0.0f;
  // This direction is only a placeholder: with no way to go the distance stays 0 and the loop
  // below does not run for a positive step.
  Vec3 direction(0.0f, 0.0f, 1.0f);
  if (way.LengthSquared() > kTraceMinimumSquared) {
    distance = way.Length();
    direction = Vec3(way.x / distance, way.y / distance, way.z / distance);
  }
  int32_t laid = 0;
  // The remainder carries over because lastMark_ stops at the last mark, not at the bone. With
  // step 10 and a way of 25, marks fall at 10 and 20; if the bone then goes 7 further in line, the
  // way is 12 and one more falls at 30. A way of exactly one step lays nothing yet.
  while (distance > step_) {
    // With step 10 the limit is reached after 640 units: a way of 645 ends normally with 5 left
    // over, while one of 700 lays 64 marks and drops the rest.
    if (laid == kMaxMarksPerTrace) {
      // Too far for one call (the owner was put somewhere else): the line
      // goes on from the bone rather than across the map.
      lastMark_ = bone;
      return;
    }
    // The position moves on even if LayMark then lays nothing, so a hidden mark builds up no
    // backlog to be laid when it is shown again.
    lastMark_.SetAddScaled(lastMark_, direction, step_);
    LayMark(lastMark_);
    distance -= step_;
    ++laid;
  }
}

void eTrack::LayMark(const Vec3& p) {
  if (territory_ == nullptr || !visible_ || tracerBoneObject_ == nullptr || view_.empty()) return;
  eParticleManager* particles = eParticleManager::Current();
  if (particles == nullptr) return;
  // A copy of the bone's matrix keeps its rotation; only the position is replaced, with the height
  // taken from the terrain instead of the bone.
  Mat34 transform = tracerBoneObject_->GetWorldMatrix();
  transform.T = Vec3(p.x, p.y, territory_->GetHeight(p));
  particles->Add(TrackBoneOwner(*tracerBoneObject_), view_, transform, true, true);
}

void eTrack::Scroll(float distance) {
  if (scrollerMesh_ == nullptr) return;
  const float phase = scrollPhase_ + distance / scrollerLength_;
  if (!std::isfinite(phase)) return;  // a broken distance leaves the texture where it is
  // Dropping whole turns keeps the phase between -1 and 1, so it loses no precision over a long
  // drive. With length 24, a distance of 30 from phase 0 gives 1.25 and leaves 0.25; driving back
  // 30 instead leaves -0.25.
  scrollPhase_ = phase - std::trunc(phase);
  scrollerMesh_->SetTextureOffset(true, 0.0f, -scrollPhase_);
}

// --- eTracks ------------------------------------------------------------------------------

eTracks::eTracks() = default;

eTracks::~eTracks() = default;

// The answer tells the caller whether the item was taken; on false the reader has not been
// touched.
bool eTracks::ReadItem(eSDLReader& reader, int32_t keyword) {
  switch (keyword) {
    case KeywordTrack:
      AddTrack(reader);
      return true;
    case KeywordTrackSize:
      if (marks_.empty()) {
        // Nothing to size yet: the rest of the item is passed over, its
        // terminator left for the caller.
        (void)reader.SkipBlock(true);
      } else {
        SetSize(reader);
      }
      return true;
    default:
      return false;
  }
}

void eTracks::AddTrack(eSDLReader& reader) {
  const eTag name(reader.GetString());
  // Looking the name up first keeps names unique in the set, so Find has one match at most.
  eTrack* mark = Find(name);
  if (mark == nullptr) {
    tRef<eTrack> added(new eTrack(), kAdoptRef);
    added->SetName(name);
    if (marks_.empty()) viewName_ = added->GetView();
    marks_.push_back(added);
    mark = added.Get();
  }
  mark->Load(reader);
}

void eTracks::SetSize(eSDLReader& reader) {
  // Length comes first, then step, and both are read and checked before any mark changes. Values
  // of 1.2 and 0.5 give 24 and 10 units. Marks named later keep their own values, and a later item
  // of a mark can still override these.
  const float length = ScaleTextureLength(reader.GetFloat());
  const float step = ScaleTracerStep(reader.GetFloat());
  for (const tRef<eTrack>& mark : marks_) {
    mark->SetScrollerLength(length);
    mark->SetAnimatorLength(length);
    mark->SetStep(step);
  }
}

void eTracks::CopyFrom(const eTracks& other) {
  // Without this check, copying a set onto itself would clear the very marks it is about to read.
  if (&other == this) return;
  visible_ = other.visible_;
  viewName_ = other.viewName_;
  marks_.clear();
  marks_.reserve(other.marks_.size());
  for (const tRef<eTrack>& source : other.marks_) {
    tRef<eResource> blank = source->New();
    blank->CopyFrom(*source, 0);
    // The cast relies on eTrack::New making an eTrack. No kAdoptRef here, because blank still
    // holds its own reference and drops it at the end of the pass.
    marks_.push_back(tRef<eTrack>(static_cast<eTrack*>(blank.Get())));
  }
}

void eTracks::BindBones(eBone* root) {
  for (const tRef<eTrack>& mark : marks_) mark->BindBones(root);
}

// Reaches only the marks present now; one added afterwards has no territory, and so lays nothing,
// until this is called again.
void eTracks::SetTerritory(eTerritory* territory) {
  for (const tRef<eTrack>& mark : marks_) mark->SetTerritory(territory);
}

void eTracks::Trace(bool moving) {
  for (const tRef<eTrack>& mark : marks_) mark->Trace(moving);
}

void eTracks::Scroll(float first, float second) {
  // Which mark gets which distance depends on the order of the track items in the data, not on
  // their names.
  if (!marks_.empty()) marks_[0]->Scroll(first);
  if (marks_.size() > 1) marks_[1]->Scroll(second);
}

eTrack* eTracks::Find(const eTag& name) const {
  for (const tRef<eTrack>& mark : marks_) {
    if (mark->GetName() == name) return mark.Get();
  }
  return nullptr;
}

void eTracks::PushVisibility() {
  for (const tRef<eTrack>& mark : marks_) mark->SetVisible(visible_);
}

// Replaces the view each mark read for itself, so marks with different effects end up sharing one.
void eTracks::PushViewName() {
  for (const tRef<eTrack>& mark : marks_) mark->SetView(viewName_);
}

}  // namespace Actor
