/*
 * Keeps an object's position, its height on the terrain and the matrix of its view in step. A
 * changed property, MoveTo and SetViewFrom all end in PlaceOnGround, which takes z from the
 * terrain and then moves the view. Read only stores the three numbers, so height and view follow
 * at the next placement.
 */
#include "mission/objects/pointed.h"

#include <cmath>

#include "bone/bone.h"
#include "dda/handlers.h"
#include "io/key_tree.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "scene/terrain/territory.h"

namespace Helper {

eSDLKeyword* ePointed::s_keywords = nullptr;
namespace {
eSDLKeyword g_pointedPosition(ePointed::s_keywords, "position", ePointed::kPosition);
// Editor use of a view resource: a resource that wants a copy for it gets
// one, so every object moves its own bone.
constexpr uint32_t kEditorViewUse = 2;
}  // namespace

ePointed::~ePointed() = default;

void ePointed::DDA_Handle() {
  const Vec3 before = position_;
  // A change of z alone counts too, and the terrain height then replaces it.
  if (DDA::Parameter<Vec3>("position", &position_) &&
      (position_.x != before.x || position_.y != before.y || position_.z != before.z)) {
    PlaceOnGround();
  }
}

void ePointed::PlaceOnGround() {
  // Without a territory (no scene) the height stays as it is.
  if (Scene::GetCurrentTerritory() != nullptr) position_.z = Scene::GetTerrainHeight(position_);
  if (view_) {
    // Built from identity each time, so the view's local matrix carries the position and no
    // rotation or scale.
    Mat34 local = Mat34::Identity;
    local.T = position_;
    view_->SetLocalMatrix(local);
  }
}

void ePointed::MoveTo(const Vec3& position) {
  position_ = position;
  PlaceOnGround();
}

void ePointed::Draw(Render::eContext& context) {
  if (view_) view_->Draw(context);
  UpdatePickRadius();
}

void ePointed::UpdatePickRadius() {
  // Zero means not measured yet; once set, the radius stays, even if SetViewFrom changes the view.
  if (pickRadius_ != 0.0f) return;
  pickRadius_ = kDefaultPickRadius;
  // The sphere around the box of the view's shown parts.
  Box3 bounds;
  if (view_ && view_->CollectBounds(bounds, false)) {
    const float dx = bounds.max.x - bounds.min.x;
    const float dy = bounds.max.y - bounds.min.y;
    const float dz = bounds.max.z - bounds.min.z;
    // Half the box diagonal: sides of 10, 20 and 20 give a diagonal of 30 and a radius of 15.
    const float radius = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
    if (radius > 0.0f) pickRadius_ = radius;
  }
}

void ePointed::SetViewFrom(eBone* shared) {
  view_ = nullptr;
  if (shared == nullptr) return;
  tRef<eResource> instance = shared->Instance(kEditorViewUse);
  // A resource that is not a bone casts to null and leaves the object without a view.
  view_ = tRef<eBone>(dynamic_cast<eBone*>(instance.Get()));
  PlaceOnGround();
}

void ePointed::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(s_keywords);
  if (reader.Peek(eSDLToken::Keyword, kPosition)) {
    reader.Next();
    // Each path pops the list exactly once, and the fallback does so before eResource reads with
    // its own keywords.
    reader.PopKeywordList();
    position_.x = reader.GetFloat();
    position_.y = reader.GetFloat();
    position_.z = reader.GetFloat();
    return;
  }
  reader.PopKeywordList();
  eResource::Read(phase, reader);
}

void ePointed::WritePosition(eSDLWriter& writer) const {
  writer.PushKeywordList(s_keywords);
  writer.OpenBlock(kPosition);
  // The order x, y, z must match Read.
  writer.Stream().WriteFloat(position_.x);
  writer.Stream().WriteFloat(position_.y);
  writer.Stream().WriteFloat(position_.z);
  writer << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

tRef<eBone> LoadEditorView(const char* key) {
  const eRegistry::eNode* node = eRegistry::GetRoot().FindPath(key);
  if (node == nullptr || node->value.empty()) return nullptr;
  tRef<eResource> resource = eResource::FindInRepository(eResourceName(node->value));
  return tRef<eBone>(dynamic_cast<eBone*>(resource.Get()));
}

}  // namespace Helper
