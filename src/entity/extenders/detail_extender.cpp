#include "entity/extenders/detail_extender.h"

#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/random.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/entity_api.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"

namespace Entity {

namespace {

const char* const kDetailPrefix = "detail";

// The model's detail bones, the root first, then depth first.
std::vector<eBone*> DetailBones(const eGameEntity& entity) {
  std::vector<eBone*> bones;
  if (eSkeleton* skeleton = entity.GetSkeleton()) skeleton->CollectByPrefix(kDetailPrefix, bones);
  return bones;
}

// One draw of the game's generator: shown at even odds.
bool DrawShown() { return Core::RandomUnit() >= 0.5f; }

bool NeedsDetail(eGameEntity& entity) {
  const eGameEntity::eGeneric* generic = entity.GetGeneric();
  if (!generic || !generic->props.Contains(TypeTags().vehicle)) return false;
  eSkeleton* skeleton = entity.GetSkeleton();
  return skeleton && skeleton->FindByPrefix(kDetailPrefix);
}

const eExtenderRegistrar g_detailKind("detail", &MakeExtender<eDetailExtender>);
const eAutoExtenderRegistrar g_detailHook("detail", &NeedsDetail);

}  // namespace

eDetailExtender::eDetailExtender() {
  for (int32_t bit : {int32_t{EventRefresh}, 2, 3, 5}) Subscribe(bit, true);
}

tRef<eResource> eDetailExtender::New() const { return tRef<eResource>(new eDetailExtender(), kAdoptRef); }

eResource* eDetailExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eDetailExtender*>(&source)) random_ = other->random_;
  return this;
}

void eDetailExtender::HandleEvent(const eExtenderEvent& event) {
  if (event.kind != EventRefresh || !random_ || !GetOwner()) return;
  for (eBone* bone : DetailBones(*GetOwner())) (void)SetBoneVisible(*GetOwner(), bone->GetTag(), DrawShown());
}

void eDetailExtender::DDA_Handle() {
  const bool wasRandom = random_;
  DDA::eParamHints randomHints;
  DDA::MakeSwitchHints(randomHints, !random_);
  DDA::Parameter<bool>::Handle("random", random_, randomHints);
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  const bool redraw = random_ && !wasRandom;
  // Every state is taken before any is applied: showing or hiding a detail
  // sets its whole subtree, which would overwrite the state of a detail
  // inside it before that one was read.
  const std::vector<eBone*> bones = DetailBones(*owner);
  std::vector<bool> wanted;
  wanted.reserve(bones.size());
  for (eBone* bone : bones) {
    bool shown = redraw ? DrawShown() : bone->HasFlag(eBone::FlagEnabled);
    if (!random_) {
      DDA::eParamHints hints;
      DDA::MakeSwitchHints(hints, !shown);
      DDA::Parameter<bool>::Handle(bone->GetTag().GetText().c_str(), shown, hints);
    }
    wanted.push_back(shown);
  }
  for (size_t i = 0; i < bones.size(); ++i) (void)SetBoneVisible(*owner, bones[i]->GetTag(), wanted[i]);
}

}  // namespace Entity
