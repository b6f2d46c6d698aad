// Per-thread state and locked values.
//
// eThreadStorage<T> gives every thread its own T, created on the thread's
// first request. All instances are listed so that they can be destroyed
// together at process exit; a thread that asks again after that clean-up
// (a late static destructor that logs, say) gets a fresh instance instead of a
// dangling one. The fast path reads one thread-local pointer and takes no lock.
//
// eCriticalResource<T> is a value behind a mutex: Lock exposes a pointer to
// the value, Unlock hides it again.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class eCriticalSectionBase {
 public:
  virtual ~eCriticalSectionBase() = default;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

template <class T>
class eCriticalResource : public eCriticalSectionBase {
 public:
  eCriticalResource() = default;
  eCriticalResource(const eCriticalResource&) = delete;
  eCriticalResource& operator=(const eCriticalResource&) = delete;

  void Lock() override {
    mutex_.lock();
    exposed_ = &value_;
  }
  void Unlock() override {
    exposed_ = nullptr;
    mutex_.unlock();
  }

  // The value while the calling thread holds the lock, null otherwise. Only
  // the lock holder may read it.
  T* Exposed() const { return exposed_; }

  // Holds the lock for a scope and gives access to the value.
  class eGuard {
   public:
    explicit eGuard(eCriticalResource& resource) : resource_(resource) { resource_.Lock(); }
    ~eGuard() { resource_.Unlock(); }
    eGuard(const eGuard&) = delete;
    eGuard& operator=(const eGuard&) = delete;
    T& operator*() const { return *resource_.exposed_; }
    T* operator->() const { return resource_.exposed_; }

   private:
    eCriticalResource& resource_;
  };

 private:
  T value_{};
  T* exposed_ = nullptr;
  std::recursive_mutex mutex_;
};

template <class T>
class eThreadStorage {
 public:
  // The calling thread's T, created on first use.
  static T* Get() {
    Slot& slot = slot_;
    const uint32_t generation = Generation().load(std::memory_order_acquire);
    if (slot.instance && slot.generation == generation) return slot.instance;
    T* instance = new T();
    {
      typename eCriticalResource<std::vector<T*>>::eGuard list(Shared().instances);
      list->push_back(instance);
    }
    slot.instance = instance;
    slot.generation = generation;
    return instance;
  }

  // The calling thread's T when it exists, else null; creates nothing and
  // takes no lock, so a signal handler may call it.
  static T* Peek() {
    const Slot& slot = slot_;
    return slot.generation == Generation().load(std::memory_order_acquire) ? slot.instance : nullptr;
  }

 private:
  // Trivial, so reading it never runs a thread-local initialiser.
  struct Slot {
    T* instance;
    uint32_t generation;
  };

  struct SharedState {
    eCriticalResource<std::vector<T*>> instances;
  };

  // Destroys every thread's instance at process exit.
  struct Cleaner {
    ~Cleaner() {
      typename eCriticalResource<std::vector<T*>>::eGuard list(Shared().instances);
      Generation().fetch_add(1, std::memory_order_acq_rel);
      for (T* instance : *list) delete instance;
      list->clear();
    }
  };

  // Never destroyed: a thread that asks after the clean-up still finds a
  // valid list (its late instance is listed and left to the system).
  static SharedState& Shared() {
    static SharedState* state = new SharedState;
    static Cleaner cleaner;
    return *state;
  }

  // Trivially destructible, so it stays valid through static destruction.
  static std::atomic<uint32_t>& Generation() {
    static std::atomic<uint32_t> generation{1};
    return generation;
  }

  static thread_local Slot slot_;
};

template <class T>
thread_local typename eThreadStorage<T>::Slot eThreadStorage<T>::slot_{nullptr, 0};
