/*
 * Reads the sprites and flags of each life stage and picks the sprite a particle shows when its
 * stage changes. ReadStage collects entries with a mask of the stages they serve, and the end of
 * reading turns their weights into shares, which Pick needs for its draw. ChooseSprite then ties
 * the parts together: it picks an entry, adjusts the particle's flags and lifetime, asks the
 * manager for a batch and finally has the sprite phase chosen. After reading, the entries are only
 * read, so many particles can share one visualiser.
 */
#include "view/particle/particle_visualizer.h"

#include <algorithm>
#include <climits>

#include "core/error.h"
#include "core/random.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "view/particle/particle.h"
#include "view/particle/particle_sprite_phase.h"

namespace {

enum : int32_t {
  kVisualizerSprite = 28,
  kVisualizerFreq = 29,
  kVisualizerStage = 30,
  kVisualizerInitial = 31,
  kVisualizerCollided = 32,
  kVisualizerDying = 33,
  kVisualizerFlags = 34,
  kVisualizerKillParticle = 35,
  kVisualizerMatchSprites = 36,
  kVisualizerRandomSprites = 37,
  kVisualizerGround = 38,
  kVisualizerTrace = 39,
};

eSDLKeyword* g_visualizerKeywords = nullptr;
const eSDLKeyword g_visualizerSprite(g_visualizerKeywords, "Sprite", kVisualizerSprite);
const eSDLKeyword g_visualizerFreq(g_visualizerKeywords, "Freq", kVisualizerFreq);
const eSDLKeyword g_visualizerStage(g_visualizerKeywords, "Stage", kVisualizerStage);
const eSDLKeyword g_visualizerInitial(g_visualizerKeywords, "Initial", kVisualizerInitial);
const eSDLKeyword g_visualizerCollided(g_visualizerKeywords, "Collided", kVisualizerCollided);
const eSDLKeyword g_visualizerDying(g_visualizerKeywords, "Dying", kVisualizerDying);
const eSDLKeyword g_visualizerFlags(g_visualizerKeywords, "Flags", kVisualizerFlags);
const eSDLKeyword g_visualizerKillParticle(g_visualizerKeywords, "KillParticle", kVisualizerKillParticle);
const eSDLKeyword g_visualizerMatchSprites(g_visualizerKeywords, "MatchSprites", kVisualizerMatchSprites);
const eSDLKeyword g_visualizerRandomSprites(g_visualizerKeywords, "RandomSprites", kVisualizerRandomSprites);
const eSDLKeyword g_visualizerGround(g_visualizerKeywords, "Ground", kVisualizerGround);
const eSDLKeyword g_visualizerTrace(g_visualizerKeywords, "Trace", kVisualizerTrace);

// Sprites of particles read their frames a half texel in.
constexpr uint32_t kVisualizerSpriteFlags = eSprite::FlagTexelInset;
// The material bit that marks a particle sprite's material.
constexpr uint32_t kVisualizerMaterialMark = 0x4;

constexpr int32_t kVisualizerLayerAlpha = 12;
constexpr int32_t kVisualizerLayerAlphaSort = 13;

}  // namespace

namespace ParticleSystem {

// Weights can be normalised only at the end, when the entries of all "Stage" blocks are known. In
// a block, the keyword list is popped before the base takes over, so that the base does not read
// with this list on top.
void eVisualizer::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseEnd) {
    NormaliseWeights();
    for (const eEntry& entry : entries_) {
      // Fetching the surface now brings the texture in during loading instead of at the first
      // draw.
      if (Render::eMaterial* material = entry.sprite->GetMaterial()) material->texture.GetRestoredSurface();
    }
    eResource::Read(phase, reader);
    return;
  }
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_visualizerKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  if (reader.GetKeywordId() == kVisualizerStage) {
    ReadStage(reader);
  } else {
    // The words of the stages mean nothing at the top.
    reader.SkipBlock(true);
  }
  reader.PopKeywordList();
}

// The stage words come first and build the mask that all blocks after them use. "Collided Dying"
// gives 0x2 | 0x4 = 0x6, so each sprite entry gets mask 6 and a "Flags" block writes
// stageFlags_[1] and stageFlags_[2].
void eVisualizer::ReadStage(eSDLReader& reader) {
  uint32_t mask = 0;
  while (reader.Peek(eSDLToken::Keyword)) {
    switch (reader.GetKeywordId()) {
      case kVisualizerInitial:
        mask |= MaskInitial;
        break;
      case kVisualizerCollided:
        mask |= MaskCollided;
        break;
      case kVisualizerDying:
        mask |= MaskDying;
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
  }
  if (mask == 0) mask = MaskAll;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kVisualizerSprite: {
        eEntry entry;
        entry.stageMask = mask;
        entry.sprite = eSprite::LoadFromSDL(reader, kVisualizerSpriteFlags);
        if (Render::eMaterial* material = entry.sprite->GetMaterial()) material->flags |= kVisualizerMaterialMark;
        entries_.push_back(std::move(entry));
        break;
      }
      case kVisualizerFlags: {
        const uint8_t flags = ReadFlags(reader);
        for (int32_t stage = 0; stage < kStageCount; ++stage) {
          // This assigns and does not merge: a later "Flags" block for the same stage replaces the
          // earlier one entirely.
          if (mask & (1u << stage)) stageFlags_[static_cast<size_t>(stage)] = flags;
        }
        break;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

// The words apply in order, so of "MatchSprites" and "RandomSprites" the last one written wins.
// Random choice is also what a stage gets with neither word.
uint8_t eVisualizer::ReadFlags(eSDLReader& reader) {
  uint8_t flags = 0;
  while (reader.Peek(eSDLToken::Keyword)) {
    switch (reader.GetKeywordId()) {
      case kVisualizerKillParticle:
        flags |= FlagKillParticle;
        break;
      case kVisualizerMatchSprites:
        flags |= FlagMatchSprites;
        break;
      case kVisualizerRandomSprites:
        flags &= static_cast<uint8_t>(~FlagMatchSprites);
        break;
      case kVisualizerGround:
        flags |= FlagGround;
        break;
      case kVisualizerTrace:
        flags |= FlagTrace;
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
  }
  return flags;
}

void eVisualizer::NormaliseWeights() {
  // An entry of several stages is divided once per stage, in stage order.
  for (int32_t stage = 0; stage < kStageCount; ++stage) {
    const uint32_t bit = 1u << stage;
    float sum = 0.0f;
    for (const eEntry& entry : entries_) {
      if (entry.stageMask & bit) sum += entry.weight;
    }
    // A stage without entries has a sum of 0 and must be skipped, or the division would have no
    // meaning. Two entries that serve just one stage, each of weight 1, have the sum 2 and end at
    // 0.5 each.
    if (sum <= 0.0f) continue;
    for (eEntry& entry : entries_) {
      if (entry.stageMask & bit) entry.weight /= sum;
    }
  }
}

// Walks the stage's entries and adds up their weights until the draw falls inside one. With two
// entries of 0.5, a draw of 0.3 returns the first and 0.7 the second. The last entry seen is the
// fallback when rounding leaves the total just under the draw, or when the wanted index is not in
// this stage. A stage number out of range gives an empty mask and so -1.
int32_t eVisualizer::Pick(uint32_t stage, int32_t wanted) const {
  // Drawn even when `wanted` decides the result, so the random sequence advances by the same
  // amount either way.
  const float u = Core::RandomUnit();
  const uint32_t bit = stage < kStageCount ? 1u << stage : 0u;
  int32_t last = -1;
  float sum = 0.0f;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const eEntry& entry = entries_[i];
    if (!(entry.stageMask & bit)) continue;
    const auto index = static_cast<int32_t>(i);
    if (wanted < 0) {
      if (u <= sum + entry.weight) return index;
      sum += entry.weight;
    } else if (index == wanted) {
      return index;
    }
    last = index;
  }
  return last;
}

void eVisualizer::ChooseSprite(eParticle& particle, eBatchFinder& batches) const {
  const uint32_t stage = particle.GetStage();
  const uint32_t bit = stage < kStageCount ? 1u << stage : 0u;
  const int32_t current = particle.spriteIndex;
  // An entry that also serves the new stage is kept as it is: the particle goes on with its batch,
  // phase, flags and lifetime, and no random number is drawn.
  if (current >= 0 && static_cast<size_t>(current) < entries_.size() &&
      (entries_[static_cast<size_t>(current)].stageMask & bit)) {
    return;
  }
  const uint8_t stageFlags = GetStageFlags(stage);
  const int32_t index = Pick(stage, (stageFlags & FlagMatchSprites) ? current : -1);
  particle.spriteIndex = index;
  particle.flags =
      (stageFlags & FlagTrace) ? (particle.flags | eParticle::FlagTrace) : (particle.flags & ~eParticle::FlagTrace);
  if (index < 0) {
    // A stage without a sprite ends the particle at the next check.
    particle.lifetime = 0;
    return;
  }
  const eEntry& entry = entries_[static_cast<size_t>(index)];
  const eSprite& sprite = *entry.sprite;
  // Cleared because the old phase belongs to the previous sprite; ChooseSpritePhase at the end
  // sets it again.
  particle.flags &= ~eParticle::FlagPhaseChosen;
  if (stageFlags & FlagKillParticle) {
    particle.flags |= eParticle::FlagStopped;
    // It lives until its dying animation has played once.
    if (const Sprite::eFXAnimator* animator = sprite.GetAnimator()) {
      particle.lifetime = std::max(particle.lifetime, DrawAnimatorPeriod(*animator));
    }
    if (const Render::eMaterial* material = sprite.GetMaterial()) {
      const auto& animation = material->texture.Animation();
      int32_t period = animation.duration;
      if (animation.spread != 0) {
        const float drawn = Sprite::eSpreadValue{float(animation.duration), float(animation.spread)}.Draw();
        // 2147483520 is the largest float below 2^31, and converting anything larger to int32_t
        // would be undefined. A draw of 0 or less becomes 0, which the test below takes as no
        // period.
        period = drawn >= 2147483520.0f ? INT32_MAX : drawn <= 0.0f ? 0 : static_cast<int32_t>(drawn);
      }
      // Unlike the animator's period, which can only lengthen the life, a texture animation
      // replaces the lifetime, even with a shorter one.
      if (period > 0) particle.lifetime = period;
    }
  }
  // Ground as the first stage of the entry says.
  bool ground = false;
  // An entry of mask 0x6 takes its ground bit from stage 1, even when the particle has just
  // entered stage 2.
  for (int32_t s = 0; s < kStageCount; ++s) {
    if (entry.stageMask & (1u << s)) {
      ground = (GetStageFlags(static_cast<uint32_t>(s)) & FlagGround) != 0;
      break;
    }
  }
  particle.flags = ground ? (particle.flags | eParticle::FlagGround) : (particle.flags & ~eParticle::FlagGround);
  int32_t layer = batches.GetBatchLayer(sprite);
  // The layer is part of the batch key, so it must be settled before the batch is looked up. A
  // ground sprite stays in the sorted alpha layer if it is there already and moves to the plain
  // alpha layer otherwise.
  if (ground && layer != kVisualizerLayerAlphaSort) layer = kVisualizerLayerAlpha;
  const uint32_t batch = batches.FindOrAddBatch(sprite, layer);
  particle.flags = (particle.flags & ~eParticle::BatchMask) | (batch & eParticle::BatchMask);
  // Must come last: for a sprite without an animator the animation length is copied from the
  // particle's lifetime, which the steps above may have changed.
  ChooseSpritePhase(particle, sprite);
}

}  // namespace ParticleSystem
