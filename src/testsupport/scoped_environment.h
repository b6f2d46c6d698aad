// Sets or clears an environment variable for a scope and puts back what was
// there before (the old value, or no variable at all).
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace TestSupport {

class eScopedEnvironment {
 public:
  // A null value clears the variable for the scope.
  eScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~eScopedEnvironment() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  eScopedEnvironment(const eScopedEnvironment&) = delete;
  eScopedEnvironment& operator=(const eScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace TestSupport
