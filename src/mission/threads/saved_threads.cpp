/*
 * Writes the running threads to the scene file and builds them again from it. No pointer is saved:
 * the root, the current statement and the statements' data are named by paths, which loading looks
 * up in the programs of triggers, waypoints and functions, so those have to be loaded first.
 * Saving searches down from the owner or the functions for the way to the root, and loading walks
 * it again by its paths. A loaded thread joins the manager's list only once its program is found.
 */
#include "mission/threads/saved_threads.h"

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "dda/server.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/remapable_id.h"
#include "mission/selection/selector.h"
#include "mission/threads/functions.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statement.h"
#include "mission/threads/thread_statements.h"
#include "mission/waypoints/waypoint.h"
#include "scene/actor_services.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"

namespace Helper::Thread {

namespace {

enum : int32_t {
  kThreadTrigger = 1,
  kThreadWaypoint,
  kThreadSquad,
  kThreadActor,
  kThreadSelector,
  kThreadRoot,
  kThreadCurrent,
  kThreadState,
  kThreadFunction,
};

eSDLKeyword* g_threadKeywords = nullptr;
const eSDLKeyword g_kwTrigger(g_threadKeywords, "trigger", kThreadTrigger);
const eSDLKeyword g_kwWaypoint(g_threadKeywords, "waypoint", kThreadWaypoint);
const eSDLKeyword g_kwSquad(g_threadKeywords, "squad", kThreadSquad);
const eSDLKeyword g_kwActor(g_threadKeywords, "actor", kThreadActor);
const eSDLKeyword g_kwSelector(g_threadKeywords, "selector", kThreadSelector);
const eSDLKeyword g_kwRoot(g_threadKeywords, "root", kThreadRoot);
const eSDLKeyword g_kwCurrent(g_threadKeywords, "current", kThreadCurrent);
const eSDLKeyword g_kwState(g_threadKeywords, "state", kThreadState);
const eSDLKeyword g_kwFunction(g_threadKeywords, "function", kThreadFunction);

// The program an owner keeps, and its name.
eStatement* OwnerProgram(const eExecState& executer) {
  // A trigger goes before a waypoint here, in OwnerName and in SaveThread, so the program, the
  // name and the keyword written belong to the same owner.
  if (executer.trigger) return &executer.trigger->GetActions();
  if (executer.waypoint) return &executer.waypoint->GetCommands();
  return nullptr;
}

std::string OwnerName(const eExecState& executer) {
  if (executer.trigger) return executer.trigger->GetName().GetText();
  if (executer.waypoint) return executer.waypoint->GetWaypointName().GetText();
  return {};
}

// The block of the command at the path of a program, or null.
eBlock* CommandBlockAt(eStatement* program, const std::string& path) {
  auto* wrapper = dynamic_cast<eCommandWrapper*>(program ? program->Find(path) : nullptr);
  return wrapper ? wrapper->GetCommand().GetCode() : nullptr;
}

// How a thread's root is reached: from its owner's program (no function) or
// a function's code, down through the blocks of the commands at the paths.
struct eRootRoute {
  const C_Function* function = nullptr;
  std::vector<std::string> paths;
};

// Commands' blocks inside commands' blocks are followed this deep at most.
constexpr size_t kRouteDepth = 16;

// Searches depth first: the path of a command is pushed on entering its block and popped when that
// leads nowhere, so a failed search leaves the route as it came. If the root is the block of the
// command at "/2/" inside the block of the command at "/0/", the paths end as "/0/", "/2/". The
// program must not be null.
bool FindRoute(eStatement* program, const eStatement* root, eRootRoute& route) {
  if (program == root) return true;
  // Tested after the comparison, so a root 16 blocks down is still found, but nothing below that
  // depth is searched.
  if (route.paths.size() >= kRouteDepth) return false;
  std::vector<eStatement*> statements;
  program->Collect(statements);
  for (eStatement* statement : statements) {
    auto* wrapper = dynamic_cast<eCommandWrapper*>(statement);
    eBlock* block = wrapper ? wrapper->GetCommand().GetCode() : nullptr;
    if (!block) continue;
    route.paths.push_back(statement->GetPath());
    if (FindRoute(block, root, route)) return true;
    route.paths.pop_back();
  }
  return false;
}

bool RouteToRoot(const eExecState& executer, eRootRoute& route) {
  // The owner's program is tried first, so a function is named only when the owner does not lead
  // to the root.
  if (eStatement* program = OwnerProgram(executer); program && FindRoute(program, executer.root, route)) return true;
  for (const C_Function* function : Functions()) {
    route = {function, {}};
    if (FindRoute(&function->GetCode(), executer.root, route)) return true;
  }
  return false;
}

void WarnDropped(const std::string& owner) {
  ERROR_WARNING_FMT(eFormat("Thread of %1% dropped: program not found") << owner);
}

void EndBlock(eSDLWriter& writer) { writer << eSDLWriter::EndBlock << eSDLWriter::NewLine; }

void SaveThread(eSDLWriter& writer, eExecuter& executer) {
  // The route is found before anything is written, so a dropped thread leaves no half block
  // behind.
  eRootRoute route;
  if (!RouteToRoot(executer, route)) {
    WarnDropped(OwnerName(executer));
    return;
  }
  writer << eSDLWriter::NewLine;
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  // A thread without an owner writes no keyword here. It can only have been reached through a
  // function, so its root block is written below.
  if (executer.trigger || executer.waypoint) {
    writer.WriteKeyword(executer.trigger ? kThreadTrigger : kThreadWaypoint);
    WriteName(eRemapableId(OwnerName(executer)), writer);
  }
  writer << eSDLWriter::NewLine;
  if (executer.squadId != -1) {
    writer.OpenBlock(kThreadSquad).Stream().WriteInt(executer.squadId);
    EndBlock(writer);
  }
  if (eActor* actor = executer.GetActor()) {
    writer.OpenBlock(kThreadActor).Stream().WriteInt(Scene::ActorCalls().getId(actor));
    EndBlock(writer);
  }
  // Written by content even when the thread only borrows it; the loaded thread gets a selector of
  // its own.
  if (eSelector* selector = executer.GetSelector()) {
    writer.OpenBlock(kThreadSelector);
    DDA::Pack(*selector, writer);
    EndBlock(writer);
  }
  // Goes before the current statement and the states, because LoadThread looks their paths up at
  // once in the program known by then. An empty route means the owner's own program and is left
  // out.
  if (route.function || !route.paths.empty()) {
    writer.OpenBlock(kThreadRoot);
    if (route.function) {
      writer.WriteKeyword(kThreadFunction);
      WriteName(eRemapableId(route.function->GetNameTag()), writer);
    }
    for (const std::string& path : route.paths) writer.WriteString(path);
    EndBlock(writer);
  }
  writer.OpenBlock(kThreadCurrent).WriteString(executer.current->GetPath());
  EndBlock(writer);
  std::vector<eStatement*> statements;
  executer.root->Collect(statements);
  for (eStatement* statement : statements) {
    writer.OpenBlock(kThreadState).WriteString(statement->GetPath());
    writer.MarkOptional();
    {
      // One statement can serve several threads, so the executer is made current while the
      // statement packs; the end of the scope restores the previous one.
      const eCurrentExecuter current(&executer);
      DDA::Pack(*statement, writer);
    }
    EndBlock(writer);
  }
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

// The root a saved route names, or null.
eStatement* ReadRoot(eSDLReader& reader, eStatement* program) {
  // A function replaces the owner's program as the start; otherwise the paths go down from the
  // program passed in.
  if (reader.Peek(eSDLToken::Keyword, kThreadFunction)) {
    reader.Next();
    eRemapableId name;
    ReadName(reader, name);
    C_Function* function = Functions().Find(name.GetTag());
    program = function ? &function->GetCode() : nullptr;
  }
  while (reader.Peek(eSDLToken::String)) program = CommandBlockAt(program, reader.GetString());
  // Null once a step has failed; the loop still takes the remaining strings, so the reader stands
  // at the end of the block.
  return program;
}

void LoadThread(eSDLReader& reader) {
  auto executer = std::make_unique<eExecuter>();
  std::string owner;
  eStatement* program = nullptr;
  if (!reader.Peek(eSDLToken::BlockStart)) {
    const int32_t word = reader.GetKeywordId();
    eRemapableId name;
    switch (word) {
      case kThreadTrigger:
        ReadName(reader, name);
        executer->trigger = Triggers().Find(name.GetTag());
        break;
      case kThreadWaypoint:
        ReadName(reader, name);
        executer->waypoint = eWaypoint::Find(name);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    owner = name.GetText();
    program = OwnerProgram(*executer);
  }
  bool rooted = false;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kThreadSquad:
        executer->squadId = reader.GetInt();
        break;
      case kThreadActor: {
        auto id = static_cast<uint16_t>(reader.GetInt());
        Scene::RemapActorId(id);
        executer->SetActor(Scene::FindActor(id));
        break;
      }
      case kThreadSelector: {
        // A "select" statement's rule: written against its default source.
        auto selector = std::make_unique<eSelector>();
        selector->Init(DomainEntities, SourceStandart);
        DDA::Unpack(*selector, reader);
        executer->SetSelector(selector.release(), true);
        break;
      }
      case kThreadRoot:
        program = ReadRoot(reader, program);
        rooted = true;
        break;
      case kThreadCurrent: {
        const std::string path = reader.GetString();
        // A null current statement does not drop the thread here: it is added, its step does
        // nothing and the manager erases it after that pass.
        executer->current = program ? program->Find(path) : nullptr;
        break;
      }
      case kThreadState: {
        const std::string path = reader.GetString();
        eStatement* statement = program ? program->Find(path) : nullptr;
        if (statement) {
          const eCurrentExecuter current(executer.get());
          DDA::Unpack(*statement, reader);
        } else {
          // Without a program the whole thread is dropped below with its own warning, so its
          // states are skipped silently.
          if (program) {
            ERROR_WARNING_FMT(eFormat("Thread of %1%: no statement at \"%2%\", its state is skipped") << owner << path);
          }
          // The unread data has to be passed over, or the block end expected below would not come
          // next.
          reader.SkipBlock(true);
        }
        break;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  if (!program || (!rooted && !executer->trigger && !executer->waypoint)) {
    WarnDropped(owner);
    return;
  }
  // Set last, as a root block may have replaced the owner's program. Add only stores the thread;
  // its first step comes with the manager's next pass.
  executer->root = program;
  Manager().Add(std::move(executer));
}

}  // namespace

void SaveThreads(eSDLWriter& writer) {
  writer.PushKeywordList(g_threadKeywords);
  for (const std::unique_ptr<eExecuter>& executer : Manager().Executers()) {
    // An ended thread waiting to be erased has no current statement, and SaveThread uses both
    // pointers untested.
    if (executer->current && executer->root) SaveThread(writer, *executer);
  }
  writer.PopKeywordList();
}

void LoadThreads(eSDLReader& reader) {
  reader.PushKeywordList(g_threadKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    LoadThread(reader);
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

namespace {
const Core::tBinding g_readThreads(Scene::SceneFileCalls().readThreads, &LoadThreads);
const Core::tBinding g_writeThreads(Scene::SceneFileCalls().writeThreads, &SaveThreads);
}  // namespace

}  // namespace Helper::Thread
