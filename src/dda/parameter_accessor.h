// A cached accessor of one property of one object, for code that reads and
// writes a property by path rather than through the object's own interface:
//
//   DDA::eParameter<bool> fullScreen(&options, "video/full_screen");
//   if (fullScreen.Get()) ...
//   fullScreen.Set(false);
//
// The first read fetches the value through a get request and keeps it; a
// write goes through a set request and makes the next read fetch again.
// Changes made to the object by other means are not noticed until then. A
// path the object does not have is the fatal error 'Property "..." not found
// in class "..."', raised by the first read or write, never at construction.
#pragma once

#include <typeinfo>

#include "core/error.h"
#include "dda/handlers.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "dda/value.h"

namespace DDA {

template <class T>
class eParameter {
 public:
  // The server is not owned; it must outlive the accessor.
  eParameter(eServer* server, const char* path) : server_(server), path_(path) {}

  const T& Get() {
    if (stale_) {
      stale_ = false;
      eValue value;
      if (!DDA::Get(*server_, path_, value, &typeid(T))) NotFound();
      eValueTraits<T>::Take(value, value_);
    }
    return value_;
  }
  operator const T&() { return Get(); }

  void Set(const T& newValue) {
    eValue value;
    eValueTraits<T>::Store(value, newValue);
    if (!DDA::Set(*server_, path_, value, &typeid(T))) NotFound();
    stale_ = true;
  }

 private:
  [[noreturn]] void NotFound() const {
    ERROR_REPORT(FormatNotFound("Property", *server_, path_.ToString().c_str()).c_str());
  }

  eServer* server_;
  ePath path_;
  bool stale_ = true;
  T value_{};
};

}  // namespace DDA
