// Mission threads: a running program. An executer stands on one statement
// of its program and remembers whose program it is (trigger or waypoint),
// which actor, squad and unit selection it acts for, and per statement the
// runtime data that statement keeps in this thread (the passes left of a
// loop, the due time of a delay). Threads are started by a trigger that
// switches on, by a unit or squad arriving at a waypoint, by the "thread"
// command and by a named function's call, and run at once until their first
// wait.
//
// The thread manager steps every thread once per quant (event 1023) in
// start order. Stepping runs statements one after another while they
// finish at once; a statement that has to wait ends the step, and the
// thread comes back to it in the next quant. When a statement finishes, the
// thread climbs to its parent and asks it for the next statement (Next),
// which is how blocks move on and how "while" and "loop" come back to
// themselves after a wait inside their body. A step therefore always ends:
// a body that never waits runs at most once per step. Nothing steps once
// the mission is lost. Every thread is deleted when the scene is torn down
// (event 1013), and the threads of a trigger or waypoint end when it is
// deleted (the editor can delete one while play runs): they stand on its
// statements and act for it. Likewise a statement the editor deletes ends
// the threads standing in it, and a deleted "select" leaves the threads
// that took its selection without one.
//
// A started thread runs at once, inside its starter's step, so that what a
// called function does first comes before the caller's next command within
// the same quant. Starts therefore nest on the stack when a program starts
// one another (a function that calls itself, two calling each other); at
// most kMaxStartDepth do. A start past the bound is skipped with a warning
// naming the program ("function f()"), and so is every start nested in the
// same outermost start from then on: a function calling itself twice would
// otherwise run 2^bound times. At most kMaxThreads threads are kept (those
// ended in a pass count until its end): a start beyond them is skipped (a
// function that calls itself twice after a delay doubles its threads each
// time), with one warning until the threads are cleared with the scene.
//
// The executer being stepped (or whose state is read or written) is the
// current executer; statements reach their runtime data and the context
// through it. It is saved and restored around every statement, so a
// command that starts a thread inside a statement leaves it as it was.
//
// Quant step only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/data_storage.h"
#include "core/eventable.h"
#include "core/soft_link.h"
#include "mission/command_context.h"

class eEntity;

namespace Helper::Thread {

class eStatement;

inline constexpr int kMaxStartDepth = 64;
inline constexpr size_t kMaxThreads = 4096;

class eExecState : public DataStorage::eServer {
 public:
  eExecState() = default;
  ~eExecState() override;

  // {waypoint, trigger, actor (null once it is gone), the squad of the id
  // (null for -1 or a missing squad), selector, no code}.
  eCommandContext GetContext() const;
  // An owned selector the state held before is deleted.
  void SetSelector(eSelector* selector, bool owned);

  eTrigger* trigger = nullptr;
  eWaypoint* waypoint = nullptr;
  eStatement* current = nullptr;
  int32_t squadId = -1;
  eStatement* root = nullptr;

  eActor* GetActor() const;
  void SetActor(eActor* actor);
  eSelector* GetSelector() const { return selector_; }
  bool OwnsSelector() const { return ownsSelector_; }

  // The runtime data the statement keeps in this thread, made on first use.
  template <class T>
  T& Data(const DataStorage::eClient* statement) {
    if (auto* data = static_cast<DataStorage::eDataSingle<T>*>(Get(statement))) return data->value;
    auto data = std::make_unique<DataStorage::eDataSingle<T>>();
    T& value = data->value;
    Set(std::move(data), statement);
    return value;
  }
  // Null when the statement has none here.
  template <class T>
  T* FindData(const DataStorage::eClient* statement) const {
    auto* data = static_cast<DataStorage::eDataSingle<T>*>(Get(statement));
    return data ? &data->value : nullptr;
  }

 private:
  // The actor is held through its entity, which links weakly.
  SoftLink<eEntity> actorEntity_;
  bool ownsSelector_ = false;
  eSelector* selector_ = nullptr;
};

class eExecuter : public eExecState {
 public:
  // From a starting context: owner, actor, squad and selector (not owned);
  // root and current are the context's code.
  explicit eExecuter(const eCommandContext& context);
  // An empty thread (a saved one being read).
  eExecuter() = default;

  // Runs the thread until it has to wait or its program ends.
  void Step();
};

// Makes the executer current for its scope (null: none), restoring the one
// before.
class eCurrentExecuter {
 public:
  explicit eCurrentExecuter(eExecState* executer);
  ~eCurrentExecuter();
  eCurrentExecuter(const eCurrentExecuter&) = delete;
  eCurrentExecuter& operator=(const eCurrentExecuter&) = delete;

 private:
  eExecState* previous_;
};
namespace Detail {
// Set by eCurrentExecuter alone.
extern eExecState* g_currentExecuter;
}  // namespace Detail
// The current executer, or null. Inline: every statement's test asks.
inline eExecState* CurrentExecuter() { return Detail::g_currentExecuter; }

class eManager : public eEventable {
 public:
  eManager();
  ~eManager() override;

  // 1013: Clear; 1023: StepAll.
  void HandleEvent(eEvent& event) override;
  // Deletes every thread.
  void Clear();
  // One pass: steps every thread that was running when the pass began (not
  // when the mission is lost), then deletes the threads that have ended.
  void StepAll();
  // Appends a started or loaded thread.
  void Add(std::unique_ptr<eExecuter> executer);
  // Ends every thread of the owner (null: none). Outside a pass they are
  // deleted at once; during one (a command deleting an owner) they are
  // left ended, without owner, program or selector, for the pass to delete.
  void EndThreadsOf(const eTrigger* trigger);
  void EndThreadsOf(const eWaypoint* waypoint);
  // A statement being deleted: the threads standing on it or running it as
  // their program end as above; the others drop its runtime data, which a
  // later statement at the same address must not find.
  void ForgetStatement(const eStatement* statement);
  // A selector being deleted: the threads that use it without owning it go
  // on without a selection.
  void ForgetSelector(const eSelector* selector);

  const std::vector<std::unique_ptr<eExecuter>>& Executers() const { return executers_; }

 private:
  void EndThreads(bool (*owned)(const eExecuter&, const void*), const void* owner);

  std::vector<std::unique_ptr<eExecuter>> executers_;
  bool stepping_ = false;
};
eManager& Manager();
// The owner's threads ended as EndThreadsOf does; nothing once the manager
// is gone (owners held by other statics may be deleted after it at exit).
void EndThreadsOf(const eTrigger* trigger);
void EndThreadsOf(const eWaypoint* waypoint);
void ForgetStatement(const eStatement* statement);
void ForgetSelector(const eSelector* selector);

// Starts the context's code (not null) as a thread and runs it at once until
// its first wait; a thread that has not ended joins the manager. A second
// thread of a trigger whose thread still runs is warned about ("Multiply
// threads spawned by trigger <name>") and runs too. Past the bounds above
// nothing is started.
void Start(const eCommandContext& context);

}  // namespace Helper::Thread
