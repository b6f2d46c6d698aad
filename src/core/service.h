// Service groups: the one way an area calls up into an area above it. The
// lower area cannot name the upper one's functions, so it declares one group
// per subsystem it calls, each entry a typed call with the owner's name; the
// owner binds its entries when its code is linked in:
//
//   Core::DeviceCalls().present.Bind(&Device::eScreen::Present);
//
// An entry nobody has bound does the least its caller needs: the stand-in
// given at construction, or nothing and a value-initialised result. The
// group's note says what the program goes without while entries are
// unbound, and the start-up logs one line per such group (LogStandIns).
//
// Every call also goes to the journal, an observer that tests install to
// check the order of calls. Binding, unbinding and calling are safe from any
// thread, so the error path and the log can call from wherever they run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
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

// --- Services -----------------------------------------------------------------

class eServiceGroup;

class eServiceBase {
 public:
  eServiceBase(eServiceGroup& group, const char* name);
  virtual ~eServiceBase() = default;
  eServiceBase(const eServiceBase&) = delete;
  eServiceBase& operator=(const eServiceBase&) = delete;

  const char* Name() const { return name_; }
  virtual bool IsBound() const = 0;
  // Back to the stand-in (for tests).
  virtual void Unbind() = 0;

 private:
  const char* name_;
};

// The services of one subsystem. The note says what the program does without
// them; it is logged while any entry is unbound.
class eServiceGroup {
 public:
  eServiceGroup(const char* subsystem, const char* note) : subsystem_(subsystem), note_(note) {}
  eServiceGroup(const eServiceGroup&) = delete;
  eServiceGroup& operator=(const eServiceGroup&) = delete;

  const char* Subsystem() const { return subsystem_; }
  const char* Note() const { return note_; }
  bool AllBound() const;
  const std::vector<const eServiceBase*>& Services() const { return services_; }

 private:
  friend class eServiceBase;
  const char* subsystem_;
  const char* note_;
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
      : eServiceBase(group, name), standIn_(std::move(standIn)) {}

  void Bind(eFunction function) {
    hook_.store(function ? std::make_shared<const eFunction>(std::move(function)) : nullptr);
  }
  bool IsBound() const override { return hook_.load() != nullptr; }
  void Unbind() override { hook_.store(nullptr); }

  R operator()(A... args) const {
    Journal(Name());
    if (const std::shared_ptr<const eFunction> hook = hook_.load()) return (*hook)(std::forward<A>(args)...);
    if (standIn_) return standIn_(std::forward<A>(args)...);
    if constexpr (!std::is_void_v<R>) return R{};
  }

 private:
  // Held by a shared pointer so that a call on one thread keeps the function
  // it started with while another thread binds a new one.
  std::atomic<std::shared_ptr<const eFunction>> hook_;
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

}  // namespace Core
