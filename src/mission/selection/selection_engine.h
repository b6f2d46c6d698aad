// What every selection engine shares: the selection list an engine appends
// to, the engine interface a selector runs, the amount that keeps a random
// part of a list, the shuffle and the sort by distance, and the run state
// that the gatherers of an advanced run read.
//
// The order of a list and the number of draws from the shared generator are
// behaviour: saved games and replays depend on them, so Shuffle draws exactly
// size - 1 times and SortByDistance orders equal distances the same way on
// every build.
//
// Quant step (or the editor's main thread); nothing here is re-entrant
// beyond the nesting the run state allows.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/random_parameter.h"
#include "math/vec3.h"

class eActor;
class eGameEntity;
class eTextBuilder;

namespace Helper {

class eSearch;

namespace Selection {

// An ordered list of entities; engines append to it and may then reorder or
// shorten it, but never empty it first.
using eSelectionList = std::vector<eGameEntity*>;

class eFilter;

// The base of engines: holds no criterion and selects nothing.
class eEngine {
 public:
  eEngine() = default;
  virtual ~eEngine() = default;
  eEngine(const eEngine&) = delete;
  eEngine& operator=(const eEngine&) = delete;

  // Appends the engine's result to `out`; with actorsOnly, actors only.
  virtual void Select(eSelectionList& out, bool actorsOnly);
  // Whether the engine holds no criterion.
  virtual bool IsEmpty() const { return true; }
  // The engine's words for the editor.
  virtual void Describe(eTextBuilder& builder) const;
  // Declares the engine's properties at the level of its selector.
  virtual void DDA_Handle() {}
  // Hands every named reference to a search.
  virtual void VisitNames(eSearch& search);
  // Only an engine whose amount can be hidden reacts.
  virtual void EnableAmount(bool enable);
};

// How many entries to keep: a random value (centre, spread); an amount whose
// value truncates to 0 or less, or to the list's size or more, keeps all.
class eAmount {
 public:
  eRandomParameter value;
  // Hidden: declares no property and describes nothing, but still applies.
  bool hidden = false;

  // Whether centre or spread is not 0.
  bool IsSet() const { return value.center != 0.0f || value.spread != 0.0f; }
  // Cuts the list to the amount; one draw when the spread is not 0.
  void Apply(eSelectionList& list) const;
  // "(" text form ")", for example "(3)" or "(1 5)"; nothing when hidden or
  // not set.
  void Describe(eTextBuilder& builder) const;
  // The unnamed value (written when set; centre, then spread when it is not
  // 0) and, read only, "count" with the same value. Nothing while hidden.
  void DDA_Handle();
};

// Swaps each position i from 1 up with position (draw mod i): size - 1 draws.
void Shuffle(eSelectionList& list);

// Sort modes.
enum eSortMode : int32_t { SortNearest = 0, SortFarthest = 1 };

// Orders the list by the squared distance of each entity's position to the
// point: mode nearest smaller first, farthest larger first; any other mode
// compares nothing as smaller. An unstable quicksort (median of three, parts
// of more than 16 entries) finished by one insertion sort, so that equal
// distances come out in the same order on every build.
void SortByDistance(eSelectionList& list, const Vec3& point, int32_t mode);

// The record of the advanced run in progress: where candidates go, whether
// only actors are wanted, and the filter of the group being gathered. Runs
// nest (a sort by entity, the items of other units' inventories), and an
// eRunScope puts the enclosing run's record back when it ends.
struct eRunState {
  eSelectionList* out = nullptr;
  bool actorsOnly = false;
  const eFilter* filter = nullptr;
  // The entities in `out`, for the collect step's duplicate test (the list
  // keeps the order).
  std::unordered_set<const eGameEntity*> collected;
};

// The run in force; null outside any advanced run.
eRunState* CurrentRun();

class eRunScope {
 public:
  eRunScope(eSelectionList& out, bool actorsOnly);
  ~eRunScope();
  eRunScope(const eRunScope&) = delete;
  eRunScope& operator=(const eRunScope&) = delete;

  eRunState& State() { return state_; }

 private:
  eRunState state_;
  eRunState* outer_;
};

// The collect step every gatherer offers its candidates to: skipped when
// absent, when only actors are wanted and it is none, when already in the
// output list, or when the run's filter rejects it; appended otherwise.
void Collect(eGameEntity* candidate);

// Whether the entity is an actor (its kind flag).
bool IsActorEntity(const eGameEntity* entity);
// The actor an entity is (null for an entity that is no actor), and the
// game entity of an actor (null for none).
eActor* ActorOf(const eGameEntity* entity);
eGameEntity* EntityOf(eActor* actor);
// Whether the entity's placer lists an occupant or its boarding graph has a
// walker moving crew.
bool IsInhabited(const eGameEntity* entity);

}  // namespace Selection
}  // namespace Helper
