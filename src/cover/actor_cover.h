// The actor's cover part: the cover spot an actor holds (its own copy,
// reserved for it while it holds it) and the pose it takes there. Humans
// get their own part after loading; every other actor points at one shared
// empty part without an owner, on which every operation does nothing. The
// move-to-cover order, the placer and the behaviour states take and leave
// cover through it; the animation handler turns the state machine's state
// back into a pose; bullets, damage and target selection ask whether the
// cover protects its owner from a point.
//
// The pose table: the nineteen ways to stand, squat, lie or look out at the
// kinds of cover, each with the state tag of the human state machine that
// shows it. Poses are indices into it, 0 ("none") for no pose.
//
// The data block of the part, in a description or a scene file:
//   {sector x y {type "kind"} {wall ax ay bx by} {row n} {link id}}
// A `type` marks the cover for taking again once its owner is loaded.
//
// Lengths are world units. Quant thread and scene loading only.
#pragma once

#include <cstdint>

#include "actor/cover_spot.h"
#include "core/tag.h"
#include "io/resource.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Actor {

// The entity event an actor receives whenever its cover changes.
inline constexpr int32_t kEventCoverChanged = 29;

struct eCoverPose {
  int32_t index = 0;
  const char* name = "";
  // Bit k for each cover kind k the pose serves.
  uint32_t kinds = 0;
  // The side flags of the spot (Cover::SideOpen ...) and the pose's own bits.
  uint32_t actions = 0;
  eTag tag;
};

class eCover : public eResource {
 public:
  // The pose's own action bits.
  static constexpr uint32_t PoseExposed = 0x1;
  static constexpr uint32_t PoseHiding = 0x2;
  static constexpr uint32_t PosePeepA = 0x4;
  static constexpr uint32_t PosePeepB = 0x8;
  static constexpr uint32_t PoseStealthy = 0x10;
  static constexpr int32_t kPoseCount = 19;

  // The shared empty part has no owner.
  explicit eCover(eActor* owner = nullptr);
  ~eCover() override;

  // The one shared empty part.
  static eCover& Empty();

  // --- The block -------------------------------------------------------------------------
  // One `sector` entry; any other keyword inside it is the fatal "unexpected
  // token". With `lenient` (a scene file's block, outside input) a fault is
  // warned about and the rest of the block skipped instead.
  void Read(int32_t phase, eSDLReader& reader) override;
  void ReadSector(eSDLReader& reader, bool lenient);
  using eResource::Write;
  void Write(eSDLWriter& writer, uint32_t context) override;
  // Cover parts are never copied: each human makes its own.
  tRef<eResource> New() const override;

  // --- Taking and leaving ------------------------------------------------------------------
  // The current cover left first unless the part was loaded pending; then
  // the spot copied, the pose applied, the copy reserved for the owner and
  // event 29 sent.
  void SetCover(const Cover::eSpot& spot);
  // Leaves the cover held: the reservation released, the spot reset, event
  // 29.
  void Clear();
  // Checks the held spot again: 0 valid with a score, 1 valid, 2 invalid
  // (then the cover grid is told and the cover left); 2 without a cover.
  int32_t Validate();
  // After the owner is loaded: a pending cover is taken again.
  void ApplyPending();

  // --- Protection and facing ---------------------------------------------------------------
  bool IsCoveredFrom(const Vec3& point) const;
  // Moves the owner onto the spot; a directional spot also turns it away
  // from the cover line's front, or towards it with flip.
  void Orient(bool flip);
  // Orients the owner for the spot's kind and takes or requests the
  // chosen pose.
  void ApplyPose();

  // --- Poses -----------------------------------------------------------------------------
  int32_t ChoosePose() const;
  // The first pose serving the spot's kind whose actions share a bit with
  // the bits; 0 when none.
  int32_t FindPose(uint32_t bits) const;
  // The same among the poses whose actions also meet the spot's sides
  // towards the point.
  int32_t FindPoseToward(const Vec3& point, uint32_t bits) const;
  // The pose for the state, which becomes current unless it is 0.
  int32_t SetPoseFromState(const eTag& state);
  int32_t PoseFromState(const eTag& state) const;
  // Asks the pose (the weapon orders' position change): it becomes current
  // when the owner's state shows it already, else its state is requested.
  void RequestPose(int32_t pose);

  // The table's entry; entry 0 outside it.
  static const eCoverPose& GetPoseEntry(int32_t pose);
  static bool IsPoseExposed(int32_t pose) { return (GetPoseActions(pose) & PoseExposed) != 0; }
  static uint32_t GetPoseActions(int32_t pose) { return GetPoseEntry(pose).actions; }
  static const eTag& GetPoseTag(int32_t pose) { return GetPoseEntry(pose).tag; }

  // --- Observers ---------------------------------------------------------------------------
  bool HasSpot() const { return spot_.group != 0; }
  const Cover::eSpot& GetSpot() const { return spot_; }
  int32_t GetPose() const { return pose_; }
  int32_t GetStatus() const { return status_; }
  bool IsPending() const { return pending_; }
  eActor* GetOwner() const { return owner_; }

 private:
  // Whether the owner's current animation state carries the tag.
  bool StateHas(const eTag& tag) const;
  void Notify();

  int32_t pose_ = 0;
  int32_t status_ = 0;
  bool pending_ = false;
  Cover::eSpot spot_;
  eActor* owner_ = nullptr;
};

// The part behind an actor's cover handle, or null.
eCover* AsCover(eResource* resource);
const eCover* AsCover(const eResource* resource);

}  // namespace Actor
