// Actions and conditions: the contract every word of the action language
// implements. A handler's reaction is an action list; each action is made
// by its word from the action registry while the data is read, parses its
// parameters once and is executed any number of times with an interaction
// context (geometry/interaction_info.h). Conditions are the same kind of
// object for tests, used by the if-action.
//
// An action list is a run of blocks, each an action word (any case) and its
// parameters:
//
//   on bullet_hit overload {log "hit"} {delay 1.5 {spawn "dust"}}
//
// Words register where they are defined, one line each, into a list whose
// head is a function-local static (the first registration of a word wins a
// lookup; no word is registered twice):
//
//   const Interaction::tActionRegistrar<eAction_Log> g_log("log");
//
// Every action made by FindAction since the data was last loaded stands in
// the action id list in creation order; an action's id is its position.
// Creation follows the data files, so the ids are stable while the same
// files are loaded, and the saved interaction state of entities names
// actions by id. An action that needs state per entity keeps it in the
// entity's interaction state (entity_handler.h), keyed by the action.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/data_storage.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"

class eSDLReader;

namespace Interaction {

class eInfo;

class eAction : public DataStorage::eClient {
 public:
  eAction() = default;
  eAction(const eAction&) = delete;
  eAction& operator=(const eAction&) = delete;
  virtual ~eAction() = default;

  // Runs the action for the context, whose entity is set.
  virtual void Execute(eInfo& info) = 0;
  // The second half of an action that scheduled itself: the entity's
  // interaction state calls it when the delay is over, with the kept
  // context or a fresh one of the entity. The base does nothing.
  virtual void ExecuteDelayed(eInfo& info);
  // Reads the parameters, and for an action that holds an action list that
  // list, leaving the block end for the caller; called once, right after
  // the action was made, with the reader just behind the word. The base
  // reads nothing.
  virtual void Parse(eSDLReader& reader);
};

// An action list: runs its actions in order with the same context.
class eComplexAction : public eAction {
 public:
  // Lists inside the actions of lists ("if", "delay", "spawn" ...) nest at
  // most this deep, counting the outermost list: parsing, running and
  // deleting them recurse once per level.
  static constexpr int kMaxDepth = 64;

  eComplexAction() = default;
  void Execute(eInfo& info) override;
  // Reads action blocks while the next token is a block start, appending to
  // the list. A list nested deeper than kMaxDepth in the lists being read is
  // the fatal error "Action lists are nested more than <bound> deep", at the
  // reader's file and line.
  void Parse(eSDLReader& reader) override;

  bool IsEmpty() const { return actions_.empty(); }
  size_t Size() const { return actions_.size(); }
  eAction* At(size_t index) const { return actions_[index].get(); }
  void Append(std::unique_ptr<eAction> action) { actions_.push_back(std::move(action)); }

 private:
  std::vector<std::unique_ptr<eAction>> actions_;
};

// A condition: a test of the context that never changes it.
class eCondition {
 public:
  eCondition() = default;
  eCondition(const eCondition&) = delete;
  eCondition& operator=(const eCondition&) = delete;
  virtual ~eCondition() = default;

  virtual bool Check(const eInfo& info) = 0;
  virtual void Parse(eSDLReader& reader);
};

// The entity kind flag a typed action requires of its entity: specialised
// for the actor and human classes by their areas.
template <class T>
struct tEntityKindOf;

// An action that applies only to entities of one kind (actors, humans): for
// any other entity it does nothing and says nothing.
template <class T>
class eActionFor : public eAction {
 public:
  void Execute(eInfo& info) override;
  virtual void ExecuteFor(eInfo& info, T& entity) = 0;
};

// --- The registry ------------------------------------------------------------------------------

using eActionCreator = std::unique_ptr<eAction> (*)();

// Appends the word to the registry.
class eActionRegistrar {
 public:
  eActionRegistrar(const char* word, eActionCreator creator);
};

template <class T>
struct tActionRegistrar : eActionRegistrar {
  explicit tActionRegistrar(const char* word)
      : eActionRegistrar(word, []() -> std::unique_ptr<eAction> { return std::make_unique<T>(); }) {}
};

// The action of the word (compared without regard to case), new and owned by
// the caller, not yet parsed, and appended to the action id list. An
// unregistered word is the fatal error "unknown action '<word>'".
std::unique_ptr<eAction> FindAction(const std::string& word);
// Whether a word is registered.
bool IsActionWord(const std::string& word);

// The action's position in the action id list; the list's size for an action
// that is not in it.
int GetActionId(const eAction* action);
// The action at that position, or null for an id outside the list.
eAction* GetActionById(int id);
// How many actions the list holds.
size_t ActionCount();
// Empties the list (the actions belong to their lists).
void ClearActionIds();

// --- Typed actions ---------------------------------------------------------------------------

// The context's entity as a game entity, or null. The game entity is the
// one simulated entity of the program: every context's entity is one.
inline eGameEntity* GameEntityOf(const eInfo& info) { return static_cast<eGameEntity*>(info.GetEntity()); }

template <class T>
void eActionFor<T>::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity || !(entity->GetKind() & tEntityKindOf<T>::kKind)) return;
  ExecuteFor(info, static_cast<T&>(*entity));
}

}  // namespace Interaction
