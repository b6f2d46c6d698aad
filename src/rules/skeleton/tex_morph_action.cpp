// "tex_morph": the model's textures fade into one texture modifier after
// another. The skeleton's morph level is the blend: the first step of a
// pair makes the pair's modifier the morph target at level 1, each later
// step raises the level by 256 / n (n steps over the pair's seconds) until
// it would pass 255; then the target becomes the plain modifier, the level
// returns to 0 and the next pair starts at once. The pairs of a running
// morph are the action's data in the entity's interaction state, saved as
// "tex_morph" (names and seconds; the index is not saved, so a loaded
// morph starts again from its first pair).
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "bone/skeleton.h"
#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "rules/skeleton/skeleton_word_reading.h"
#include "rules/skeleton/skeleton_words.h"

namespace Interaction {

namespace {

constexpr char kTexMorphKind[] = "tex_morph";

// The running morph as the entity's interaction state keeps it. Saved: a
// quoted name and its seconds per pair.
class eTexMorphData : public DataStorage::eDataGeneric {
 public:
  void Load(eSDLReader& reader) override {
    value.index = -1;
    value.pairs.clear();
    while (reader.Peek(eSDLToken::String)) {
      const eTag name = SkeletonReading::ReadName(reader);
      value.pairs.emplace_back(name, reader.GetFloat());
    }
  }
  void Save(eSDLWriter& writer) const override {
    for (const auto& [name, seconds] : value.pairs) {
      writer.WriteString(name.GetText());
      writer.Stream().WriteFloat(seconds);
    }
  }
  const char* KindName() const override { return kTexMorphKind; }

  eAction_TexMorph::eTexMorph value;
};

const tActionRegistrar<eAction_TexMorph> g_texMorph("tex_morph");
const bool g_texMorphKind = [] {
  DataStorage::RegisterKind(
      kTexMorphKind, []() -> std::unique_ptr<DataStorage::eDataGeneric> { return std::make_unique<eTexMorphData>(); });
  return true;
}();

}  // namespace

void eAction_TexMorph::Parse(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::String)) {
    const eTag name = SkeletonReading::ReadName(reader);
    pairs.emplace_back(name, reader.GetFloat());
  }
  if (pairs.empty()) ERROR_REPORT("No texMods for morphing");
}

void eAction_TexMorph::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
  // A morph that runs goes on undisturbed.
  if (!skeleton || skeleton->GetMorphLevel() != 0) return;
  auto data = std::make_unique<eTexMorphData>();
  for (const auto& pair : pairs) {
    if (skeleton->HasTexMod(pair.first)) data->value.pairs.push_back(pair);
  }
  skeleton->SetMorphLevel(0);
  entity->CreateInteractionHandler()->Set(std::move(data), this);
  ExecuteDelayed(info);
}

void eAction_TexMorph::ExecuteDelayed(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  eEntityHandler& handler = *entity->CreateInteractionHandler();
  auto* data = dynamic_cast<eTexMorphData*>(handler.Get(this));
  if (!data) {
    ERROR_WARNING("Texmorph data lost");
    return;
  }
  eSkeleton* skeleton = entity->GetSkeleton();
  if (!skeleton) {
    handler.Remove(this);
    return;
  }
  eTexMorph& morph = data->value;
  const int32_t count = static_cast<int32_t>(morph.pairs.size());
  // Each round either schedules the next step or completes a pair; at most
  // one round per pair completes, so this ends.
  for (;;) {
    const int32_t level = skeleton->GetMorphLevel();
    if (level > 0 && (morph.index < 0 || morph.index >= count)) {
      // A level that no pair of this morph set (a loaded game): start over.
      skeleton->SetMorphLevel(0);
      continue;
    }
    if (level == 0) {
      ++morph.index;
      if (morph.index >= count) {
        handler.Remove(this);
        return;
      }
      skeleton->SetTexMod(morph.pairs[static_cast<size_t>(morph.index)].first, false, true);
      skeleton->SetMorphLevel(1);
      handler.AddCall(this, nullptr, 0.0f, eTag());
      return;
    }
    const float seconds = morph.pairs[static_cast<size_t>(morph.index)].second;
    int32_t steps = 16;
    float delay = seconds * 0.0625f;
    if (delay > 0.1f) {
      const double tenths = std::floor(static_cast<double>(seconds) * 10.0);
      steps = static_cast<int32_t>(std::min(tenths, static_cast<double>(std::numeric_limits<int32_t>::max())));
      delay = 0.1f;
    }
    // Pairs longer than 25.6 s would add nothing a step and never end: they
    // grow by one a step, the slowest blend there is.
    const int32_t grow = std::max(256 / steps, 1);
    if (level + grow > 255) {
      const eTag name = skeleton->GetTexMod();
      skeleton->SetTexMod(eTag(), false, true);
      skeleton->SetTexMod(name, false);
      skeleton->MarkBonesChanged();
      skeleton->SetMorphLevel(0);
      continue;
    }
    skeleton->SetMorphLevel(static_cast<uint8_t>(level + grow));
    handler.AddCall(this, nullptr, delay, eTag());
    return;
  }
}

}  // namespace Interaction
