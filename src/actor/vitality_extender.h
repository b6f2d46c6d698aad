// The vitality of an actor: the extender "vitality" gives it health,
// energy (stamina) and its life states, alive, senseless (down, maybe
// mortally wounded) and dead. Its values come from the description and the
// scene file, are shown through the difficulty's and the breed's factors,
// regenerate and drain on a 0.3 s tick, limit how fast the actor may move,
// and drive its death. It also shows a health bar over units that are hit.
//
//   {Extender "vitality"
//     {Health {max 120} {inc 0.5}}
//     {Energy 100 {movement_limits {walk 0 5} {fast 40 60}}
//                 {update {none 5 4 3 2} {walk -1 -2 -3 -4} {fast -5 -6 -7 -8}}
//                 {load 20 40 60}}}
//
// A game saved during play adds {Tick <ms to the next tick> <ms since the
// last>} (the second only once a tick has run).
//
// The state word that other parts read (vitality.h): bit 0 dead, bit 1
// senseless, bit 2 mortally wounded; bits 3 and 4 a "Dead" or "Dying" read
// and not yet applied.
//
// Each tick counts its 300 ms of game time (a gap of more than a second
// since the last tick counts one second), so regeneration and stamina
// follow game time whatever the quant step; the rates are per second of
// game time.
//
// Quant step; drawing in the draw pass; the editor's changes on the main
// thread while play is paused.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "entity/extenders/extender.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Actor {

// What the tick reads comes first, the table of rates last: the tick
// reads one row of it.
struct eEnergy {
  float energy = 100.0f;
  int32_t limit = 1;
  std::array<float, 4> loadLevels{0.0f, 20.0f, 40.0f, 60.0f};
  struct eMovementLimit {
    int32_t mode = 0;
    float keep = 0.0f;
    float enter = 0.0f;
  };
  // Sorted by mode.
  std::vector<eMovementLimit> movementLimits;
  // Row 0 while standing, rows 1-4 by movement mode; a column per load level.
  std::array<std::array<float, 4>, 5> rates{};

  // With no limits 2; else from the highest mode down the first whose enter
  // threshold the energy reaches, or whose keep threshold it reaches while
  // it is the current limit; none gives 0.
  int32_t GetMovementLimit() const;
};

struct eHealth {
  float hmax = 100.0f;
  float hcurrent = 100.0f;
  float inc = 0.5f;
  float baseMax = 100.0f;
};

class eVitalityExtender : public Entity::eExtender {
 public:
  using eMovementLimit = eEnergy::eMovementLimit;

  static constexpr uint32_t StateDead = 0x1;
  static constexpr uint32_t StateSenseless = 0x2;
  static constexpr uint32_t StateMortal = 0x4;
  static constexpr uint32_t StatePendingDead = 0x8;
  static constexpr uint32_t StatePendingDying = 0x10;

  static constexpr int32_t kTickMs = 300;
  static constexpr int32_t kMaxTickGapMs = 1000;
  static constexpr int32_t kHealthBarMs = 1700;

  // kTick only in a game saved during play: the tick's due time and the
  // last tick, as milliseconds from the save's time, so that a resumed game
  // ticks when the saved one would and draws no new phase.
  enum : int32_t { kDead = 649, kDying = 650, kEnergy = 651, kHealth = 652, kTick = 653 };

  // Hears the refresh, the load end, the shutdown, the quant and the hit;
  // the draw only while a health bar shows.
  eVitalityExtender();
  ~eVitalityExtender() override;

  static eVitalityExtender* Of(const eGameEntity* entity);

  // --- The extender -------------------------------------------------------------
  const char* GetServerName() const override { return "vitality"; }
  void DDA_Handle() override;
  // Raises "Vitality extender can be used only with Actor" for another owner.
  void OnAttach() override;
  bool IsFixed() const override { return false; }
  void HandleEvent(const Entity::eExtenderEvent& event) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- Health and energy ------------------------------------------------------------
  // hmax x the multiplier, never below 0.00001.
  float GetMaxHealth() const;
  float GetHealth() const;
  // Nothing when unchanged; a change of a living actor goes to the
  // statistics.
  void SetHealth(float value);
  void SetMaxHealth(float value);
  void RestoreMaxHealth() { SetMaxHealth(health_.baseMax); }
  // The mission command: "+n", "-n" or n (decimal or "0x"), both hmax and
  // hcurrent; an energy text clamped to 0..100. Texts that are no numbers
  // change nothing (a bad health text is warned about).
  void ApplyStateCommand(const std::string& healthText, const std::string& energyText);
  float GetEnergy() const { return energy_.energy; }
  void SetEnergy(float value);

  // --- Life states ------------------------------------------------------------------
  void Die();
  void SetSenseless(bool on, bool mortal);
  uint32_t GetState() const { return state_; }
  bool IsDead() const { return (state_ & StateDead) != 0; }
  bool IsSenseless() const { return (state_ & StateSenseless) != 0; }

  // What every actor's tick of one quant reads alike, read once per quant
  // rather than once per actor: the difficulty's regeneration factor of each
  // relation group and the current player it is taken against, whether
  // breeds change parameters at all, and the active unit that the interface
  // follows.
  struct eQuantFacts {
    static eQuantFacts Read();

    std::array<float, 3> regeneration{1.0f, 1.0f, 1.0f};
    uint8_t currentPlayer = 0;
    bool breeds = false;
    const eActor* activeUnit = nullptr;
  };

  // The 0.3 s tick's work, for the elapsed game time, with the quant's facts.
  void Tick(int32_t elapsedMs, const eQuantFacts& facts);
  void Tick(int32_t elapsedMs) { Tick(elapsedMs, eQuantFacts::Read()); }
  // Forgets the facts kept for the current quant (a level was loaded or an
  // entity refreshed: the difficulty or the players may have changed).
  static void ForgetQuantFacts();

  const eHealth& GetHealthRecord() const { return health_; }
  eHealth& HealthRecord() { return health_; }
  const eEnergy& GetEnergyRecord() const { return energy_; }
  eEnergy& EnergyRecord() { return energy_; }
  // Counts the health changes, so that a view of the health can tell it
  // changed without keeping the value.
  uint32_t GetHealthRevision() const { return revision_; }
  bool IsShowingHealthBar() const { return HasMaskBit(EventDraw); }

 private:
  eActor* Owner() const;
  float Multiplier() const;
  void ReportDeath();
  void OnDeath();
  void ReportHealth();
  void ReportEnergy();
  void OnQuant();
  void ReadEnergy(eSDLReader& reader);
  void ReadHealth(eSDLReader& reader);

  // The tick's fields together, beside the extender's own: the state, the
  // health, then the energy.
  uint32_t state_ = 0;
  uint32_t revision_ = 0;
  eHealth health_;
  eEnergy energy_;
  int32_t tickDue_ = 0;
  int32_t lastTick_ = 0;
};

}  // namespace Actor
