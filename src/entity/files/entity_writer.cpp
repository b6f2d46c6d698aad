// Writing an entity: only what differs from its reference (the prototype of
// its description), so a scene file holds little more than what the designer
// changed. The scene writer's save options choose the groups: placement
// (bit 0), layer (bit 4) and the skeleton's state (bit 8).
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/files/decimal_rounding.h"
#include "entity/files/descriptions.h"
#include "entity/services.h"
#include "io/sdl_writer.h"
#include "math/math_constants.h"
#include "math/rotation_scale.h"

namespace {

constexpr uint32_t kSavePlacement = 0x1;
constexpr uint32_t kSaveLayer = 0x10;
constexpr uint32_t kSaveSkeleton = 0x100;

constexpr float kRadiansToDegrees = 180.0f / MATH_PI;

using Entity::RoundedTo;

void WriteNumber(eSDLWriter& writer, float value) { writer.Stream().WriteFloat(value); }

bool IsPositiveZero(float v) { return std::bit_cast<uint32_t>(v) == 0; }

// Whether the placement is not turned at all: every axis along its own,
// whatever the scales. Its split has no turn (every arc tangent is of a
// zero over a positive length), so no angle is written and the three arc
// tangents can be left out; most of a map's entities stand so.
bool IsUnturned(const Mat3& m) {
  return m.R0.x > 0.0f && m.R1.y > 0.0f && m.R2.z > 0.0f && std::isfinite(m.R0.x) && std::isfinite(m.R1.y) &&
         std::isfinite(m.R2.z) && IsPositiveZero(m.R0.y) && IsPositiveZero(m.R0.z) && IsPositiveZero(m.R1.x) &&
         IsPositiveZero(m.R1.z) && IsPositiveZero(m.R2.x) && IsPositiveZero(m.R2.y);
}

void WriteFlag(eSDLWriter& writer, int32_t keyword, bool value) {
  writer.OpenBlock(keyword);
  writer.Stream().WriteInt(value ? 1 : 0);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

}  // namespace

void eEntity::Write(eSDLWriter& writer, const eEntity& reference) {
  const uint32_t options = Entity::SceneCalls().getSaveOptions();
  const eSkeleton* referenceSkeleton = reference.skeleton_.Get();
  writer.PushKeywordList(GetKeywords());
  if (options & kSaveLayer) {
    writer.OpenBlock(kEntityManager);
    writer.Stream().WriteInt(GetLayer());
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (options & kSavePlacement) {
    writer.OpenBlock(kEntityPosition);
    WriteNumber(writer, RoundedTo(world_.T.x, 2));
    WriteNumber(writer, RoundedTo(world_.T.y, 2));
    bool withHeight = false;
    if (GetConstraint() == ConstrainNone) {
      withHeight = std::fabs(world_.T.z) >= 0.01f;
    } else {
      withHeight = std::fabs(world_.T.z - ConstrainedHeight(world_.T)) > 0.01f;
    }
    if (withHeight) WriteNumber(writer, RoundedTo(world_.T.z, 2));
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;

    writer.OpenBlock(kEntityXform);
    RotationScale split;
    if (!IsUnturned(world_)) (void)Mat3::GetRotationScale(world_, split);
    if (std::fabs(split.angle2 - MATH_PI) < 0.00001f) {
      // Upside down the two turns about z are one as well (a half turn about
      // y and a turn about z swap with the turn's sign): their difference
      // is kept, so the angles do not take the split's rounding noise.
      float difference = split.angle1 - split.angle3;
      if (difference > MATH_PI) difference -= 2.0f * MATH_PI;
      if (difference < -MATH_PI) difference += 2.0f * MATH_PI;
      split.angle1 = difference;
      split.angle3 = 0.0f;
    }
    const float angles[3] = {split.angle1 * kRadiansToDegrees, split.angle2 * kRadiansToDegrees,
                             split.angle3 * kRadiansToDegrees};
    const int32_t keys[3] = {kEntityZl, kEntityY, kEntityZw};
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(angles[i]) < 0.01f) continue;
      // Half a turn is written one way only: also what rounds to -180 (the
      // split's single precision leaves it a little off).
      float angle = RoundedTo(angles[i], 2);
      if (std::fabs(angles[i] + 180.0f) <= 0.00001f || angle == -180.0f) angle = 180.0f;
      writer.OpenBlock(keys[i]);
      WriteNumber(writer, angle);
      writer << eSDLWriter::EndBlock;
    }
    const float scale = GetScale();
    if (std::fabs(scale - 1.0f) > 0.001f) {
      writer.OpenBlock(kEntityScale);
      WriteNumber(writer, RoundedTo(scale, 3));
      writer << eSDLWriter::EndBlock;
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (!skeletonSource_.empty()) {
    writer.OpenBlock(kEntitySkeletonSrc).WriteString(skeletonSource_);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (HasState(StateStoreable) != reference.HasState(StateStoreable)) {
    WriteFlag(writer, kEntityStoreAble, HasState(StateStoreable));
  }
  if (GetConstraint() != reference.GetConstraint()) {
    writer.OpenBlock(kEntityConstrain);
    const int mode = GetConstraint();
    if (mode >= ConstrainNone && mode <= ConstrainSurface) writer.WriteKeyword(kEntityNone + mode);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.OpenBlock(kEntityTexMod);
  if (skeleton_) skeleton_->WriteTexMod(writer, referenceSkeleton);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  const bool decal = skeleton_ && skeleton_->IsDecalOn();
  const bool shadow = skeleton_ && skeleton_->IsShadowOn();
  const bool referenceDecal = referenceSkeleton ? referenceSkeleton->IsDecalOn() : true;
  const bool referenceShadow = referenceSkeleton ? referenceSkeleton->IsShadowOn() : true;
  if (skeleton_ && decal != referenceDecal) WriteFlag(writer, kEntityUseDecal, decal);
  if (skeleton_ && skeleton_->GetOrder() != 0) {
    writer.OpenBlock(kEntityDecalOrder);
    writer.Stream().WriteInt(skeleton_->GetOrder());
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (skeleton_ && shadow != referenceShadow) WriteFlag(writer, kEntityUseShadow, shadow);
  if (HasState(StateZNearFade) != reference.HasState(StateZNearFade)) {
    WriteFlag(writer, kEntityZClipVisibility, HasState(StateZNearFade));
  }
  if (colour_ != 0xFFFFFFFF) {
    writer.OpenBlock(kEntityColor);
    writer.SetHexNext();
    writer.Stream().WriteInt(static_cast<int32_t>(colour_));
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (skeleton_ && referenceSkeleton) {
    std::vector<eBone*> coloured;
    skeleton_->CollectColoredBones(coloured);
    for (eBone* bone : coloured) {
      if (bone->GetColor() == colour_) continue;
      const eBone* namesake = const_cast<eSkeleton*>(referenceSkeleton)->FindBone(bone->GetTag());
      if (!namesake || namesake->GetColor() == bone->GetColor()) continue;
      writer.OpenBlock(kEntityBone).WriteString(bone->GetTag().GetText());
      writer.PushKeywordList(eBone::GetKeywords());
      writer.OpenBlock(eBone::KeywordColor);
      writer.SetHexNext();
      writer.Stream().WriteInt(static_cast<int32_t>(bone->GetColor()));
      writer << eSDLWriter::EndBlock;
      writer.PopKeywordList();
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
  }
  if (!(state_ & StateFogClassMask) && opacity_ != 255) {
    writer.OpenBlock(kEntityOpacity);
    WriteNumber(writer, static_cast<float>(opacity_) / 255.0f);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (HasState(StateSpawnedInFog)) {
    writer.OpenBlock(kEntitySpawnedInFog);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if (GetFogMode() == FogAlways || GetFogMode() == FogNever) {
    writer.OpenBlock(kEntityFogable);
    writer.Stream().WriteIdent(GetFogMode() == FogAlways ? "always" : "never", -1);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  if ((options & kSaveSkeleton) && skeleton_) {
    const eSkeleton* definition = referenceSkeleton;
    if (!skeletonSource_.empty()) {
      const eEntity* source = Entity::Raw::GetPrototype(skeletonSource_);
      definition = source ? source->skeleton_.Get() : nullptr;
    }
    writer.OpenBlock(kEntitySkeleton);
    skeleton_->Write(writer, definition);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

namespace Entity {

void WriteEntity(eSDLWriter& writer, eEntity& entity) {
  if (const eEntity* prototype = Raw::GetPrototype(entity.GetDescName())) {
    entity.Write(writer, *prototype);
    return;
  }
  ERROR_WARNING_FMT(eFormat("No prototype for entity %1%") << GetDebugName(&entity));
  const tRef<eResource> blank = entity.New();
  const auto* reference = dynamic_cast<const eEntity*>(blank.Get());
  if (reference) entity.Write(writer, *reference);
}

}  // namespace Entity
