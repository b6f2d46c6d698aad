// The counted handle of the Direct3D 9 layer's objects: it holds one
// reference and gives it back when it is reset or destroyed. Objects that a
// call creates come out through a handle, so nobody has to remember which
// raw pointer owns a reference.
#pragma once

#include <utility>

namespace D3D9 {

template <class T>
class tRef {
 public:
  tRef() = default;
  // Adds a reference of its own.
  explicit tRef(T* object) : object_(object) {
    if (object_) object_->AddRef();
  }
  tRef(const tRef& other) : tRef(other.object_) {}
  tRef(tRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  tRef(const tRef<U>& other) : tRef(static_cast<T*>(other.Get())) {}
  ~tRef() { Reset(); }

  tRef& operator=(const tRef& other) {
    tRef(other).Swap(*this);
    return *this;
  }
  tRef& operator=(tRef&& other) noexcept {
    tRef(std::move(other)).Swap(*this);
    return *this;
  }

  // Takes over a reference the caller already holds.
  static tRef Adopt(T* object) {
    tRef result;
    result.object_ = object;
    return result;
  }
  // Gives the reference up to the caller, who must release it.
  T* Detach() { return std::exchange(object_, nullptr); }

  void Reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  void Swap(tRef& other) noexcept { std::swap(object_, other.object_); }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const tRef& other) const { return object_ == other.object_; }
  bool operator==(const T* other) const { return object_ == other; }

 private:
  T* object_ = nullptr;
};

}  // namespace D3D9
