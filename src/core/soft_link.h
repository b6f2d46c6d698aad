// Weak links: a SoftLink<T> points at a target and reads null once the
// target is destroyed. The links that point at one target form a singly
// linked chain headed in the target's SoftLinkable part, so a link costs two
// pointers and no allocation.
//
// Links and targets are plain fields without locking: they are used on the
// main thread.
#pragma once

#include <cstddef>

class SoftLinkable;

// The part of a link that the target's chain sees; SoftLink<T> adds the typed
// access.
class SoftLinkBase {
 public:
  SoftLinkBase(const SoftLinkBase&) = delete;
  SoftLinkBase& operator=(const SoftLinkBase&) = delete;

 protected:
  SoftLinkBase() = default;
  ~SoftLinkBase() { Attach(nullptr); }

  // Leaves the old target's chain and joins the front of the new one's.
  void Attach(SoftLinkable* target);
  SoftLinkable* Target() const { return target_; }

 private:
  friend class SoftLinkable;

  SoftLinkable* target_ = nullptr;
  SoftLinkBase* next_ = nullptr;
};

// The base of every link target.
class SoftLinkable {
 public:
  SoftLinkable() = default;
  // A copy is a new target: the links keep pointing at the original.
  SoftLinkable(const SoftLinkable&) {}
  SoftLinkable& operator=(const SoftLinkable&) { return *this; }
  // Clears every link of the chain: they read null from now on.
  virtual ~SoftLinkable();

  // Removes the link from this object's chain and clears it. A link that is
  // not in this chain is left as it is: it still belongs to its own target's
  // chain, and clearing it would leave that chain pointing at it.
  void Unlink(SoftLinkBase& link);

  // The first link that points here, or null.
  const SoftLinkBase* FirstLink() const { return head_; }
  // The link after the given one in the chain it belongs to, or null.
  static const SoftLinkBase* NextLink(const SoftLinkBase& link) { return link.next_; }

 private:
  friend class SoftLinkBase;

  SoftLinkBase* head_ = nullptr;
};

// T derives from SoftLinkable.
template <class T>
class SoftLink : public SoftLinkBase {
 public:
  SoftLink() = default;
  explicit SoftLink(T* target) { Attach(target); }
  SoftLink(const SoftLink& other) : SoftLinkBase() { Attach(other.Get()); }
  SoftLink& operator=(const SoftLink& other) {
    Set(other.Get());
    return *this;
  }
  ~SoftLink() = default;

  void Set(T* target) { Attach(target); }
  T* Get() const { return static_cast<T*>(Target()); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Target() != nullptr; }
  // Set(nullptr) and Set(other.Get()) for code that sees T only declared
  // (inline members of a class that holds the link).
  void Reset() { Attach(nullptr); }
  void Follow(const SoftLink& other) { Attach(other.Target()); }
  bool SameTarget(const SoftLink& other) const { return Target() == other.Target(); }

  // Unlinks every link of [begin, end) from its target.
  static void UnlinkRange(SoftLink* begin, SoftLink* end) {
    for (SoftLink* link = begin; link != end; ++link) link->Set(nullptr);
  }
};
