/*
 * Ties an actor to a cover spot: reads and writes the spot as a block, takes and leaves it, and
 * finds the pose that suits it. A spot that was read stays pending until ApplyPending hands it to
 * SetCover, which turns the actor, asks its state machine for a pose, reserves the spot and sends
 * the change event. The pose table serves both directions: ChoosePose goes from the spot's kind to
 * a pose and its state tag, SetPoseFromState from a state tag back to a pose. Pose 0 means that
 * none was found.
 */
#include "cover/actor_cover.h"

#include <cmath>
#include <string>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/fsm_records.h"
#include "core/error.h"
#include "core/format.h"
#include "cover/cover_grid.h"
#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/vec2.h"
#include "scene/id_registries.h"

namespace Actor {

namespace {

enum : int32_t {
  kCoverBlock = 322,
  kSector = 323,
  kWall = 324,
  kRow = 325,
  kType = 326,
  kLink = 327,
};

eSDLKeyword* g_actorCoverKeywords = nullptr;
const eSDLKeyword g_kwCover(g_actorCoverKeywords, "cover", kCoverBlock);
const eSDLKeyword g_kwSector(g_actorCoverKeywords, "sector", kSector);
const eSDLKeyword g_kwWall(g_actorCoverKeywords, "wall", kWall);
const eSDLKeyword g_kwRow(g_actorCoverKeywords, "row", kRow);
const eSDLKeyword g_kwType(g_actorCoverKeywords, "type", kType);
const eSDLKeyword g_kwLink(g_actorCoverKeywords, "link", kLink);

// Below this squared length a cover line has no direction of its own.
constexpr float kCoverTiny = 0.00001f;

// One pose as plain data. Bit n of kinds says that the pose serves spot kind n, so 0xe serves the
// kinds 1, 2 and 3; actions is a bit set that the searches match against sides and wanted actions.
struct ePoseRow {
  const char* name;
  uint32_t kinds;
  uint32_t actions;
  const char* tag;
};

// The row number is the pose number, and the state lists below and ChoosePose use these numbers as
// literals, so a row inserted in the middle would shift them. The order also ranks the poses,
// since the searches return the first match. Row 0 serves no kind and is therefore never found by
// a search.
constexpr ePoseRow kPoseRows[eCover::kPoseCount] = {
    {"none", 0x0, 0x0, "down"},
    {"look_hide", 0xe, 0x22, "look-out"},
    {"look_left_peep", 0xa, 0x5, "peep-left-in"},
    {"look_left", 0xa, 0x81, "look-left-in"},
    {"look_left_stealth", 0xa, 0x91, "look-sleft-in"},
    {"look_right_peep", 0xc, 0x9, "peep-right-in"},
    {"look_right", 0xc, 0x101, "look-right-in"},
    {"look_right_stealth", 0xc, 0x111, "look-sright-in"},
    {"snipe", 0x10, 0x41, "snipe"},
    {"snipe_squat", 0x10, 0x22, "squat-cover"},
    {"squat", 0x20, 0x61, "squat-cover"},
    {"squat_hide", 0x20, 0x2, "squat-hide"},
    {"open_lie", 0x100, 0x63, "down"},
    {"hide_stand", 0x40, 0x22, "up"},
    {"hide_squat", 0x80, 0x22, "squat-cover"},
    {"bush_stand", 0x200, 0x22, "up"},
    {"bush_squat", 0x400, 0x22, "squat"},
    {"bush_lie", 0x800, 0x22, "down"},
    {"terrain_lie", 0x1000, 0x61, "down"},
};

// Built on first use: the tags are interned names.
const eCoverPose* PoseTable() {
  // The table is never freed, so references handed out by GetPoseEntry stay valid until the
  // program ends.
  static const auto* table = [] {
    auto* poses = new eCoverPose[eCover::kPoseCount];
    for (int32_t i = 0; i < eCover::kPoseCount; ++i) {
      poses[i].index = i;
      poses[i].name = kPoseRows[i].name;
      poses[i].kinds = kPoseRows[i].kinds;
      poses[i].actions = kPoseRows[i].actions;
      poses[i].tag = eTag(kPoseRows[i].tag);
    }
    return poses;
  }();
  return table;
}

// The range test on kind keeps the shift defined; pose is not tested and must be a valid row. Kind
// 5 gives the mask 0x20, which the rows 10 and 11 carry.
bool Serves(int32_t pose, int32_t kind) {
  return kind >= 0 && kind < 32 && (PoseTable()[pose].kinds & (1u << static_cast<uint32_t>(kind))) != 0;
}

// The state tags each kind of spot turns into poses, in the order tested.
struct eStatePose {
  const char* tag;
  int32_t pose;
};

struct eStateList {
  const eStatePose* entries;
  int32_t count;
};

constexpr eStatePose kCornerStates[] = {{"peep-left-in", 2},  {"peep-right-in", 5}, {"look-left-in", 3},
                                        {"look-right-in", 6}, {"look-sleft-in", 4}, {"look-sright-in", 7},
                                        {"look-out", 1}};
// The same tag stands for different poses: "squat" is pose 9 here and 10, 14 or 16 in other lists,
// so a state can be turned into a pose only together with the spot.
constexpr eStatePose kSnipeStates[] = {{"snipe", 8}, {"squat", 9}};
constexpr eStatePose kSquatLieStates[] = {{"squat", 10}, {"squat-hide", 11}};
constexpr eStatePose kHideStandStates[] = {{"up", 13}, {"squat", 14}, {"down", 12}, {"snipe", 8}};
constexpr eStatePose kHideSquatStates[] = {{"squat", 14}, {"down", 12}, {"snipe", 8}};
constexpr eStatePose kOpenLieStates[] = {{"down", 12}, {"snipe", 8}, {"squat", 9}};
constexpr eStatePose kBushStandStates[] = {{"up", 15}, {"squat", 14}, {"down", 12}, {"snipe", 8}};
constexpr eStatePose kBushSquatStates[] = {{"squat", 16}, {"up", 15}, {"down", 12}, {"snipe", 8}};
constexpr eStatePose kBushLieStates[] = {{"down", 17}, {"squat", 16}, {"up", 15}, {"snipe", 8}};
constexpr eStatePose kTerrainLieStates[] = {{"down", 18}, {"squat", 16}, {"up", 15}, {"snipe", 8}};

template <size_t N>
constexpr eStateList ListOf(const eStatePose (&entries)[N]) {
  return {entries, static_cast<int32_t>(N)};
}

// The group is tested first, so all corner spots share one list whatever their kind. A kind
// without a list gives a count of 0, and PoseFromState then finds nothing.
eStateList StatesOf(const Cover::eSpot& spot) {
  if (spot.group == Cover::GroupCorner) return ListOf(kCornerStates);
  switch (spot.kind) {
    case Cover::KindSnipeCover:
      return ListOf(kSnipeStates);
    case Cover::KindSquatLie:
      return ListOf(kSquatLieStates);
    case Cover::KindHideStand:
      return ListOf(kHideStandStates);
    case Cover::KindHideSquat:
      return ListOf(kHideSquatStates);
    case Cover::KindOpenLie:
      return ListOf(kOpenLieStates);
    case Cover::KindBushStand:
      return ListOf(kBushStandStates);
    case Cover::KindBushSquat:
      return ListOf(kBushSquatStates);
    case Cover::KindBushLie:
      return ListOf(kBushLieStates);
    case Cover::KindTerrainLie:
      return ListOf(kTerrainLieStates);
    default:
      return {nullptr, 0};
  }
}

const eTag& DownTag() {
  static const eTag tag("down");
  return tag;
}

// A block's fault: fatal in a description, warned about in a scene file,
// whose block is then skipped to its end.
bool Fault(eSDLReader& reader, bool lenient, const char* what) {
  if (!lenient) Error::Report("eActorCover", __LINE__, "unexpected token");
  Error::WarningFmt("eActorCover", __LINE__, eFormat("Cover block: %1%; the rest of the block is skipped") << what);
  (void)reader.SkipBlock(true);
  return false;
}

// Leaves out unchanged on a fault and returns false, so the caller can stop before it stores a
// half-read value.
bool ReadNumber(eSDLReader& reader, bool lenient, float& out) {
  if (!reader.Peek(eSDLToken::Number)) return Fault(reader, lenient, "a number expected");
  out = reader.GetFloat();
  return true;
}

bool ReadInteger(eSDLReader& reader, bool lenient, int32_t& out) {
  if (!reader.Peek(eSDLToken::Int)) return Fault(reader, lenient, "an integer expected");
  out = reader.GetInt();
  return true;
}

}  // namespace

eCover::eCover(eActor* owner) : owner_(owner) {}

eCover::~eCover() = default;

// The shared cover of actors without one of their own. It has no owner, so SetCover, Clear and
// Validate return early and never change it.
eCover& eCover::Empty() {
  // Never released: actors of every description point at it.
  static eCover* const empty = [] {
    auto* part = new eCover(nullptr);
    part->AddRef();
    return part;
  }();
  return *empty;
}

// Gives null for a null resource and for a resource of another class.
eCover* AsCover(eResource* resource) { return dynamic_cast<eCover*>(resource); }
const eCover* AsCover(const eResource* resource) { return dynamic_cast<const eCover*>(resource); }

// --- The block ------------------------------------------------------------------------------

void eCover::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_actorCoverKeywords);
  // Only a leading sector keyword is handled here. Anything else goes to the base class, and the
  // keyword list is popped first so that the base does not read with this block's words.
  if (!reader.Peek(eSDLToken::Keyword, kSector)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  (void)reader.GetKeywordId();
  ReadSector(reader, false);
  reader.PopKeywordList();
}

// Reads the position and then inner blocks in any order; a repeated block overwrites the earlier
// one. It pushes the keyword list itself, so it does not depend on the caller having done so, and
// each way out has to pop it again.
void eCover::ReadSector(eSDLReader& reader, bool lenient) {
  reader.PushKeywordList(g_actorCoverKeywords);
  Vec2 at;
  if (!ReadNumber(reader, lenient, at.x) || !ReadNumber(reader, lenient, at.y)) {
    reader.PopKeywordList();
    return;
  }
  spot_.position = at;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    // 0 is none of the keywords, so a block that starts with something else ends in the default
    // case.
    const int32_t keyword = reader.Peek(eSDLToken::Keyword) ? reader.GetKeywordId() : 0;
    bool read = true;
    switch (keyword) {
      case kType: {
        if (!reader.Peek(eSDLToken::String)) {
          read = Fault(reader, lenient, "a kind's name expected");
          break;
        }
        spot_.SetKind(Cover::GetKindByName(reader.GetString()));
        // Only a type block makes the spot pending; without one ApplyPending does not take the
        // position that was read.
        pending_ = true;
        break;
      }
      case kWall: {
        float line[4] = {};
        for (float& value : line) {
          if (!(read = ReadNumber(reader, lenient, value))) break;
        }
        // The break above left only the loop; this one leaves the case, so that a line with
        // missing numbers never reaches the spot.
        if (!read) break;
        spot_.a = Vec2(line[0], line[1]);
        spot_.b = Vec2(line[2], line[3]);
        spot_.directional = true;
        break;
      }
      case kRow:
        read = ReadInteger(reader, lenient, spot_.row);
        break;
      case kLink: {
        int32_t id = -1;
        if (!(read = ReadInteger(reader, lenient, id))) break;
        // An id this load does not know links nothing, so that a loaded
        // cover never points at an unrelated entity.
        spot_.link.entity = -1;
        // The range is tested before the cast, which would otherwise turn 65536 into id 0.
        if (id >= 0 && id <= 0xFFFF) {
          auto entity = static_cast<uint16_t>(id);
          Scene::RemapEntityId(entity);
          if (Scene::FindEntity(entity) != nullptr) spot_.link.entity = static_cast<int16_t>(entity);
        }
        break;
      }
      default:
        read = Fault(reader, lenient, "an unknown keyword");
        break;
    }
    reader.ExpectBlockEnd();
    // Fault skipped only the inner block; the rest of the sector around it still has to be
    // skipped.
    if (!read) {
      (void)reader.SkipBlock(true);
      break;
    }
  }
  reader.PopKeywordList();
}

void eCover::Write(eSDLWriter& writer, uint32_t context) {
  eResource::Write(writer, context);
  // A pending spot is written even when its kind is 0, so saving before ApplyPending does not drop
  // it.
  if (spot_.kind == 0 && !pending_) return;
  writer.PushKeywordList(g_actorCoverKeywords);
  eSDLWriter::eWriteStream& stream = writer.Stream();
  writer.OpenBlock(kSector);
  stream.WriteFloat(spot_.position.x);
  stream.WriteFloat(spot_.position.y);
  writer.OpenBlock(kType).WriteString(Cover::GetKindName(spot_.kind)) << eSDLWriter::EndBlock;
  // The wall block itself carries the directional flag: ReadSector sets it on meeting one. Without
  // a wall the row is not written either.
  if (spot_.directional) {
    writer.OpenBlock(kWall);
    stream.WriteFloat(spot_.a.x);
    stream.WriteFloat(spot_.a.y);
    stream.WriteFloat(spot_.b.x);
    stream.WriteFloat(spot_.b.y);
    writer << eSDLWriter::EndBlock;
    writer.OpenBlock(kRow);
    stream.WriteInt(spot_.row);
    writer << eSDLWriter::EndBlock;
  }
  if (spot_.link.entity >= 0) {
    writer.OpenBlock(kLink);
    stream.WriteInt(spot_.link.entity);
    writer << eSDLWriter::EndBlock;
  }
  writer << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

tRef<eResource> eCover::New() const { return {}; }

// --- Taking and leaving ---------------------------------------------------------------------

void eCover::SetCover(const Cover::eSpot& spot) {
  if (!owner_) return;
  // A pending spot is the one just read into spot_ and not yet taken, so there is nothing to
  // leave. Otherwise the old spot is released before it is overwritten.
  if (!pending_) Clear();
  spot_ = spot;
  // The caller's own reservation stays the caller's to release.
  spot_.reservedBy = 0;
  status_ = spot_.group;
  pose_ = 0;
  // pose_ stays 0 after this unless the actor's state already holds the chosen pose's tag.
  ApplyPose();
  spot_.Reserve(*owner_);
  Notify();
}

void eCover::Clear() {
  // Without a spot nothing is released and no event goes out, so calling this needlessly does no
  // harm.
  if (!owner_ || spot_.group == 0) return;
  status_ = 0;
  pose_ = 0;
  // The release comes before the reset, while the spot still has its reservation data.
  spot_.Release();
  spot_.Reset();
  Notify();
}

int32_t eCover::Validate() {
  // 2 stands for a missing spot as well as for one that failed the check, so a caller can treat
  // both alike.
  if (!owner_ || !HasSpot()) return 2;
  Cover::eRequest request(owner_, spot_.position, 1.0f);
  // With the other weights at 0, protection is the only criterion that counts in the check.
  request.weights.Fill(0.0f);
  request.weights.values[Cover::eCriteria::Covered] = 10.0f;
  const int32_t result = request.CheckSpot(spot_);
  if (result == 2) {
    // Marked before Clear, which resets the spot and its position.
    Cover::GetGrid().MarkDirtyAt(spot_.position);
    Clear();
  }
  return result;
}

void eCover::ApplyPending() {
  if (!pending_) return;
  // A copy, so that SetCover does not get a reference to the very member it assigns.
  const Cover::eSpot copy = spot_;
  SetCover(copy);
  // Dropped only after SetCover, which tests the flag to skip Clear; dropped earlier, the spot
  // just read would be reset as if it were an old one.
  pending_ = false;
}

// --- Protection and facing ------------------------------------------------------------------

bool eCover::IsCoveredFrom(const Vec3& point) const {
  if (!spot_.IsCoveredFrom(point)) return false;
  // At a spot with a cover line the pose decides: an exposed one gives up the protection. Without
  // a line only terrain protects, and only while the actor's state holds "down".
  if (spot_.directional) return !IsPoseExposed(pose_);
  if (spot_.group != Cover::GroupTerrain) return false;
  return StateHas(DownTag());
}

void eCover::Orient(bool flip) {
  if (!owner_ || spot_.group == 0) return;
  const Vec3 at(spot_.position.x, spot_.position.y, 0.0f);
  // Without a cover line there is no direction to turn to, so the actor gets a position only.
  if (!spot_.directional) {
    owner_->MoveTo(&at, nullptr);
    return;
  }
  Vec2 d(spot_.b.x - spot_.a.x, spot_.b.y - spot_.a.y);
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  // A line shorter than about 0.003 counts as pointing along x, which also avoids a division by
  // zero.
  d = length * length > kCoverTiny ? Vec2(d.x / length, d.y / length) : Vec2(1.0f, 0.0f);
  // Away from the cover line's front, or towards it.
  const float sign = flip ? -1.0f : 1.0f;
  // The line's direction turned a quarter clockwise: a line from (0, 0) to (2, 0) gives the facing
  // (0, -1), and (0, 1) when flipped.
  const Vec3 facing(sign * d.y, -sign * d.x, 0.0f);
  owner_->MoveTo(&at, &facing);
}

void eCover::ApplyPose() {
  if (spot_.group == Cover::GroupCorner || spot_.group == Cover::GroupObject) {
    // Actors at squat-lie and open-lie spots face the other way, and so do those at a snipe cover
    // unless they are lying down.
    const bool flip = (spot_.kind == Cover::KindSnipeCover && !StateHas(DownTag())) ||
                      spot_.kind == Cover::KindSquatLie || spot_.kind == Cover::KindOpenLie;
    Orient(flip);
  }
  RequestPose(ChoosePose());
}

void eCover::RequestPose(int32_t pose) {
  // Pose 0 passes this test. Its row has the tag "down", so an actor at a spot that suits no pose
  // is asked to lie down.
  if (pose < 0 || pose >= kPoseCount) return;
  const eTag& tag = GetPoseTag(pose);
  if (StateHas(tag)) {
    pose_ = pose;
    return;
  }
  // From here on pose_ is left alone, since the state does not show the pose yet; SetPoseFromState
  // can record it once a matching state is reported.
  if (spot_.mark || !owner_) return;
  eFsm* fsm = owner_->GetFsm();
  // A machine without the pose's request has no state to show it in.
  if (!fsm || fsm->RequestStatus(tag) == eFsm::StatusUndefined) return;
  (void)fsm->Request(eFsm::KindTimed, tag, 0, Fsm::kOwnerNone);
}

// --- Poses --------------------------------------------------------------------------------------

int32_t eCover::ChoosePose() const {
  if (spot_.group == Cover::GroupCorner) return 1;
  // Two passes, so that a pose acting to the front wins over a merely hiding one that stands
  // earlier in the table.
  for (int32_t pose = 0; pose < kPoseCount; ++pose) {
    if (Serves(pose, spot_.kind) && (GetPoseActions(pose) & Cover::SideFront) != 0) return pose;
  }
  for (int32_t pose = 0; pose < kPoseCount; ++pose) {
    if (Serves(pose, spot_.kind) && (GetPoseActions(pose) & PoseHiding) != 0) return pose;
  }
  return 0;
}

int32_t eCover::FindPose(uint32_t bits) const {
  for (int32_t pose = 0; pose < kPoseCount; ++pose) {
    // One common bit is enough; the pose need not offer all the wanted actions.
    if (Serves(pose, spot_.kind) && (GetPoseActions(pose) & bits) != 0) return pose;
  }
  return 0;
}

int32_t eCover::FindPoseToward(const Vec3& point, uint32_t bits) const {
  const uint32_t sides = spot_.GetSides(Vec2(point.x, point.y));
  for (int32_t pose = 0; pose < kPoseCount; ++pose) {
    const uint32_t actions = GetPoseActions(pose);
    // Both masks must match, each by at least one bit: the pose has to act towards a side on which
    // the point lies and offer one of the wanted actions.
    if (Serves(pose, spot_.kind) && (actions & sides) != 0 && (actions & bits) != 0) return pose;
  }
  return 0;
}

int32_t eCover::SetPoseFromState(const eTag& state) {
  const int32_t pose = PoseFromState(state);
  // A state without a pose in the spot's list keeps the last pose. At a squat-lie spot
  // "squat-hide" sets pose 11, while "up" gives 0 and changes nothing.
  if (pose != 0) pose_ = pose;
  return pose;
}

int32_t eCover::PoseFromState(const eTag& state) const {
  const eStateList list = StatesOf(spot_);
  for (int32_t i = 0; i < list.count; ++i) {
    if (state == eTag(list.entries[i].tag)) return list.entries[i].pose;
  }
  return 0;
}

const eCoverPose& eCover::GetPoseEntry(int32_t pose) {
  // A number out of range gets the "none" row, so the reference is valid for any input.
  return PoseTable()[pose >= 0 && pose < kPoseCount ? pose : 0];
}

// --- Helpers --------------------------------------------------------------------------------

bool eCover::StateHas(const eTag& tag) const {
  // Without an owner or a state machine no tag is held, so the callers take the actor as not lying
  // down.
  const eFsm* fsm = owner_ ? owner_->GetFsm() : nullptr;
  return fsm && Fsm::Holds(fsm->GetCurrentStateTags(), tag);
}

void eCover::Notify() {
  if (owner_) owner_->SendEvent(kEventCoverChanged);
}

}  // namespace Actor
