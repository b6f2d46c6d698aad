// The particle manager's files: the effect list "/set/fxmanager.set", read
// when the scene makes the manager, and the live effect particles of a saved
// scene:
//
//   Entity "fx/dust" {Owner 12} {Position 100 200 3.5} {Angle 1.57} {Fogable} {Invisible}
//
// Only effect particles are saved: the particles of particle systems come
// back with their views.
#include <cmath>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "view/particle/particle_manager.h"
#include "view/services.h"
#include "view/sprite_view.h"
#include "view/view.h"

namespace {

// One keyword table serves two formats: the effect list uses Group, FX and the limits, the saved
// scene uses Entity and its inner blocks. The ids are what the switches below compare with and
// what the writer opens blocks by.
enum : int32_t {
  kEffectGroup = 834,
  kEffectFX = 835,
  kEffectTimeLimit = 836,
  kEffectCountLimit = 837,
  kEffectParticle = 923,
  kEffectOwner = 924,
  kEffectPosition = 925,
  kEffectAngle = 926,
  kEffectFogable = 927,
  kEffectInvisible = 928,
  kEffectEntity = 929,
};

eSDLKeyword* g_effectKeywords = nullptr;
const eSDLKeyword g_effectGroup(g_effectKeywords, "Group", kEffectGroup);
const eSDLKeyword g_effectFX(g_effectKeywords, "FX", kEffectFX);
const eSDLKeyword g_effectTimeLimit(g_effectKeywords, "TimeLimit", kEffectTimeLimit);
const eSDLKeyword g_effectCountLimit(g_effectKeywords, "CountLimit", kEffectCountLimit);
const eSDLKeyword g_effectParticle(g_effectKeywords, "Particle", kEffectParticle);
const eSDLKeyword g_effectOwner(g_effectKeywords, "Owner", kEffectOwner);
const eSDLKeyword g_effectPosition(g_effectKeywords, "Position", kEffectPosition);
const eSDLKeyword g_effectAngle(g_effectKeywords, "Angle", kEffectAngle);
const eSDLKeyword g_effectFogable(g_effectKeywords, "Fogable", kEffectFogable);
const eSDLKeyword g_effectInvisible(g_effectKeywords, "Invisible", kEffectInvisible);
const eSDLKeyword g_effectEntity(g_effectKeywords, "Entity", kEffectEntity);

// The first sprite view of the bone tree: the bone's views in order, then
// each child, depth first.
eView* FindEffectSpriteView(eBone* bone, int depth) {
  // Bone trees are shallow; a cycle in a broken tree must not hang loading.
  if (bone == nullptr || depth > 256) return nullptr;
  // An empty view entry is skipped. A sprite on this bone wins over one on any child, because the
  // children are searched only after this loop has found nothing.
  for (const ViewEntry& entry : View::BoneCalls().getViews(bone)) {
    if (entry.view && entry.view->GetKind() == eView::KindSprite) return entry.view.Get();
  }
  for (eBone* child : View::BoneCalls().getChildren(bone)) {
    if (eView* view = FindEffectSpriteView(child, depth + 1)) return view;
  }
  return nullptr;
}

// A name that climbs out of the repository's tree names no description.
bool EffectNameEscapes(const std::string& name) {
  // The name is split at each slash and whole parts are compared, so "fx/../dust" escapes while
  // "fx/..dust" does not. A trailing slash leaves an empty last part, which is why start may equal
  // the size.
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = name.find('/', start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// The copy is cast without a check, which relies on a sprite's Instance giving a sprite again. The
// returned reference keeps the copy alive after the local one goes.
tRef<eSprite> PrivateSprite(eSprite& sprite) {
  const tRef<eResource> copy = sprite.Instance(eResource::CopyFlag);
  return tRef<eSprite>(static_cast<eSprite*>(copy.Get()));
}

}  // namespace

// --- The effect list ----------------------------------------------------------------------

void eParticleManager::Read(int32_t phase, eSDLReader& reader) {
  // The group keyword is only peeked at, so a block of another kind reaches the base class with
  // nothing consumed. Each path pops the keyword list, and the base class is called after the pop
  // so that it does not read under the effect words.
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_effectKeywords);
  if (!reader.Peek(eSDLToken::Keyword, kEffectGroup)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  reader.Next();
  ReadGroup(reader);
  reader.PopKeywordList();
}

// Appends one group and fills it until a token other than a block start comes. The limits are
// stored in the group and the effects refer to it by index, so FX and limit blocks may stand in
// any order.
void eParticleManager::ReadGroup(eSDLReader& reader) {
  groups_.emplace_back();
  const auto groupIndex = static_cast<int32_t>(groups_.size() - 1);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kEffectFX:
        AddEffectType(reader.GetString(), groupIndex);
        break;
      case kEffectTimeLimit:
        // A negative limit is held at 0, here and for the count.
        groups_.back().timeLimit = std::max(Core::SecondsToMs(reader.GetFloat()), 0);
        break;
      case kEffectCountLimit:
        groups_.back().countLimit = std::max(reader.GetInt(), 0);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

// Registers one effect: it finds the prototype's first sprite view, copies its sprite once for
// each texture variant, settles the draw layer and files the result under the normalised name. The
// code after each ERROR_RAISE uses the checked pointer, so it depends on that call not returning.
void eParticleManager::AddEffectType(const std::string& name, int32_t group) {
  eResourceName normalised(name);
  const std::string& key = normalised.str();
  eEntity* prototype = EffectNameEscapes(key) ? nullptr : View::EntityCalls().getPrototype(key);
  if (prototype == nullptr) ERROR_RAISE(eFormat("Can't load entity '%s'") << name);
  View::EntityCalls().markEffectPrototype(prototype);

  eBone* root = View::EntityCalls().getRootBone(prototype);
  // The cast also accepts null, so a missing view and a view of another class both end in the "no
  // sprite view" error.
  auto* view = dynamic_cast<eSpriteView*>(FindEffectSpriteView(root, 0));
  eSprite* sprite = view != nullptr ? view->GetSprite() : nullptr;
  if (sprite == nullptr) ERROR_RAISE(eFormat("Entity '%s' has no sprite view") << name);

  ParticleSystem::eEffectType type;
  type.name = key;
  // Each texture modification is applied to the prototype's own bones, so the sprite must be
  // copied right after it and before the next one. The default tag comes first and becomes variant
  // 0; a root with two tags gives three variants.
  View::BoneCalls().applyTexMod(root, eTag());
  type.variants.emplace_back(eTag(), PrivateSprite(*sprite));
  for (const eTag& tag : View::BoneCalls().getTexModTags(root)) {
    View::BoneCalls().applyTexMod(root, tag);
    type.variants.emplace_back(tag, PrivateSprite(*sprite));
  }
  type.ground = view->HasFlag(eView::FlagGround);
  type.layer = view->GetLayer();
  // A negative layer leaves the choice to this code. Ground is tested first, so a blended ground
  // sprite still gets 5; a sprite without a material counts as unblended and gets 4.
  if (type.layer < 0) {
    const Render::eMaterial* material = sprite->GetMaterial();
    if (type.ground) {
      type.layer = 5;  // on the ground, static
    } else if (material == nullptr || material->GetBlend() < Render::eMaterial::BlendBlend) {
      type.layer = 4;  // with the entities
    } else {
      type.layer = 13;  // alpha-sorted
    }
  }
  // The index is taken after the push, so it is that of the new type. If a name is listed twice,
  // the later entry takes over the name and the earlier type stays in the vector, which keeps the
  // other indices valid.
  effectTypes_.push_back(std::move(type));
  effectNames_[key] = {group, static_cast<int32_t>(effectTypes_.size() - 1)};
}

// --- Saved scenes ---------------------------------------------------------------------------

void eParticleManager::WriteParticles(eSDLWriter& writer) const {
  using ParticleSystem::eParticle;
  writer.PushKeywordList(g_effectKeywords);
  for (const eParticle* particle = newest_; particle != nullptr; particle = particle->next) {
    if (particle->GetKind() != eParticle::KindEffect) continue;
    // For an effect particle the sprite index selects the effect type, whose name is what gets
    // saved. An index outside the list has no name, so the particle is left out.
    if (particle->spriteIndex < 0 || static_cast<size_t>(particle->spriteIndex) >= effectTypes_.size()) continue;
    writer.OpenBlock(kEffectEntity).WriteString(effectTypes_[static_cast<size_t>(particle->spriteIndex)].name);
    // Values equal to the defaults are not written: no owner, an angle within 0.00001 of zero, not
    // fogable, visible. The defaults of ePendingEffect must agree with these, or a loaded particle
    // would differ from the saved one.
    if (particle->ownerId != 0) {
      writer.OpenBlock(kEffectOwner).Stream().WriteInt(particle->ownerId);
      writer << eSDLWriter::EndBlock;
    }
    writer.OpenBlock(kEffectPosition);
    writer.Stream().WriteFloat(particle->position.x);
    writer.Stream().WriteFloat(particle->position.y);
    writer.Stream().WriteFloat(particle->position.z);
    writer << eSDLWriter::EndBlock;
    if (std::fabs(particle->angle) >= 0.00001f) {
      writer.OpenBlock(kEffectAngle).Stream().WriteFloat(particle->angle);
      writer << eSDLWriter::EndBlock;
    }
    if (particle->Has(eParticle::FlagFogable)) writer.OpenBlock(kEffectFogable) << eSDLWriter::EndBlock;
    if (!particle->Has(eParticle::FlagVisible)) writer.OpenBlock(kEffectInvisible) << eSDLWriter::EndBlock;
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

// Only collects records in pending_; no particle is made here. RestoreLoaded turns them into
// particles later, when the owners can be looked up.
void eParticleManager::ReadParticles(eSDLReader& reader) {
  reader.PushKeywordList(g_effectKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetKeywordId() != kEffectEntity) ERROR_REPORT("unexpected token");
    ePendingEffect effect;
    effect.name = reader.GetString();
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      switch (reader.GetKeywordId()) {
        case kEffectOwner:
          // The saved id is translated to the id the actor has in this load, and the actor itself
          // is searched for in RestoreLoaded.
          effect.ownerId = View::SceneCalls().remapActorId(reader.GetInt());
          break;
        case kEffectPosition:
          effect.position.x = reader.GetFloat();
          effect.position.y = reader.GetFloat();
          effect.position.z = reader.GetFloat();
          break;
        case kEffectAngle:
          effect.angle = reader.GetFloat();
          break;
        case kEffectFogable:
          effect.fogable = true;
          break;
        case kEffectInvisible:
          effect.visible = false;
          break;
        default:
          ERROR_REPORT("unexpected token");
      }
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
    pending_.push_back(std::move(effect));
  }
  reader.PopKeywordList();
}

void eParticleManager::RestoreLoaded() {
  // The records are swapped into a local list first, so pending_ is empty before the first Add and
  // a second call restores nothing twice.
  std::vector<ePendingEffect> pending;
  pending.swap(pending_);
  // The file lists the newest first and each Add makes the newest: the
  // records go back from the oldest, so the particles keep their order (and
  // a count-limited group goes on releasing its oldest).
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    const ePendingEffect& effect = *it;
    eActor* owner = effect.ownerId != 0 ? View::SceneCalls().findActor(effect.ownerId) : nullptr;
    const float c = std::cos(effect.angle);
    const float s = std::sin(effect.angle);
    // Only the angle was saved, so the transform is rebuilt as a turn about the Z axis. An angle
    // of 1.5708 gives R0 close to (0, 1, 0) and R1 close to (-1, 0, 0); R2 stays that of the
    // identity.
    Mat34 transform = Mat34::Identity;
    transform.R0 = Vec3(c, s, 0.0f);
    transform.R1 = Vec3(-s, c, 0.0f);
    transform.T = effect.position;
    Add(owner, effect.name, transform, effect.fogable, effect.visible);
  }
}

// --- Batches ----------------------------------------------------------------------------------

int32_t eParticleManager::FindOrAddBatch(const eParticleBatch::eKey& key) {
  // The result is a position in batches_, and particles keep it as their batch number, so batches
  // must not be reordered or erased while particles refer to them. A batch in point mode is never
  // shared through its key.
  for (size_t i = 0; i < batches_.size(); ++i) {
    if (!batches_[i]->IsPointMode() && eParticleBatch::KeysEqual(batches_[i]->GetKey(), key)) {
      return static_cast<int32_t>(i);
    }
  }
  // A particle names its batch in 8 bits, 0xFF meaning none: past 255
  // batches the particle is not drawn.
  if (batches_.size() >= ParticleSystem::eParticle::BatchMask) {
    return static_cast<int32_t>(ParticleSystem::eParticle::BatchMask);
  }
  batches_.push_back(std::make_unique<eParticleBatch>(key));
  return static_cast<int32_t>(batches_.size() - 1);
}

// Drops the meshes but keeps the batches, so the batch numbers held by particles stay valid.
void eParticleManager::ReleaseBatchMeshes() {
  for (auto& batch : batches_) batch->ReleaseMesh();
}

void eParticleManager::RestoreBatchMeshes() {
  // Each batch makes its mesh again at its next frame.
}
