// What the bone tests share: a view that records its draws and answers a
// kind, a box and a name as the test sets them; the same view made by the
// model format's "VolumeView" from a file name ("mesh_5.tview": a view of
// kind 5 named "mesh"; no file is read); reading a model from text; and an
// owner for skeletons.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "bone/skeleton_owner.h"
#include "io/resource.h"
#include "io/resource_name.h"
#include "testsupport/io/text_data.h"
#include "view/view.h"

namespace BoneTests {

class eRecordingView : public eView {
 public:
  explicit eRecordingView(int kind = KindPoly) : kind_(kind) {}

  int GetKind() const override { return kind_; }
  tRef<eResource> New() const override { return tRef<eResource>(new eRecordingView(kind_), kAdoptRef); }
  eResource* CopyFrom(const eResource& source, uint32_t flags) override {
    eView::CopyFrom(source, flags);
    if (const auto* other = dynamic_cast<const eRecordingView*>(&source)) {
      bounds = other->bounds;
      boundsKind = other->boundsKind;
    }
    return this;
  }
  int GetBounds(Box3& box, const Mat34& world) override {
    (void)world;
    box = bounds;
    return boundsKind;
  }
  void Draw(Render::eContext& context, const Mat34& world) override {
    (void)context;
    (void)world;
    Draws().push_back(this);
  }

  // Every draw of any recording view, in order.
  static std::vector<const eRecordingView*>& Draws() {
    static std::vector<const eRecordingView*> draws;
    return draws;
  }

  Box3 bounds;
  int boundsKind = BoundsNone;

 private:
  int kind_;
};

// A new recording view of the kind, named.
inline tRef<eRecordingView> MakeView(int kind, const char* name) {
  tRef<eRecordingView> view(new eRecordingView(kind), kAdoptRef);
  view->SetName(eTag(name));
  return view;
}

// "<name>_<kind>.tview" as a recording view of that kind and name.
inline tRef<eResource> MakeViewFromName(const eResourceName& name) {
  const std::string base = name.GetPart(eResourceName::PartBase);
  const size_t cut = base.rfind('_');
  const int kind = cut == std::string::npos ? eView::KindPoly : std::stoi(base.substr(cut + 1));
  tRef<eRecordingView> view = MakeView(kind, base.substr(0, cut).c_str());
  return tRef<eResource>(view.Get());
}

inline const eResourceKindRegistrar g_recordingViewKind({".tview", nullptr, true, &MakeViewFromName});

// A bone read from the body of a model block (no signature).
inline tRef<eBone> ReadModel(const std::string& body) {
  IoTests::eTextReader reader(body);
  tRef<eBone> bone(new eBone(), kAdoptRef);
  bone->Load(*reader);
  reader->Close();
  return bone;
}

// An entity as a skeleton sees it.
class eOwner : public Bone::eSkeletonOwner {
 public:
  uint32_t GetOwnerState() const override { return state; }
  const Vec3& GetOwnerPosition() const override { return position; }
  uint8_t GetOwnerKind() const override { return kind; }
  bool IsScenePlaceholder() const override { return false; }
  void SendOwnerEvent(int32_t eventKind, intptr_t first, intptr_t second) override {
    events.push_back(eventKind);
    // An animation's end: the code and the name.
    if (eventKind == 5)
      endings.push_back({static_cast<int32_t>(first), reinterpret_cast<const eTag*>(second)->GetText()});
    if (onEvent) onEvent();
  }
  std::string GetOwnerDebugName() const override { return "owner"; }
  // No constraint: the position on the ground plane, facing the direction.
  void ConstrainOwner(Mat34& out, const Vec3& at, const Vec3& direction) override {
    Vec3 forward(direction.x, direction.y, 0.0f);
    if (forward.LengthSquared() <= 0.0f) forward = Vec3::UnitX;
    forward.ScaleToLength(1.0f);
    out.R0 = forward;
    out.R1 = Vec3(-forward.y, forward.x, 0.0f);
    out.R2 = Vec3::UnitZ;
    out.T = at;
  }
  // As the entity does: the skeleton follows the owner's world matrix.
  void MoveOwner(const Mat34& world) override {
    moves.push_back(world);
    if (skeleton) skeleton->SetLocalMatrix(world);
  }

  uint32_t state = 0;
  Vec3 position;
  uint8_t kind = 0;
  std::vector<int32_t> events;
  struct eEnding {
    int32_t code;
    std::string name;
    bool operator==(const eEnding&) const = default;
  };
  std::vector<eEnding> endings;
  std::vector<Mat34> moves;
  std::function<void()> onEvent;
  eSkeleton* skeleton = nullptr;
};

}  // namespace BoneTests
