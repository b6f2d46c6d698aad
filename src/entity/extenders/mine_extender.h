// The mine extender ("mine"): makes an entity a mine that a player can lay.
// A laid mine hides from the enemies of its layer (the miner) until one of
// their side has seen it; the players who have seen it are its seeners. It
// shows one of its marker views ("mined_own" to the miner's side,
// "mined_enemy" to an enemy who spotted it), keeps the entity's shown bit
// for the local player, and tells the interaction rules ("change_state")
// when it is laid or cleared through its property. It follows the local
// player (engine event 1007) from the entity's refresh until it leaves the
// world.
//
//   {Extender "mine" {Mined} {Miner 1} {Seeners 3 4}}
#pragma once

#include <cstdint>
#include <vector>

#include "core/eventable.h"
#include "entity/extenders/extender.h"

namespace Entity {

class eMineExtender : public eExtender, public eEventable {
 public:
  static constexpr uint8_t kNoPlayer = 255;
  // The engine event of a new local player.
  static constexpr int kCurrentPlayerChanged = 1007;
  enum : int32_t { kMined = 186, kMiner = 187, kSeeners = 188 };

  // Grouped, hearing the refresh and the shut-down, saved and listed.
  eMineExtender();
  ~eMineExtender() override;

  // --- The extender -----------------------------------------------------------------
  void DDA_Handle() override;
  void HandleEvent(const eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // Engine event 1007: the views and visibility again.
  void HandleEvent(eEvent& event) override;
  // After "mined" was set through its property: the seeners go, the views
  // follow, the miner goes with the mine, the entity is able while not
  // mined and the rules hear "change_state".
  virtual void OnStateChanged();

  // --- Its own operations -------------------------------------------------------------
  // Whether relation(miner, player) is 1.
  bool IsMinerEnemyOf(uint8_t player) const;
  // A seener not hostile to the player, or a miner not hostile to it.
  bool IsKnownTo(uint8_t player) const;
  // False only while mined, laid by an enemy of the player and unknown to it.
  bool IsVisibleTo(uint8_t player) const;
  // Appends the player to the seeners while the mine is hidden from it.
  void AddSeener(uint8_t player);
  // The marker views and the owner's shown bit for the local player.
  void UpdateViews();

  bool IsMined() const { return mined_; }
  uint8_t GetMiner() const { return miner_; }
  void SetMiner(uint8_t player) { miner_ = player; }
  const std::vector<uint8_t>& GetSeeners() const { return seeners_; }

 private:
  struct eBare {};
  explicit eMineExtender(eBare) {}

  std::vector<uint8_t> seeners_;
  bool mined_ = false;
  uint8_t miner_ = kNoPlayer;
};

}  // namespace Entity
