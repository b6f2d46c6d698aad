/*
 * Saves what sets a bone apart from its definition and puts it back later. SetPath names the bone
 * first, because StoreState finds the definition through that path; Write and Read then carry the
 * state through text, Locate finds the bone in a tree, and RestoreState applies it. The bits in
 * present tie these steps together: a value, matrix part or switch counts only when its bit is
 * set. The joint classes call the plain bone's version first and then add their own value.
 */
#include "bone/bone_state.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "core/error.h"
#include "core/string_helpers.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_transform.h"
#include "io/sdl_writer.h"
#include "view/poly_view.h"

namespace {

// Read switches on these ids and Write opens its blocks with them, so a new block needs an id, a
// keyword below and a branch in both.
enum : int32_t {
  kStateValue = 12,
  kStateMatrix34 = 13,
  kStateVisible = 14,
  kStateEnabled = 15,
  kStateLastMeshAnimator = 16,
  kStateOrientation = 17,
  kStatePosition = 18,
  kStateAnimations = 19,
};

eSDLKeyword* g_stateKeywords = nullptr;
const eSDLKeyword g_stateValue(g_stateKeywords, "Value", kStateValue);
const eSDLKeyword g_stateMatrix34(g_stateKeywords, "Matrix34", kStateMatrix34);
const eSDLKeyword g_stateVisible(g_stateKeywords, "Visible", kStateVisible);
const eSDLKeyword g_stateEnabled(g_stateKeywords, "Enabled", kStateEnabled);
const eSDLKeyword g_stateLastMeshAnimator(g_stateKeywords, "LastMeshAnimator", kStateLastMeshAnimator);
const eSDLKeyword g_stateOrientation(g_stateKeywords, "Orientation", kStateOrientation);
const eSDLKeyword g_statePosition(g_stateKeywords, "Position", kStatePosition);
const eSDLKeyword g_stateAnimations(g_stateKeywords, "Animations", kStateAnimations);

// The differences smaller than this are not stored.
constexpr float kStateTolerance = 0.001f;
// Finer than the matrix tolerance because it is applied to a direction of unit length: a tilt of
// 0.0005 is kept here, though 0.001 would drop it.
constexpr float kSocketTolerance = 0.00001f;

const eTag& CommonMeshName() {
  static const eTag* name = new eTag("commonmesh");
  return *name;
}

// Tests each axis by itself, not the distance, and a difference equal to the tolerance still
// counts as the same. Offsets of 0.0009 on all three axes do not differ at 0.001.
bool DiffersBy(const Vec3& a, const Vec3& b, float tolerance) {
  return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance || std::fabs(a.z - b.z) > tolerance;
}

// Walks down from `at` along what is left of a path: a child whose name,
// followed by a blank or the end, begins it, takes the rest. A name may hold
// blanks itself, so more than one child can fit; every way is followed
// until two bones are found. Each bone of the tree is reached by one place
// in the path only (its ancestors' names fix it), so the walk visits each at
// most once. An unnamed bone fits nothing: it cannot be told from others.
void FollowPath(const eBone& at, std::string_view rest, const eBone*& bone, int& found) {
  for (const tRef<eBone>& child : at.GetChildren()) {
    // Two matches already settle the answer as ambiguous, so the rest of the tree need not be
    // walked.
    if (found > 1) return;
    const std::string& name = child->GetTag().GetText();
    // The empty name needs its own test, since every string starts with an empty one.
    if (name.empty() || !rest.starts_with(name)) continue;
    // Equal length means the path ends at this child. Testing that first also keeps the index in
    // the next branch inside the string.
    if (rest.size() == name.size()) {
      bone = child.Get();
      ++found;
    } else if (rest[name.size()] == ' ') {
      // Drops the name and the blank after it. For "arm left hand", a child "arm" goes on with
      // "left hand" and a sibling "arm left" with "hand"; if both lead to a bone, found becomes 2.
      FollowPath(*child, rest.substr(name.size() + 1), bone, found);
    }
  }
}

}  // namespace

// The root's own name is left out, so the root itself gets an empty path, which Locate turns back
// into the root. With a null root, or one that is not an ancestor, the chain runs up to the
// topmost bone and includes its name.
void eBoneState::SetPath(const eBone& bone, const eBone* root) {
  std::vector<const eBone*> chain;
  for (const eBone* at = &bone; at && at != root; at = at->GetParent()) chain.push_back(at);
  // Joined by single blanks, the names of unnamed bones (empty) included,
  // so that such a path shows where it cannot be followed.
  path.clear();
  // The chain was gathered from the bone upwards, so it is read backwards to give a path such as
  // "hull turret gun".
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += ' ';
    path += (*it)->GetTag().GetText();
  }
}

// Sets bone to the match only when it returns Found, and to null otherwise. The result tells a
// path that fits no bone from one that fits several.
eBoneState::eLookup eBoneState::Locate(const eBone& root, const eBone*& bone) const {
  bone = &root;
  if (path.empty()) return Found;
  // Names are kept lower-cased: so is the path they are compared with.
  std::string lowered = path;
  Core::ToLower(lowered);
  bone = nullptr;
  int found = 0;
  FollowPath(root, lowered, bone, found);
  if (found == 1) return Found;
  // FollowPath leaves the last match here when there were several; it must not reach the caller as
  // an answer.
  bone = nullptr;
  return found == 0 ? Missing : Ambiguous;
}

// Folds Missing and Ambiguous into null; callers that need to tell them apart use Locate.
const eBone* eBoneState::FindBone(const eBone& root) const {
  const eBone* bone = nullptr;
  return Locate(root, bone) == Found ? bone : nullptr;
}

// Casting const away is legitimate because the bone found belongs to the tree that the caller
// passed as non-const.
eBone* eBoneState::FindBone(eBone& root) const { return const_cast<eBone*>(FindBone(static_cast<const eBone&>(root))); }

// Takes the blocks in any order, and a repeated block overwrites the earlier one. Bits are only
// added to present and fields without a block keep their contents, so start from a fresh state to
// get just what the text holds.
void eBoneState::Read(eSDLReader& reader) {
  path = reader.GetString();
  reader.PushKeywordList(g_stateKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kStateValue:
        value = reader.GetFloat();
        present |= PresentValue;
        // The second and third numbers are optional and known by position: "0.5" is a single joint
        // value, while "0.6 0 -1" gives x, y and the side of z. The third is reduced to -1 or 1.
        if (reader.Peek(eSDLToken::Number)) {
          value2 = reader.GetFloat();
          present |= PresentValue2;
          if (reader.Peek(eSDLToken::Number)) valueSign = reader.GetFloat() < 0.0f ? -1.0f : 1.0f;
        }
        break;
      // One block that fills both orientation and position. Write does not produce it, using the
      // two separate blocks instead, but it is accepted on reading.
      case kStateMatrix34: {
        Mat34 m = Mat34::Identity;
        ReadTransform(reader, m);
        orientation = m;
        position = m.T;
        present |= PresentOrientation | PresentPosition;
        break;
      }
      case kStateVisible:
        // The switch bit holds the setting itself and the present bit says that it was given, so
        // "off" can be told from "not mentioned".
        switches = static_cast<uint8_t>(reader.GetBool() ? (switches | SwitchVisible) : (switches & ~SwitchVisible));
        present |= PresentVisible;
        break;
      case kStateEnabled:
        switches = static_cast<uint8_t>(reader.GetBool() ? (switches | SwitchEnabled) : (switches & ~SwitchEnabled));
        present |= PresentEnabled;
        break;
      case kStateLastMeshAnimator:
        lastMeshAnimator.InitFromString(reader.GetString());
        break;
      case kStateOrientation:
        ReadMatrix(reader, orientation);
        present |= PresentOrientation;
        break;
      case kStatePosition:
        position.x = reader.GetFloat();
        position.y = reader.GetFloat();
        position.z = reader.GetFloat();
        present |= PresentPosition;
        break;
      case kStateAnimations:
        Bone::eAnimationSystem::ReadStates(reader, animations);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

// Emits only what is marked present or not empty, so a bone that matches its definition and has no
// animations gives little more than its path.
void eBoneState::Write(eSDLWriter& writer) const {
  writer.WriteString(path);
  writer.PushKeywordList(g_stateKeywords);
  if (present & PresentOrientation) {
    writer.OpenBlock(kStateOrientation);
    WriteMatrix(writer, orientation);
    writer << eSDLWriter::EndBlock;
  }
  if (present & PresentPosition) {
    writer.OpenBlock(kStatePosition);
    writer.Stream().WriteFloat(position.x);
    writer.Stream().WriteFloat(position.y);
    writer.Stream().WriteFloat(position.z);
    writer << eSDLWriter::EndBlock;
  }
  if (present & PresentValue) {
    writer.OpenBlock(kStateValue);
    writer.Stream().WriteFloat(value);
    // Nested under the first value because Read knows the numbers by their order; value2 alone
    // would come back as value.
    if (present & PresentValue2) {
      writer.Stream().WriteFloat(value2);
      // A positive sign is left out, and Read then does not touch valueSign, so the state being
      // read into must start with a positive one.
      if (valueSign < 0.0f) writer.Stream().WriteInt(-1);
    }
    writer << eSDLWriter::EndBlock;
  }
  if (present & PresentVisible) {
    writer.OpenBlock(kStateVisible);
    // On is written as an empty block and only off gets a number, so Read depends on GetBool
    // giving true for an empty block.
    if (!(switches & SwitchVisible)) writer.Stream().WriteInt(0);
    writer << eSDLWriter::EndBlock;
  }
  if (present & PresentEnabled) {
    writer.OpenBlock(kStateEnabled);
    if (!(switches & SwitchEnabled)) writer.Stream().WriteInt(0);
    writer << eSDLWriter::EndBlock;
  }
  if (!lastMeshAnimator.IsEmpty()) {
    writer.OpenBlock(kStateLastMeshAnimator).WriteString(lastMeshAnimator.GetText());
    writer << eSDLWriter::EndBlock;
  }
  if (!animations.empty()) {
    writer.OpenBlock(kStateAnimations);
    Bone::eAnimationSystem::WriteStates(writer, animations);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

// --- The plain bone's side ------------------------------------------------------------------

void eBone::StoreState(eBoneState& state, const eBone* definitionRoot) const {
  // Needs state.path to be filled in already. A null root, or a path that is missing or ambiguous
  // there, gives no definition, and then only the animations are stored.
  const eBone* definition = definitionRoot ? state.FindBone(*definitionRoot) : nullptr;
  // The running animations are kept whatever the definition says.
  GetAnimationSystem().StoreStates(state.animations);
  if (!definition) return;
  const Mat34& mine = local_;
  const Mat34& theirs = definition->local_;
  // One differing row is enough to store the whole rotation. The comparison uses local matrices,
  // so a parent's movement does not mark its children as changed.
  if (DiffersBy(mine.R0, theirs.R0, kStateTolerance) || DiffersBy(mine.R1, theirs.R1, kStateTolerance) ||
      DiffersBy(mine.R2, theirs.R2, kStateTolerance)) {
    state.orientation = mine;
    state.present |= eBoneState::PresentOrientation;
  }
  if (DiffersBy(mine.T, theirs.T, kStateTolerance)) {
    state.position = mine.T;
    state.present |= eBoneState::PresentPosition;
  }
  // Stores the bone's present setting rather than a toggle, so restoring it twice gives the same
  // result.
  if ((flags_ & FlagVisible) != (definition->flags_ & FlagVisible)) {
    state.switches = static_cast<uint8_t>((flags_ & FlagVisible) ? (state.switches | eBoneState::SwitchVisible)
                                                                 : (state.switches & ~eBoneState::SwitchVisible));
    state.present |= eBoneState::PresentVisible;
  }
  if ((flags_ & FlagEnabled) != (definition->flags_ & FlagEnabled)) {
    state.switches = static_cast<uint8_t>((flags_ & FlagEnabled) ? (state.switches | eBoneState::SwitchEnabled)
                                                                 : (state.switches & ~eBoneState::SwitchEnabled));
    state.present |= eBoneState::PresentEnabled;
  }
  // A mesh shared between models shows the mesh animation it last got.
  if (HasParameter(CommonMeshName())) {
    for (const ViewEntry& entry : views_) {
      if (!entry.view || entry.view->GetKind() != eView::KindPoly) continue;
      if (const auto* view = dynamic_cast<const ePolyView*>(entry.view.Get())) {
        state.lastMeshAnimator = view->GetLastMeshAnimation();
      }
      // Ends the search at the first poly view, whether or not the cast succeeded.
      break;
    }
  }
}

// Starts from the bone's current local matrix and replaces only the parts present, so whatever the
// state leaves out stays as the bone has it. Since a state holds differences from the definition,
// the bone should be as the definition made it beforehand.
void eBone::RestoreState(const eBoneState& state, bool withAnimations) {
  Mat34 local = local_;
  // Assigns through the Mat3 base so that only the rotation changes and the translation in T
  // survives.
  if (state.present & eBoneState::PresentOrientation) static_cast<Mat3&>(local) = state.orientation;
  if (state.present & eBoneState::PresentPosition) local.T = state.position;
  SetLocalMatrix(local);
  if (state.present & eBoneState::PresentVisible) SetFlag(FlagVisible, state.switches & eBoneState::SwitchVisible);
  if (state.present & eBoneState::PresentEnabled) SetFlag(FlagEnabled, state.switches & eBoneState::SwitchEnabled);
  if (!state.lastMeshAnimator.IsEmpty() && HasParameter(CommonMeshName())) {
    // The mesh data of that animation applied once, as when it was saved.
    if (const Bone::eAnimation* animation = GetRoot()->GetAnimationSystem().FindAnimation(state.lastMeshAnimator)) {
      // The animator lives only for this block: it applies its mesh data to this bone once and is
      // then destroyed, so no running animation is left behind.
      const std::unique_ptr<Bone::eAnimator> animator = animation->CreateAnimator(this);
      animator->ApplyMeshData(this);
    }
  }
  if (withAnimations) GetAnimationSystem().RestoreStates(state.animations);
}

// --- The joints' side --------------------------------------------------------------------------

void eSingleParameterIkBone::StoreState(eBoneState& state, const eBone* definitionRoot) const {
  eBone::StoreState(state, definitionRoot);
  if (GetValue() == 0.0f) return;
  state.value = GetValue();
  state.present |= eBoneState::PresentValue;
}

void eSingleParameterIkBone::RestoreState(const eBoneState& state, bool withAnimations) {
  eBone::RestoreState(state, withAnimations);
  // A value of 0 is not stored, so a state without one leaves the joint's current value alone.
  if (!(state.present & eBoneState::PresentValue)) return;
  Invalidate();
  value_ = state.value;
  // The value may come straight from text, so it passes through Normalize before it is used.
  Normalize(value_);
  Stop();
}

void eSocketBone::StoreState(eBoneState& state, const eBone* definitionRoot) const {
  eBone::StoreState(state, definitionRoot);
  // Straight along z is the rest direction and is not stored.
  if (!DiffersBy(GetValue(), Vec3::UnitZ, kSocketTolerance)) return;
  // The direction has unit length, so x, y and the side of z are enough to rebuild it: (0.6, 0,
  // -0.8) is kept as 0.6, 0 and -1.
  state.value = GetValue().x;
  state.value2 = GetValue().y;
  state.valueSign = GetValue().z < 0.0f ? -1.0f : 1.0f;
  state.present |= eBoneState::PresentValue | eBoneState::PresentValue2;
}

void eSocketBone::RestoreState(const eBoneState& state, bool withAnimations) {
  eBone::RestoreState(state, withAnimations);
  constexpr uint8_t kBoth = eBoneState::PresentValue | eBoneState::PresentValue2;
  // A state with just one number, as a single-parameter joint writes, cannot give a direction and
  // is ignored here.
  if ((state.present & kBoth) != kBoth) return;
  const float across = state.value * state.value + state.value2 * state.value2;
  // Strictly below 1 the square root has a positive argument: 0.6 and 0 give 0.36, and sqrt(0.64)
  // with sign -1 brings z back as -0.8.
  if (across < 1.0f) {
    Invalidate();
    value_ = Vec3(state.value, state.value2, state.valueSign * std::sqrt(1.0f - across));
    Normalize(value_);
  } else if (const float length = std::hypot(state.value, state.value2); std::isfinite(length)) {
    // On the rim (a joint aimed along the ground, or x and y rounded just
    // past it): z is 0, and the direction is brought back to unit length.
    Invalidate();
    // The length is about 1 or more in this branch, so the division cannot be by zero. For 0.8 and
    // 0.6001 it is about 1.00006, and both are scaled down slightly. A length that is not finite
    // skips the branch and keeps the old direction.
    value_ = Vec3(state.value / length, state.value2 / length, 0.0f);
    Normalize(value_);
  }
  Stop();
}
