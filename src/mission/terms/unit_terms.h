// The condition terms that look at units: how many units a selection holds
// ("entities"), whether units are near other entities ("near"), whether a
// vehicle's crew is aboard ("crew"), whether units are linked to others
// ("linked"), whether units perceive enemies or other units ("see_enemy",
// "see_actors"), whether the unit of the running thread passes a filter
// ("arrival"), what units carry ("inventory") and whether units or a squad
// follow waypoints ("waypoint_canmove").
//
// Every selection of these terms runs without the context of the condition
// or statement, so a selector whose source is "waypoint" or "current"
// selects nothing here; only "arrival" reads the context, for its unit. A
// term that needs two selections at once copies the first before it asks
// for the second. Tests stop at the first success, in selection order.
//
// Quant step (tests) and main thread (the editor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tags.h"
#include "mission/search.h"
#include "mission/selection/selection_filter.h"
#include "mission/selection/selector.h"
#include "mission/terms/term.h"
#include "mission/terms/var_reference.h"
#include "mission/waypoints/waypoint_selector.h"

namespace Helper {

class eTerm_entities : public eTerm {
 public:
  eTerm_entities();
  const char* GetClassName() const override { return "entities"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // The number of selected entities compared, by op, with the integer
  // variable the value names; false when it names none.
  bool Check(const eCommandContext& context) override;

  eSelector selector;
  int32_t op = 4;  // ">"
  std::string value = "0";

 private:
  eResolvedReference resolved_;
};

class eTerm_near : public eTerm {
 public:
  eTerm_near();
  const char* GetClassName() const override { return "near"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // Some unit whose bounding sphere comes within the distance of the sphere
  // of some entity of near_to; with high precision their collision volumes
  // must come that near as well.
  bool Check(const eCommandContext& context) override;

  eSelector units;
  eSelector nearTo;
  float distance = 0.0f;  // metres
  bool highPrecision = false;
};

class eTerm_crew : public eTerm {
 public:
  eTerm_crew();
  const char* GetClassName() const override { return "crew"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // The vehicle (the first listed id, else the first actor of the vehicle
  // selector) has every selected unit in its crew places, or, with
  // at_least_one, any of them.
  bool Check(const eCommandContext& context) override;

  eMids vehicle;
  eSelector vehicleSelector;
  eSelector units;
  bool atLeastOne = false;
};

class eTerm_linked : public eTerm {
 public:
  eTerm_linked();
  const char* GetClassName() const override { return "linked"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // Some source entity (then some source actor) is linked to a destination
  // entity as its parent; false at once while either selection is default.
  bool Check(const eCommandContext& context) override;

  eSelector source;
  eSelector destination;
};

class eTerm_see_enemy : public eTerm {
 public:
  eTerm_see_enemy();
  const char* GetClassName() const override { return "see_enemy"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // Some selected unit remembers, in its sensor's second list, a unit
  // perceived as hostile.
  bool Check(const eCommandContext& context) override;

  eSelector selector;
};

class eTerm_see_actors : public eTerm {
 public:
  enum eDistance : int32_t { DistanceNone = -1, DistanceNearThan = 0, DistanceFarThan = 1, DistanceInRange = 2 };

  eTerm_see_actors();
  const char* GetClassName() const override { return "see_actors"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // Some selected unit perceives a unit of the second selection, at a
  // distance the mode accepts (limits included).
  bool Check(const eCommandContext& context) override;

  eDistance mode = DistanceNone;
  eSelector selector;
  eSelector enemy;
  float lower = 0.0f;  // metres
  float upper = 0.0f;  // metres
};

class eTerm_arrival : public eTerm {
 public:
  const char* GetClassName() const override { return "arrival"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // The context's unit passes the filter; false without one (a trigger's
  // condition has none).
  bool Check(const eCommandContext& context) override;

  Selection::eFilter filter;
};

class eTerm_inventory : public eTerm {
 public:
  enum eWhere : int32_t { WhereBox = 0, WhereRightHand = 1, WhereAllHolders = 2, WhereFilling = 3, WhereFuel = 4 };
  enum eCompare : int32_t { CompareGreater = 0, CompareEqual = 1, CompareLess = 2 };

  eTerm_inventory();
  const char* GetClassName() const override { return "inventory"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // Some selected unit carries, where asked, a quantity of matching items
  // that compares true with the amount ("less" includes equality).
  bool Check(const eCommandContext& context) override;

  // Whether a count passes the comparison.
  bool Passes(int32_t count) const;

  eSelector selector;
  eTags item;
  eWhere where = WhereBox;
  eCompare compare = CompareGreater;
  int32_t amount = 0;
};

class eTerm_waypoint_canmove : public eTerm {
 public:
  eTerm_waypoint_canmove();
  const char* GetClassName() const override { return "waypoint_canmove"; }
  void DDA_Handle() override;
  void Describe(eTextBuilder& builder) override;
  void Search(eSearch& search) override;
  // Some selected unit, or the named squad, has a current waypoint and is
  // not suspended. A missing squad warns on every test.
  bool Check(const eCommandContext& context) override;

  eWaypointSelector who;
};

}  // namespace Helper
