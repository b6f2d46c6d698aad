#include "mission/threads/thread_executer.h"

#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "entity/entity.h"
#include "mission/mission_command.h"
#include "mission/objects/trigger.h"
#include "mission/selection/selector.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoint.h"
#include "scene/actor_services.h"
#include "scene/scene_object.h"

namespace Helper::Thread {

namespace Detail {
eExecState* g_currentExecuter = nullptr;
}  // namespace Detail
using Detail::g_currentExecuter;

namespace {

// Set while the manager exists.
bool g_managerAlive = false;

// Starts nested in one another now, and whether one was refused since the
// outermost of them began.
int g_startDepth = 0;
bool g_startRefused = false;
// A start was refused for the thread bound. Warned once until every thread
// is deleted: a program that keeps meeting the bound would warn every quant.
bool g_threadsFull = false;

// The program of a start for the warnings: "function f()", else its owner.
std::string ProgramOf(const eCommandContext& context) {
  std::string text;
  context.code->GetDescription(text);
  if (!text.empty()) return text;
  if (context.trigger) return "a thread of trigger " + context.trigger->GetName().GetText();
  if (context.waypoint) return "a thread of waypoint " + context.waypoint->GetWaypointName().GetText();
  return "a thread";
}

// The manager exists from start-up on, subscribed before any scene runs.
const bool g_managerReady = (Manager(), true);

}  // namespace

// ---------------------------------------------------------------------------
// eExecState

eExecState::~eExecState() { SetSelector(nullptr, false); }

eCommandContext eExecState::GetContext() const {
  eCommandContext context;
  context.waypoint = waypoint;
  context.trigger = trigger;
  context.actor = GetActor();
  context.squad = squadId == -1 ? nullptr : Scene::ActorCalls().findSquad(squadId);
  context.selector = selector_;
  return context;
}

void eExecState::SetSelector(eSelector* selector, bool owned) {
  if (ownsSelector_ && selector_ != selector) delete selector_;
  selector_ = selector;
  ownsSelector_ = owned;
}

eActor* eExecState::GetActor() const {
  eEntity* entity = actorEntity_.Get();
  return entity ? Scene::ActorCalls().fromEntity(entity) : nullptr;
}

void eExecState::SetActor(eActor* actor) { actorEntity_.Set(actor ? Scene::ActorCalls().toEntity(actor) : nullptr); }

// ---------------------------------------------------------------------------
// eExecuter

eExecuter::eExecuter(const eCommandContext& context) {
  trigger = context.trigger;
  waypoint = context.waypoint;
  SetSelector(context.selector, false);
  SetActor(context.actor);
  squadId = context.squad ? Scene::ActorCalls().getSquadId(context.squad) : -1;
  root = current = context.code;
}

void eExecuter::Step() {
  while (current) {
    eStatement* statement = current;
    current = nullptr;
    bool finished = true;
    if (statement->IsEnabled()) {
      eCurrentExecuter scope(this);
      finished = statement->Execute();
    }
    if (!finished) {
      // A statement that stopped inside a child has made the child current.
      if (!current) current = statement;
      return;
    }
    // Finished: the parents say what follows, up to the program's root.
    while (statement != root && statement->GetParent() && !current) {
      eStatement* parent = statement->GetParent();
      current = parent->Next(statement);
      statement = parent;
    }
  }
}

// ---------------------------------------------------------------------------
// The current executer

eCurrentExecuter::eCurrentExecuter(eExecState* executer) : previous_(g_currentExecuter) {
  g_currentExecuter = executer;
}

eCurrentExecuter::~eCurrentExecuter() { g_currentExecuter = previous_; }


// ---------------------------------------------------------------------------
// eManager

eManager::eManager() {
  Subscribe(eScene::kEventDestroying);
  Subscribe(eQuantControl::kEventAfterQuant);
  g_managerAlive = true;
}

eManager::~eManager() {
  g_managerAlive = false;
  Clear();
}

void eManager::HandleEvent(eEvent& event) {
  if (event.id == eScene::kEventDestroying) {
    Clear();
  } else if (event.id == eQuantControl::kEventAfterQuant) {
    StepAll();
  }
}

void eManager::Clear() {
  executers_.clear();
  g_threadsFull = false;
}

void eManager::StepAll() {
  if (GetMissionOutcome() == kOutcomeLost) return;
  // Threads started during the pass have run already at their start.
  const size_t count = executers_.size();
  stepping_ = true;
  for (size_t i = 0; i < count && i < executers_.size(); ++i) executers_[i]->Step();
  stepping_ = false;
  std::erase_if(executers_, [](const std::unique_ptr<eExecuter>& executer) { return executer->current == nullptr; });
}

void eManager::Add(std::unique_ptr<eExecuter> executer) { executers_.push_back(std::move(executer)); }

void eManager::EndThreadsOf(const eTrigger* trigger) {
  EndThreads([](const eExecuter& executer, const void* owner) { return executer.trigger == owner; }, trigger);
}

void eManager::EndThreadsOf(const eWaypoint* waypoint) {
  EndThreads([](const eExecuter& executer, const void* owner) { return executer.waypoint == owner; }, waypoint);
}

void eManager::ForgetStatement(const eStatement* statement) {
  EndThreads(
      [](const eExecuter& executer, const void* gone) { return executer.current == gone || executer.root == gone; },
      statement);
  for (const std::unique_ptr<eExecuter>& executer : executers_) executer->Remove(statement);
}

void eManager::ForgetSelector(const eSelector* selector) {
  for (const std::unique_ptr<eExecuter>& executer : executers_) {
    if (executer->GetSelector() == selector && !executer->OwnsSelector()) executer->SetSelector(nullptr, false);
  }
}

void eManager::EndThreads(bool (*owned)(const eExecuter&, const void*), const void* owner) {
  if (!owner) return;
  if (!stepping_) {
    std::erase_if(executers_, [&](const std::unique_ptr<eExecuter>& executer) { return owned(*executer, owner); });
    return;
  }
  // The pass is walking the list by index: leave it whole. Nothing of the
  // owner is kept, so no step reaches it and a later owner at the same
  // address is not taken for it.
  for (const std::unique_ptr<eExecuter>& executer : executers_) {
    if (!owned(*executer, owner)) continue;
    executer->current = executer->root = nullptr;
    executer->trigger = nullptr;
    executer->waypoint = nullptr;
    executer->SetSelector(nullptr, false);
  }
}

eManager& Manager() {
  static eManager manager;
  return manager;
}

void EndThreadsOf(const eTrigger* trigger) {
  if (g_managerAlive) Manager().EndThreadsOf(trigger);
}

void EndThreadsOf(const eWaypoint* waypoint) {
  if (g_managerAlive) Manager().EndThreadsOf(waypoint);
}

void ForgetStatement(const eStatement* statement) {
  if (g_managerAlive) Manager().ForgetStatement(statement);
}

void ForgetSelector(const eSelector* selector) {
  if (g_managerAlive) Manager().ForgetSelector(selector);
}

void Start(const eCommandContext& context) {
  if (g_startRefused) return;
  if (g_startDepth >= kMaxStartDepth) {
    g_startRefused = true;
    ERROR_WARNING_FMT(eFormat("Mission threads start inside one another more than %1% deep: %2% is not started")
                      << kMaxStartDepth << ProgramOf(context));
    return;
  }
  if (Manager().Executers().size() >= kMaxThreads) {
    if (!g_threadsFull) {
      g_threadsFull = true;
      ERROR_WARNING_FMT(eFormat("More than %1% mission threads would run: %2% is not started")
                        << kMaxThreads << ProgramOf(context));
    }
    return;
  }
  auto executer = std::make_unique<eExecuter>(context);
  {
    ++g_startDepth;
    struct eLeave {
      ~eLeave() {
        if (--g_startDepth == 0) g_startRefused = false;
      }
    } leave;
    executer->Step();
  }
  if (!executer->current) return;
  for (const std::unique_ptr<eExecuter>& running : Manager().Executers()) {
    if (executer->trigger && running->trigger == executer->trigger) {
      ERROR_WARNING_FMT(eFormat("Multiply threads spawned by trigger %1%") << executer->trigger->GetName().GetText());
      break;
    }
    if (executer->waypoint && running->waypoint == executer->waypoint) break;
  }
  Manager().Add(std::move(executer));
}

}  // namespace Helper::Thread
