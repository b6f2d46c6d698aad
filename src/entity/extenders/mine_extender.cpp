/*
 * Keeps whether an entity is mined, by whom and who has seen it, and works out from these what the
 * current player may see. State arrives through the properties, a scene block or a copy; the last
 * two only set fields, and the views catch up at the refresh. UpdateViews is where state becomes
 * visible, and the refresh, a changed "mined", a new seener and a change of the local player all
 * lead to it. Scene blocks hold raw player ids, while the properties use numbers one higher.
 */
#include "entity/extenders/mine_extender.h"

#include "dda/dispatcher.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/entity_api.h"
#include "entity/extenders/extender_services.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace Entity {

namespace {

// Constant initialisation sets this null before the keywords below are constructed with it; Read
// and Write push the same list to know their words.
eSDLKeyword* g_mineKeywords = nullptr;
const eSDLKeyword g_mineMined(g_mineKeywords, "Mined", eMineExtender::kMined);
const eSDLKeyword g_mineMiner(g_mineKeywords, "Miner", eMineExtender::kMiner);
const eSDLKeyword g_mineSeeners(g_mineKeywords, "Seeners", eMineExtender::kSeeners);

const eExtenderRegistrar g_mineKind("mine", &MakeExtender<eMineExtender>);

// A player id edited as a one-based number: 0 none, else the id + 1.
DDA::eParamHints PlayerHints(bool written) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo).SetListFunction("gih_player", 0);
  hints.SetFlag(DDA::eParamHints::FlagWrite, written);
  return hints;
}
int32_t PlayerNumber(uint8_t player) { return player == eMineExtender::kNoPlayer ? 0 : player + 1; }
// Number 1 gives id 0 and 255 gives 254, the highest id that can be entered; 0, negative numbers
// and anything above 255 mean no player.
uint8_t PlayerOfNumber(int32_t number) {
  return number <= 0 || number > 255 ? eMineExtender::kNoPlayer : static_cast<uint8_t>(number - 1);
}

class eFunctionAddSeener : public DDA::eFunction {
 public:
  using eFunction::eFunction;
  void DeclareArguments() {
    static const DDA::eParamHints hints = PlayerHints(true);
    DDA::Parameter<int>("player", &player, &hints);
  }

  int player = 0;
};
DDA::tFunctionRegistration<eFunctionAddSeener> g_addSeenerFunction("mine/AddSeener");

const eTag& MinedOwnTag() {
  static const eTag tag("mined_own");
  return tag;
}

const eTag& MinedEnemyTag() {
  static const eTag tag("mined_enemy");
  return tag;
}

}  // namespace

eMineExtender::eMineExtender() {
  eExtender::Subscribe(4, true);
  eExtender::Subscribe(EventRefresh, true);
  eExtender::Subscribe(2, true);
  eExtender::Subscribe(3, true);
  eExtender::Subscribe(EventShutdown, true);
}

eMineExtender::~eMineExtender() = default;

// --- The extender -----------------------------------------------------------------------

void eMineExtender::DDA_Handle() {
  // Edited in a local copy so that the old value is still there to compare: setting "mined" to
  // what it already is must not run OnStateChanged, which would drop the seeners.
  bool mined = mined_;
  if (DDA::SwitchParameter("mined", &mined) && mined != mined_) {
    mined_ = mined;
    OnStateChanged();
  }
  int32_t miner = PlayerNumber(miner_);
  const DDA::eParamHints minerHints = PlayerHints(miner_ != kNoPlayer);
  if (DDA::Parameter<int>("miner", &miner, &minerHints)) miner_ = PlayerOfNumber(miner);

  switch (DDA::DeclareFunction("AddSeener", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      int player = 0;
      const DDA::eParamHints hints = PlayerHints(true);
      DDA::Parameter<int>("player", &player, &hints);
      // Describing and calling share the declaration above; the seener is added only if
      // EndFunction returns true.
      if (DDA::EndFunction()) AddSeener(PlayerOfNumber(player));
      break;
    }
    case DDA::FunctionExecute:
      AddSeener(PlayerOfNumber(DDA::FunctionObject<eFunctionAddSeener>()->player));
      break;
    default:
      break;
  }
}

void eMineExtender::HandleEvent(const eExtenderEvent& event) {
  if (event.kind == EventRefresh) {
    eEventable::Subscribe(kCurrentPlayerChanged, true);
    UpdateViews();
    if (GetOwner()) GetOwner()->SetFlag(eGameEntity::FlagSimulationAble, !mined_);
  } else if (event.kind == EventShutdown) {
    eEventable::Subscribe(kCurrentPlayerChanged, false);
  }
}

void eMineExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_mineKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // The list is popped before the base reads, so the base does not meet this kind's keywords;
    // each path out of here needs its own pop.
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kMined:
      mined_ = reader.GetBool();
      break;
    case kMiner:
      // Only the low byte is kept, so -1 becomes 255, which is kNoPlayer.
      miner_ = static_cast<uint8_t>(reader.GetInt() & 0xFF);
      break;
    case kSeeners:
      // A block replaces the earlier seeners instead of adding to them, and reading stops at the
      // first token that is not an integer.
      seeners_.clear();
      while (reader.Peek(eSDLToken::Int)) seeners_.push_back(static_cast<uint8_t>(reader.GetInt() & 0xFF));
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

void eMineExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  writer.PushKeywordList(g_mineKeywords);
  if (mined_) writer.OpenBlock(kMined) << eSDLWriter::EndBlock;
  if (miner_ != kNoPlayer) {
    writer.OpenBlock(kMiner).Stream().WriteInt(miner_);
    writer << eSDLWriter::EndBlock;
  }
  if (!seeners_.empty()) {
    writer.OpenBlock(kSeeners);
    for (const uint8_t seener : seeners_) writer.Stream().WriteInt(seener);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

// The eBare constructor makes none of the subscriptions that the default one does.
tRef<eResource> eMineExtender::New() const { return tRef<eResource>(new eMineExtender(eBare{}), kAdoptRef); }

eResource* eMineExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eMineExtender*>(&source)) {
    mined_ = other->mined_;
    miner_ = other->miner_;
    seeners_ = other->seeners_;
  }
  return this;
}

void eMineExtender::HandleEvent(eEvent& event) {
  if (event.id == kCurrentPlayerChanged) UpdateViews();
}

void eMineExtender::OnStateChanged() {
  // Cleared before the views are updated, or players who saw the last mine would also know a newly
  // laid one. The miner can go after the update, because its relations count only while mined_ is
  // set.
  seeners_.clear();
  UpdateViews();
  if (!mined_) miner_ = kNoPlayer;
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  owner->SetFlag(eGameEntity::FlagSimulationAble, !mined_);
  // Raised last, so that rules reacting to it find the fields, views and flag already settled.
  Interaction::eInfo(owner).Raise(eTag("change_state"));
}

// --- Visibility -----------------------------------------------------------------------------

bool eMineExtender::IsMinerEnemyOf(uint8_t player) const {
  return PlayerCalls().getPlayerRelation(miner_, player) == 1;
}

bool eMineExtender::IsKnownTo(uint8_t player) const {
  ePlayerCalls& players = PlayerCalls();
  // One seener on good terms with the player is enough. With seeners 3 and 4, a player hostile to
  // 3 but not to 4 knows the mine, even if its miner is an enemy.
  for (const uint8_t seener : seeners_) {
    if (players.getPlayerRelation(seener, player) != 1) return true;
  }
  return !IsMinerEnemyOf(player);
}

bool eMineExtender::IsVisibleTo(uint8_t player) const {
  return !(mined_ && IsMinerEnemyOf(player) && !IsKnownTo(player));
}

void eMineExtender::AddSeener(uint8_t player) {
  // This also keeps the list short: nobody is added while the entity is not mined, or once a
  // seener not hostile to the player is listed.
  if (IsVisibleTo(player)) return;
  seeners_.push_back(player);
  UpdateViews();
}

void eMineExtender::UpdateViews() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  if (owner->GetSkeleton()) {
    ProcessView(*owner, 4, MinedOwnTag(), eTag::Empty());
    ProcessView(*owner, 4, MinedEnemyTag(), eTag::Empty());
  }
  const uint8_t current = PlayerCalls().getCurrentPlayer();
  if (mined_ && owner->GetSkeleton()) {
    // The marker follows hostility alone, even for an enemy who has not found the mine; the shown
    // bit below decides whether that player sees the entity.
    ProcessView(*owner, 3, IsMinerEnemyOf(current) ? MinedEnemyTag() : MinedOwnTag(), eTag::Empty());
  }
  if (owner->HasState(eEntity::StateHidden)) return;
  const bool visible = IsVisibleTo(current);
  // Reactivate runs only when the bit really changes, and after the new value is set.
  if (visible == owner->HasState(eEntity::StateShown)) return;
  owner->SetState(eEntity::StateShown, visible);
  owner->Reactivate();
}

}  // namespace Entity
