#include "bone/bone_state.h"

#include <cmath>
#include <vector>

#include "bone/bone.h"
#include "core/error.h"
#include "core/service.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_transform.h"
#include "io/sdl_writer.h"

namespace {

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

bool DiffersBy(const Vec3& a, const Vec3& b, float tolerance) {
  return std::fabs(a.x - b.x) > tolerance || std::fabs(a.y - b.y) > tolerance || std::fabs(a.z - b.z) > tolerance;
}

}  // namespace

void eBoneState::SetPath(const eBone& bone, const eBone* root) {
  std::vector<const eBone*> chain;
  for (const eBone* at = &bone; at && at != root; at = at->GetParent()) chain.push_back(at);
  path.clear();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += ' ';
    path += (*it)->GetTag().GetText();
  }
}

const eBone* eBoneState::FindBone(const eBone& root) const {
  const eBone* bone = &root;
  size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && path[at] == ' ') ++at;
    if (at == path.size()) break;
    const size_t end = std::min(path.find(' ', at), path.size());
    const eTag name(path.substr(at, end - at));
    at = end;
    const eBone* next = nullptr;
    for (const tRef<eBone>& child : bone->GetChildren()) {
      if (child->GetTag() == name) {
        next = child.Get();
        break;
      }
    }
    if (!next) return nullptr;
    bone = next;
  }
  return bone;
}

eBone* eBoneState::FindBone(eBone& root) const { return const_cast<eBone*>(FindBone(static_cast<const eBone&>(root))); }

void eBoneState::Read(eSDLReader& reader) {
  path = reader.GetString();
  reader.PushKeywordList(g_stateKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kStateValue:
        value = reader.GetFloat();
        present |= PresentValue;
        if (reader.Peek(eSDLToken::Number)) {
          value2 = reader.GetFloat();
          present |= PresentValue2;
        }
        break;
      case kStateMatrix34: {
        Mat34 m = Mat34::Identity;
        ReadTransform(reader, m);
        orientation = m;
        position = m.T;
        present |= PresentOrientation | PresentPosition;
        break;
      }
      case kStateVisible:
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
        Core::NoteStandIn("Bones: animations are not saved yet: the \"Animations\" blocks of bone states are skipped");
        reader.SkipBlock(true);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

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
    if (present & PresentValue2) writer.Stream().WriteFloat(value2);
    writer << eSDLWriter::EndBlock;
  }
  if (present & PresentVisible) {
    writer.OpenBlock(kStateVisible);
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
  writer.PopKeywordList();
}

// --- The plain bone's side ------------------------------------------------------------------

void eBone::StoreState(eBoneState& state, const eBone* definitionRoot) const {
  const eBone* definition = definitionRoot ? state.FindBone(*definitionRoot) : nullptr;
  if (!definition) return;
  const Mat34& mine = local_;
  const Mat34& theirs = definition->local_;
  if (DiffersBy(mine.R0, theirs.R0, kStateTolerance) || DiffersBy(mine.R1, theirs.R1, kStateTolerance) ||
      DiffersBy(mine.R2, theirs.R2, kStateTolerance)) {
    state.orientation = mine;
    state.present |= eBoneState::PresentOrientation;
  }
  if (DiffersBy(mine.T, theirs.T, kStateTolerance)) {
    state.position = mine.T;
    state.present |= eBoneState::PresentPosition;
  }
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
}

void eBone::RestoreState(const eBoneState& state, bool withAnimations) {
  (void)withAnimations;  // no animation is saved yet
  Mat34 local = local_;
  if (state.present & eBoneState::PresentOrientation) static_cast<Mat3&>(local) = state.orientation;
  if (state.present & eBoneState::PresentPosition) local.T = state.position;
  SetLocalMatrix(local);
  if (state.present & eBoneState::PresentVisible) SetFlag(FlagVisible, state.switches & eBoneState::SwitchVisible);
  if (state.present & eBoneState::PresentEnabled) SetFlag(FlagEnabled, state.switches & eBoneState::SwitchEnabled);
}
