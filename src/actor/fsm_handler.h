// The code side of an actor's state machine: the handler that hears every
// state and part state the machine enters or leaves and plays the
// animations that go with them, holding the machine with locks while they
// run (eFsm::AddLock, RemoveLock). Handlers are made by name from the
// handler registry, whose records register beside their class:
//
//   const Actor::Fsm::eHandlerRegistration g_animalHandler("animal", &Actor::Fsm::CreateHandler<eAnimalHandler>);
//
// Look-ups compare names without regard to case and take the first record
// of a name; the list is complete before the program starts. A machine
// whose definition names no handler uses the shared default handler, which
// has the empty name, does nothing and is never deleted by a machine.
//
// Quant step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class eActor;
class eTag;
struct eEntityEvent;

namespace Actor {

class eFsm;

namespace Fsm {

class eHandler {
 public:
  eHandler() = default;
  // The handler got its owner actor (GetOwner). The base does nothing.
  virtual void Attach() {}
  virtual ~eHandler() = default;
  eHandler(const eHandler&) = delete;
  eHandler& operator=(const eHandler&) = delete;
  // An entity event the owner passes on to its machine's handler (the
  // animations' ends, the ends of requests made with an event); the machine
  // itself never calls it. The base ignores it.
  virtual void HandleEvent(const eEntityEvent& event) { (void)event; }
  // The machine enters (entering true) or leaves a state (part -1, the
  // state's name) or the part state of a split machine (the part's index,
  // the part's name). The machine ignores the answer; the base gives false.
  virtual bool HandleState(int32_t part, const eTag& name, bool entering);

  // The registry name it was made by; empty for the default handler.
  const std::string& GetName() const { return name_; }
  eActor* GetOwner() const { return owner_; }
  // The owner's machine, or null.
  eFsm* GetFsm() const;

 private:
  friend class Actor::eFsm;
  friend struct eHandlerRegistration;

  std::string name_;
  eActor* owner_ = nullptr;
};

// The shared default handler.
eHandler& DefaultHandler();

struct eHandlerRegistration {
  using eCreator = std::unique_ptr<eHandler> (*)();

  // Appends the handler at the end of the list.
  eHandlerRegistration(const char* name, eCreator create);
  eHandlerRegistration(const eHandlerRegistration&) = delete;
  eHandlerRegistration& operator=(const eHandlerRegistration&) = delete;

  // The first record of the name, or null (also for the empty name).
  static const eHandlerRegistration* Find(const char* name);
  // A new handler that bears the record's name.
  std::unique_ptr<eHandler> Create() const;

  const char* name;
  eCreator create;
  // Mutable: the records are const objects, and the record registered after
  // one writes this link in it; without it the compiler may put a record whose
  // constructor it ran at build time in read-only memory.
  mutable eHandlerRegistration* next = nullptr;
};

template <class T>
std::unique_ptr<eHandler> CreateHandler() {
  return std::make_unique<T>();
}

}  // namespace Fsm

}  // namespace Actor
