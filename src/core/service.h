// Service groups: the one way an area calls up into an area above it. The
// lower area cannot name the upper one's functions, so it declares one group
// per subsystem it calls, each entry a typed call with the owner's name; the
// owner binds its entries when its code is linked in:
//
//   const Core::tBinding g_present(Core::DeviceCalls().present, &Device::eScreen::Present);
//
// An entry nobody has bound does the least its caller needs: the stand-in
// given at construction, or nothing and a value-initialised result. Each
// entry may say what its caller goes without meanwhile ("no screenshots").
//
// The stand-in report is the one way the program says what it runs without.
// Each group file puts its groups on the report (eReportedGroups); the
// start-up then writes one line per group that still runs a stand-in, naming
// only the entries that are unbound (LogStandIns). Code that stands in for a
// module not built yet, rather than for an unbound entry, says so once with
// NoteStandIn.
//
// Every call also goes to the journal, an observer that tests install to
// check the order of calls. Binding, unbinding, calling and reporting are
// safe from any thread, so the error path and the log can call from wherever
// they run.
//
// A call costs what a call through a std::function costs, because the
// entities, the scene and the particles call up through these entries
// thousands of times a quant: one relaxed load of a flag says whether a
// journal observer is set, one acquire load of a raw pointer finds the bound
// function. No count is taken and nothing is freed under a call in flight:
// every function an entry was ever bound to stays until the entry goes (the
// program's groups never go), so a call that started with a function finishes
// with it while another thread binds a new one. Binding is rare (at start-up,
// or once per test), so what is kept stays small.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Core {

// --- Journal ------------------------------------------------------------------

// Receives the name of every service call and every step the start-up
// journals, in order ("Device::Splash::Start", "IO::Init", ...).
using eJournal = std::function<void(const std::string& entry)>;
// For tests: installs the observer (an empty one removes it).
void SetJournal(eJournal journal);
// Passes one entry to the observer, when there is one.
void Journal(const char* entry);

namespace ServiceDetail {
// Set while an observer is installed: the only thing a call reads of the
// journal when there is none.
inline std::atomic<bool> g_journalObserved{false};
}  // namespace ServiceDetail

inline bool IsJournalObserved() { return ServiceDetail::g_journalObserved.load(std::memory_order_relaxed); }

// --- Services -----------------------------------------------------------------

class eServiceGroup;

class eServiceBase {
 public:
  // `without` says what the caller goes without while the entry is unbound
  // (null when its name says enough).
  eServiceBase(eServiceGroup& group, const char* name, const char* without);
  virtual ~eServiceBase() = default;
  eServiceBase(const eServiceBase&) = delete;
  eServiceBase& operator=(const eServiceBase&) = delete;

  const char* Name() const { return name_; }
  const char* Without() const { return without_; }
  virtual bool IsBound() const = 0;
  // Back to the stand-in (for tests).
  virtual void Unbind() = 0;
  // The bound function as an opaque handle (null: none), and a return to a
  // handle this entry gave: a fixture that binds doubles over a whole group
  // puts back what the linked owners had bound (for tests).
  virtual const void* BoundHandle() const = 0;
  virtual void RestoreHandle(const void* handle) = 0;

 private:
  const char* name_;
  const char* without_;
};

// The services of one subsystem, named for it ("Devices (main loop)").
class eServiceGroup {
 public:
  explicit eServiceGroup(const char* subsystem) : subsystem_(subsystem) {}
  virtual ~eServiceGroup() = default;
  eServiceGroup(const eServiceGroup&) = delete;
  eServiceGroup& operator=(const eServiceGroup&) = delete;

  const char* Subsystem() const { return subsystem_; }
  bool AllBound() const;
  const std::vector<const eServiceBase*>& Services() const { return services_; }

  // What the group stands in for right now, one text each: every unbound
  // entry as "<name> (<without>)". A group whose owner also hands over
  // something other than a call adds that while it is missing.
  virtual std::vector<std::string> StandIns() const;

 private:
  friend class eServiceBase;
  const char* subsystem_;
  std::vector<const eServiceBase*> services_;
};

template <class Signature>
class tService;

// One call. Unbound, it runs the stand-in given at construction, or returns
// a value-initialised result.
template <class R, class... A>
class tService<R(A...)> : public eServiceBase {
 public:
  using eFunction = std::function<R(A...)>;

  tService(eServiceGroup& group, const char* name, eFunction standIn = {})
      : tService(group, name, nullptr, std::move(standIn)) {}
  tService(eServiceGroup& group, const char* name, const char* without, eFunction standIn = {})
      : eServiceBase(group, name, without), standIn_(std::move(standIn)) {}
  ~tService() override {
    for (const eKept* kept = kept_.load(std::memory_order_acquire); kept != nullptr;) {
      const eKept* older = kept->older;
      delete kept;
      kept = older;
    }
  }

  void Bind(eFunction function) {
    if (!function) {
      Unbind();
      return;
    }
    auto* kept = new eKept{std::move(function), kept_.load(std::memory_order_relaxed)};
    while (!kept_.compare_exchange_weak(kept->older, kept, std::memory_order_release, std::memory_order_relaxed)) {
    }
    hook_.store(&kept->function, std::memory_order_release);
  }
  bool IsBound() const override { return hook_.load(std::memory_order_acquire) != nullptr; }
  void Unbind() override { hook_.store(nullptr, std::memory_order_release); }
  // The function bound now (null: none), and a return to it: a test's double
  // puts back the binding it replaced. A function once bound is kept until
  // the entry goes, so what Current gave stays good.
  const eFunction* Current() const { return hook_.load(std::memory_order_acquire); }
  void Restore(const eFunction* bound) { hook_.store(bound, std::memory_order_release); }
  const void* BoundHandle() const override { return Current(); }
  void RestoreHandle(const void* handle) override { Restore(static_cast<const eFunction*>(handle)); }

  R operator()(A... args) const {
    if (IsJournalObserved()) Journal(Name());
    if (const eFunction* hook = hook_.load(std::memory_order_acquire)) return (*hook)(std::forward<A>(args)...);
    if (standIn_) return standIn_(std::forward<A>(args)...);
    if constexpr (!std::is_void_v<R>) return R{};
  }

 private:
  // A function the entry was bound to, kept until the entry goes; the kept
  // functions are chained from the newest.
  struct eKept {
    const eFunction function;
    const eKept* older;
  };

  std::atomic<const eFunction*> hook_{nullptr};
  std::atomic<const eKept*> kept_{nullptr};
  eFunction standIn_;
};

using eCall = tService<void()>;

// Binds an entry from a static initialiser of its owner, one line beside the
// function it binds:
//
//   const Core::tBinding g_present(Core::DeviceCalls().present, &Device::eScreen::Present);
template <class Signature>
struct tBinding {
  tBinding(tService<Signature>& service, typename tService<Signature>::eFunction function) {
    service.Bind(std::move(function));
  }
};

// --- Stand-ins ----------------------------------------------------------------

// Puts groups on the stand-in report for as long as it lives: one object
// beside the accessors of a group file, which also makes the groups, so that
// a group nothing has bound or called is reported too:
//
//   const Core::eReportedGroups g_reported{&DeviceCalls(), &RenderCalls()};
class eReportedGroups {
 public:
  eReportedGroups(std::initializer_list<eServiceGroup*> groups);
  ~eReportedGroups();
  eReportedGroups(const eReportedGroups&) = delete;
  eReportedGroups& operator=(const eReportedGroups&) = delete;

 private:
  std::vector<eServiceGroup*> groups_;
};

// The groups on the report, in the order they were put there.
std::vector<eServiceGroup*> ReportedGroups();

// The group's line on the report, "<subsystem>: unbound <entry> (<without>),
// <entry>, ..." with only the entries that are unbound; empty when the group
// stands in for nothing.
std::string DescribeStandIns(const eServiceGroup& group);

// One line on the debug channel for each reported group that stands in for
// anything (DescribeStandIns). The start-up writes it once the log is open.
void LogStandIns();

// Says on the debug channel that code stands in for a module not built yet
// ("Render: bloom is not built yet: ..."), the first time that text is said
// in the process; later calls with the same text write nothing.
void NoteStandIn(const char* text);

}  // namespace Core
