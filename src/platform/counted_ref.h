// The counted handle of every counted object of the program: the engine's
// shared objects (eReferenced) and the platform layers' interfaces alike. It
// holds one reference and gives it back when it dies, so a shared object
// travels in a tRef and never as a raw pointer with a comment about who
// releases it. T needs only AddRef and Release.
//
// Two constructors say where the reference comes from:
//
//   tRef<eZipInfo> archive(new eZipInfo(path), kAdoptRef);  // takes over the creator's reference
//   tRef<eResource> shared(resource);                      // adds a reference of its own
//
// A call that hands out a new reference returns a tRef. A raw pointer stays
// a loan: the callee uses the object and keeps no reference.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

// Tag of the constructor that takes over a reference the caller holds.
struct eAdoptRef {
  explicit eAdoptRef() = default;
};
inline constexpr eAdoptRef kAdoptRef{};

template <class T>
class tRef {
 public:
  tRef() = default;
  tRef(std::nullptr_t) {}
  // Adds a reference to the object (null stays empty).
  explicit tRef(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  // Takes over one reference the caller already holds.
  tRef(T* object, eAdoptRef) : object_(object) {}

  tRef(const tRef& other) : tRef(other.object_) {}
  tRef(tRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // A handle to a derived class converts to one to its base; the other way
  // round takes a cast of the pointer, written out where it is meant.
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  tRef(const tRef<U>& other) : tRef(other.Get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  tRef(tRef<U>&& other) noexcept : object_(other.Detach()) {}

  tRef& operator=(tRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~tRef() { Reset(); }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Gives the reference back; the handle is empty afterwards. The object may
  // be gone once this returns.
  void Reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  // Hands the reference to the caller without releasing it.
  [[nodiscard]] T* Detach() { return std::exchange(object_, nullptr); }

  friend bool operator==(const tRef& a, const tRef& b) { return a.object_ == b.object_; }
  friend bool operator==(const tRef& a, const T* b) { return a.object_ == b; }
  friend bool operator==(const tRef& a, std::nullptr_t) { return a.object_ == nullptr; }

 private:
  T* object_ = nullptr;
};
