/*
 * Turns named commands and per-quant ticks into animator work for one bone, and tells the owning
 * entity when an animation ends. Load fills the animation set; Control finds or makes an animator
 * from it, while NextQuant ticks the animators and sweeps out those that are finished. Both bring
 * the per-quant registration into line before they call Notify, because the entity's handler may
 * delete the player. Guards on the stack of Notify report that deletion back to the sender. A list
 * of players with owners, shared by the whole program, lets ReleaseAll reach them at teardown.
 */
#include "bone/animation_system.h"

#include <algorithm>
#include <utility>

#include "bone/blend_animation.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "bone/skeleton_owner.h"
#include "bone/state_animation.h"
#include "bone/uv_animation.h"
#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace {

enum : int32_t {
  kAnimationSequence = 271,
  kAnimationUv = 272,
  kAnimationTexture = 273,
  kAnimationBlend = 274,
  kAnimationSmooth = 275,
};

// Head of the keyword list: the constants below are constructed with it, and Load pushes it on the
// reader so that GetKeywordId yields the ids above.
eSDLKeyword* g_animationKeywords = nullptr;
const eSDLKeyword g_animationSequence(g_animationKeywords, "sequence", kAnimationSequence);
const eSDLKeyword g_animationUv(g_animationKeywords, "uv", kAnimationUv);
const eSDLKeyword g_animationTexture(g_animationKeywords, "texture", kAnimationTexture);
const eSDLKeyword g_animationBlend(g_animationKeywords, "blend", kAnimationBlend);
const eSDLKeyword g_animationSmooth(g_animationKeywords, "smooth", kAnimationSmooth);

// The entity event of an animation's end.
constexpr int32_t kEventAnimationEnded = 5;

// Every player with an owner, so that the world's teardown reaches them all.
std::vector<Bone::eAnimationSystem*>& LivePlayers() {
  // Allocated once and not deleted, so a player destroyed during program exit still finds the
  // list.
  static auto* players = new std::vector<Bone::eAnimationSystem*>;
  return *players;
}

// Marks a player without an owner, which is not in the live list and must not be removed from it.
constexpr size_t kNotLive = static_cast<size_t>(-1);

}  // namespace

namespace Bone {

// One notification in progress: the destructor marks it, so that the code
// that sent it knows the player is gone.
struct eAnimationSystem::eGuard {
  // Written by the player's destructor and read by Notify. The guard lives on the stack of Notify,
  // so it can still be read after the player is deleted.
  bool gone = false;
  eGuard* next = nullptr;
};

eAnimationSystem::eAnimationSystem(eBone* owner) : owner_(owner), liveIndex_(kNotLive) {
  if (!owner_) return;
  // Taken before the push, so the old size is the slot this player gets.
  liveIndex_ = LivePlayers().size();
  LivePlayers().push_back(this);
}

eAnimationSystem::~eAnimationSystem() {
  // Notifications can nest, and each Notify still on the stack has its own guard, so the whole
  // chain is marked.
  for (eGuard* guard = guards_; guard; guard = guard->next) guard->gone = true;
  // Members are destroyed in reverse order of declaration, which would release animations_ first.
  // Clearing here ends the animators while the set they play from is still held.
  animators_.clear();
  if (liveIndex_ != kNotLive) {
    std::vector<eAnimationSystem*>& players = LivePlayers();
    // Removal without shifting: the last player fills the hole and learns its new index. With A,
    // B, C and B leaving slot 1, C moves to slot 1 and the size drops to 2. If this player is
    // itself the last, the copy changes nothing and the pop removes it.
    players[liveIndex_] = players.back();
    players[liveIndex_]->liveIndex_ = liveIndex_;
    players.pop_back();
  }
}

eAnimationSystem& eAnimationSystem::Empty() {
  static eAnimationSystem* empty = new eAnimationSystem();
  return *empty;
}

// --- Commands -----------------------------------------------------------------------------

eAnimator* eAnimationSystem::Animate(const eTag& name, uint32_t flags, float value, int32_t code) {
  return Control(name, flags, value, code);
}

eAnimator* eAnimationSystem::SetFinalPose(const eTag& name, uint32_t flags) {
  return Control(name, flags | ANM_FINAL_POSE, 1.0f, 0);
}

eAnimator* eAnimationSystem::Stop(const eTag& name) { return Control(name, ANM_STOP, 1.0f, 0); }

eAnimator* eAnimationSystem::SetSpeed(const eTag& name, float value) { return Control(name, ANM_SET_SPEED, value, 0); }

eAnimator* eAnimationSystem::Control(const eTag& name, uint32_t flags, float value, int32_t code) {
  // A start or resume brings a new code to report; other commands leave the animator's stored code
  // alone.
  const bool starts = (flags & (ANM_START | ANM_RESUME)) != 0;
  eAnimator* animator = FindAnimator(name);
  if (!animator) {
    // A stop for a name with no animator skips the lookup, so no animator is made just to be
    // stopped.
    const eAnimation* animation = (flags & ANM_STOP) ? nullptr : FindAnimation(name);
    if (!animation) {
      // Nothing to stop, or nothing to play: whoever waits for the end is
      // told at once.
      UpdateRegistration();
      // The result can be ignored: null is returned either way, and no member is touched after the
      // call.
      if (starts) Notify(name, code);
      return nullptr;
    }
    // The list owns animators through pointers, so the raw pointer taken next stays valid when the
    // vector grows.
    animators_.push_back(animation->CreateAnimator(owner_));
    animator = animators_.back().get();
  }
  // Stored before the command, so a start that fails at once reports its own code. With code 7 and
  // a refused start, 7 is read back below, cleared and sent.
  if (starts) animator->SetCode(code);
  int32_t ended = 0;
  if (!animator->Control(flags, value)) {
    ended = animator->GetCode();
    // Cleared so the same end is not reported a second time.
    animator->SetCode(0);
  }
  // Must come before Notify, after which the player may no longer exist.
  UpdateRegistration();
  if (ended != 0 && !Notify(name, ended)) return nullptr;
  return animator;
}

// --- Lookups ------------------------------------------------------------------------------

const eAnimation* eAnimationSystem::FindAnimation(const eTag& name) const {
  if (!animations_) return nullptr;
  for (const std::unique_ptr<eAnimation>& animation : *animations_) {
    if (animation->GetName() == name) return animation.get();
  }
  return nullptr;
}

eAnimator* eAnimationSystem::FindAnimator(const eTag& name) const {
  for (const std::unique_ptr<eAnimator>& animator : animators_) {
    // At most one animator bears a name, since Control makes one only after this search has
    // failed.
    if (animator->GetAnimation().GetName() == name) return animator.get();
  }
  return nullptr;
}

bool eAnimationSystem::HasRunningAnimations() const {
  return std::any_of(animators_.begin(), animators_.end(),
                     [](const std::unique_ptr<eAnimator>& animator) { return animator->IsActive(); });
}

// --- The model ----------------------------------------------------------------------------

std::unique_ptr<eAnimationSystem> eAnimationSystem::Clone(eBone* owner) const {
  auto copy = std::make_unique<eAnimationSystem>(owner);
  // Copies the reference, not the animations: the original and its copies play from one set.
  copy->animations_ = animations_;
  if (animations_) {
    for (const std::unique_ptr<eAnimation>& animation : *animations_) {
      // Code 0 keeps these starts silent, as Notify sends nothing for it.
      if (animation->IsAutostart()) copy->Control(animation->GetName(), ANM_START | ANM_LOOP, 1.0f, 0);
    }
  }
  return copy;
}

void eAnimationSystem::Load(eSDLReader& reader) {
  reader.PushKeywordList(g_animationKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    std::unique_ptr<eAnimation> animation;
    switch (reader.GetKeywordId()) {
      case kAnimationSequence:
        // The smoothing is handed over at construction, so a smooth block affects only the
        // sequences after it. With "smooth 0.2" between two sequences, the first gets 0 and the
        // second 0.2.
        animation = std::make_unique<eStateAnimation>(defaultSmoothing_);
        break;
      case kAnimationUv:
        animation = std::make_unique<eUvAnimation>();
        break;
      case kAnimationBlend:
        animation = std::make_unique<eBlendAnimation>();
        break;
      case kAnimationTexture: {
        // No animation kind stands behind the word: the block is passed over
        // and named.
        const std::string name = reader.Peek(eSDLToken::String) ? reader.GetString() : std::string();
        ERROR_WARNING_FMT(eFormat("Texture animation not supported - %1%") << name);
        reader.SkipBlock(true);
        break;
      }
      case kAnimationSmooth:
        // Values outside the range are pulled to its ends: 1.5 becomes 1.0.
        defaultSmoothing_ = std::clamp(reader.GetFloat(), 0.0f, 1.0f);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    // Still null after a smooth or texture block, which adds nothing to the set.
    if (animation) {
      animation->Load(reader);
      // The set is made with the first animation, so a block without one leaves animations_ null
      // and the lookups must allow for that.
      if (!animations_) animations_ = tRef<eAnimations>(new eAnimations(), kAdoptRef);
      animations_->push_back(std::move(animation));
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
  // The smoothing must not carry over into a later Load.
  defaultSmoothing_ = 0.0f;
}

void eAnimationSystem::RebindAll() {
  for (const std::unique_ptr<eAnimator>& animator : animators_) animator->Bind();
}

// --- Saved states -------------------------------------------------------------------------

void eAnimationSystem::StoreStates(std::vector<eAnimationState>& states) const {
  for (const std::unique_ptr<eAnimator>& animator : animators_) {
    // Autostart animations are left out because Clone starts them by itself.
    if (!animator->IsActive() || animator->GetAnimation().IsAutostart()) continue;
    eAnimationState state;
    state.name = animator->GetAnimation().GetName();
    state.position = animator->GetPosition();
    state.speed = animator->GetSpeed();
    state.looping = animator->IsLooping() ? 1 : 0;
    state.code = animator->GetCode();
    states.push_back(state);
  }
}

void eAnimationSystem::RestoreStates(const std::vector<eAnimationState>& states) {
  for (const eAnimationState& state : states) {
    eAnimator* animator = Control(state.name, ANM_START | (state.looping ? ANM_LOOP : 0), state.speed, state.code);
    // Follows the start, which Control has already registered. A null animator means there is
    // nothing to position, and position 0 needs no second command.
    if (animator && state.position != 0.0f) animator->Control(ANM_SET_POSITION, state.position);
  }
}

void eAnimationSystem::WriteStates(eSDLWriter& writer, const std::vector<eAnimationState>& states) {
  // The fields carry no keywords, so their order here must match the order in ReadStates.
  for (const eAnimationState& state : states) {
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.WriteString(state.name.GetText());
    writer.Stream().WriteFloat(state.position);
    writer.Stream().WriteFloat(state.speed);
    writer.Stream().WriteInt(state.looping);
    writer.Stream().WriteInt(state.code);
    writer << eSDLWriter::EndBlock;
  }
}

void eAnimationSystem::ReadStates(eSDLReader& reader, std::vector<eAnimationState>& states) {
  // Stops at the first token that does not open a block, so no records at all is valid input.
  // Records are appended to what the vector already holds.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    eAnimationState state;
    state.name.InitFromString(reader.GetString());
    state.position = reader.GetFloat();
    state.speed = reader.GetFloat();
    state.looping = reader.GetBool() ? 1 : 0;
    // Written always; a record cut after its looping flag has no code.
    state.code = reader.Peek(eSDLToken::Number) ? reader.GetInt() : 0;
    reader.ExpectBlockEnd();
    states.push_back(state);
  }
}

// --- Per quant ----------------------------------------------------------------------------

void eAnimationSystem::NextQuant() {
  // Animators made during the walk wait for the next quant.
  const size_t count = animators_.size();
  bool changed = false;
  // Names and codes are copied out, because the sweep may delete the animators and a handler may
  // delete the player before the last one is sent.
  std::vector<std::pair<eTag, int32_t>> ended;
  // The second bound covers a list that became shorter during the walk.
  for (size_t i = 0; i < count && i < animators_.size(); ++i) {
    eAnimator& animator = *animators_[i];
    switch (animator.Tick()) {
      case eAnimator::TickEnded:
      case eAnimator::TickLooped:
        // A looping animation reports at every wrap, since its code is kept. Entries with code 0
        // are collected too and dropped by Notify.
        ended.emplace_back(animator.GetAnimation().GetName(), animator.GetCode());
        changed = true;
        break;
      case eAnimator::TickIdle:
        // An idle animator that cannot resume calls for a sweep. A resumable one stays in the list
        // and must not trigger a sweep every quant.
        if (!animator.GetAnimation().IsResumable()) changed = true;
        break;
      default:
        break;
    }
  }
  if (changed) {
    bool active = false;
    // Walks backwards so that an erase shifts only entries already checked: removing index 1 of 3
    // moves the old index 2, which has had its turn.
    for (size_t i = animators_.size(); i-- > 0;) {
      if (animators_[i]->IsActive()) {
        active = true;
      } else if (!animators_[i]->GetAnimation().IsResumable()) {
        animators_.erase(animators_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    // Toggle flips the state, so it may be called only when the registration differs from what is
    // needed.
    if (active != IsRegistered()) Toggle();
  }
  for (const auto& [name, code] : ended) {
    // False means this player has been deleted; the loop runs over a local vector and leaves
    // without touching a member.
    if (!Notify(name, code)) return;
  }
}

void eAnimationSystem::UpdateRegistration() {
  if (HasRunningAnimations()) {
    if (GetIndex() == kOff) Toggle();
  } else if (GetIndex() != kOff) {
    Toggle();
  }
}

bool eAnimationSystem::Notify(const eTag& name, int32_t code) {
  // True means the player still exists, not that an event was sent.
  if (code == 0 || !owner_) return true;
  eSkeleton* skeleton = owner_->GetSkeleton();
  eSkeletonOwner* entity = skeleton ? skeleton->GetOwner() : nullptr;
  if (!entity) return true;
  const eTag copy = name;  // the animation may go with the entity
  eGuard guard;
  // Guards form a stack: a notification sent from inside the handler is pushed on top and popped
  // before this one resumes.
  guard.next = guards_;
  guards_ = &guard;
  entity->SendOwnerEvent(kEventAnimationEnded, code, reinterpret_cast<intptr_t>(&copy));
  // guards_ belongs to the deleted player by then, so it must not be restored.
  if (guard.gone) return false;
  guards_ = guard.next;
  return true;
}

// Players stay alive and in the live list, which therefore does not change under the loop. They
// keep their animation sets, and no end notifications are sent.
void eAnimationSystem::ReleaseAll() {
  for (eAnimationSystem* player : LivePlayers()) {
    if (player->GetIndex() != kOff) player->Toggle();
    player->animators_.clear();
  }
}

void ReleaseAnimationSystems() { eAnimationSystem::ReleaseAll(); }

}  // namespace Bone
