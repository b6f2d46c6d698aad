// The situations a talker type comments on by itself, and the talk
// events other parts report.
//
// Every ".set" file below "/set/talk/" is one situation; its folder names
// the talker type (the folder path below "/set/talk/", lower-cased; the
// empty type for files directly there) and its base name the phrase said:
//
//   {talk {Priority 5} {Timeout 20 10} {Immediate}
//     {Condition {health_level 0.3} {seen enemy tank 2 {in_action}}}}
//
// A condition holds when its own check does and, when it has children,
// at least one child holds (an AND of itself and an OR of its children).
// The kinds: "health_level" (the health fraction below a level), "seen"
// (a filter of words, then a count), "enemy_ratio" (seen enemies over
// seen allies plus one above a ratio), "broken" (a component with the
// tag broken), "in_action" (a human in a "battle" state, a vehicle brain
// with a first target).
//
// The lists are read at every mission start on the main thread and read
// by the scanners on the quant step.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"

class eActor;
class eSDLReader;

namespace Actor {

class eCondition {
 public:
  virtual ~eCondition();
  // The base holds.
  virtual bool Check(const eActor& actor) const;
  // The kind's parameters, then the child blocks {name ...}.
  virtual void Parse(eSDLReader& reader);

  // Check, and one child holding when there are children.
  bool Visit(const eActor& actor) const;
  const std::vector<std::unique_ptr<eCondition>>& GetChildren() const { return children_; }

 protected:
  void ParseChildren(eSDLReader& reader);

 private:
  std::vector<std::unique_ptr<eCondition>> children_;
};

class eConditionHealth : public eCondition {
 public:
  bool Check(const eActor& actor) const override;
  void Parse(eSDLReader& reader) override;

 private:
  float level_ = 0.0f;
};

class eConditionSeenUnits : public eCondition {
 public:
  // The filter's bits.
  static constexpr uint32_t FilterEnemy = 0x1;
  static constexpr uint32_t FilterAlly = 0x2;
  static constexpr uint32_t FilterTank = 0x4;
  static constexpr uint32_t FilterCar = 0x8;
  static constexpr uint32_t FilterCannon = 0x10;
  static constexpr uint32_t FilterAirborne = 0x20;
  static constexpr uint32_t FilterHuman = 0x40;
  static constexpr uint32_t FilterVehicle = 0x80;
  static constexpr uint32_t FilterAny = 0x100;

  bool Check(const eActor& actor) const override;
  void Parse(eSDLReader& reader) override;

  // The seen units of the actor's sensor that pass the filter.
  static int32_t CountSeenUnits(const eActor& actor, uint32_t filter);

 protected:
  uint32_t filter_ = FilterAny;
  int32_t count_ = 1;
};

class eConditionEnemyRatio : public eConditionSeenUnits {
 public:
  bool Check(const eActor& actor) const override;
  void Parse(eSDLReader& reader) override;

 private:
  float ratio_ = 0.0f;
};

class eConditionBroken : public eCondition {
 public:
  bool Check(const eActor& actor) const override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag component_;
};

class eConditionInAction : public eCondition {
 public:
  bool Check(const eActor& actor) const override;
};

// A new condition of the kind (the name compared without regard to case);
// an unknown name is the fatal "unknown talk situation condition".
std::unique_ptr<eCondition> CreateTalkCondition(const std::string& name);

struct eTalkSituation {
  std::string name;
  bool immediate = false;
  int32_t priority = 0;
  // Seconds.
  float timeout[2] = {0.0f, 0.0f};
  std::unique_ptr<eCondition> condition;

  bool Holds(const eActor& actor) const;
};

using eTalkSituations = std::vector<std::unique_ptr<eTalkSituation>>;

// Empties the lists, reads every situation file below "/set/talk/" in
// name order, and sorts each list by priority, highest first.
void LoadTalkSituations();
void ClearTalkSituations();
// One situation's body (the reader inside the file's outer block).
std::unique_ptr<eTalkSituation> ReadTalkSituation(eSDLReader& reader, const std::string& name);
// Appends a situation to the talker's list, unsorted (the loader sorts).
void AddTalkSituation(const eTag& talker, std::unique_ptr<eTalkSituation> situation);
void SortTalkSituations();
// The talker's list, or null.
const eTalkSituations* FindTalkSituations(const eTag& talker);

// Whether a vehicle's brain has a first target (the vehicle brain gives
// its reader when it is built; without one no vehicle is in action). The
// previous reader.
class eBrain;
using eVehicleTargetReader = bool (*)(const eBrain& brain);
eVehicleTargetReader SetVehicleTargetReader(eVehicleTargetReader reader);

// The talk events: ids 1 to 26 (0 is the idle event, without a name).
inline constexpr int32_t kTalkEvents = 27;
inline constexpr int32_t kTalkIdle = 0;
inline constexpr int32_t kTalkKillEnemy = 23;
inline constexpr int32_t kTalkBreakEnemy = 24;
inline constexpr int32_t kTalkRambo = 26;
// The fatal "Unknown talk event id" for an id outside 0 to 26.
void CheckTalkEventId(int32_t id);
const char* GetTalkEventName(int32_t id);
// Centre and spread of the event's cooldown, seconds.
std::array<float, 2> GetTalkEventDelay(int32_t id);

}  // namespace Actor
