// Guards for the program-wide state that tests change: each one saves what it
// covers when it is made and puts it back when it goes, on every way out of a
// test (a failed ASSERT returns early), so that no test sees what another one
// left behind and the tests pass in any order.
#pragma once

#include <cstdint>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "core/random.h"

namespace CoreTests {

// Both program generators and the pointer to the current one.
class eRandomState {
 public:
  eRandomState() : interface_(Core::g_InterfaceRandom), game_(Core::g_GameRandom), current_(Core::g_CurrentRandom) {}
  ~eRandomState() {
    Core::g_InterfaceRandom = interface_;
    Core::g_GameRandom = game_;
    Core::g_CurrentRandom = current_;
  }
  eRandomState(const eRandomState&) = delete;
  eRandomState& operator=(const eRandomState&) = delete;

  const eRandom& SavedInterface() const { return interface_; }
  const eRandom& SavedGame() const { return game_; }
  eRandom* SavedCurrent() const { return current_; }

 private:
  eRandom interface_;
  eRandom game_;
  eRandom* current_;
};

// Both generators at the state a run starts with while it lives, the current
// one the interface's: for a test whose draws must not depend on what the
// tests before it drew. What was there before is put back when it goes.
class eFreshRandom : public eRandomState {
 public:
  eFreshRandom() {
    Core::g_InterfaceRandom = eRandom();
    Core::g_GameRandom = eRandom();
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
  }
};

// The game time and the quant step of the program's quant control.
class eQuantControlState {
 public:
  eQuantControlState() : time_(Core::GetQuantControl().GetTime()), quantStep_(Core::GetQuantControl().GetQuantStep()) {}
  ~eQuantControlState() {
    Core::GetQuantControl().SetTime(time_);
    Core::GetQuantControl().SetQuantStep(quantStep_);
  }
  eQuantControlState(const eQuantControlState&) = delete;
  eQuantControlState& operator=(const eQuantControlState&) = delete;

 private:
  int32_t time_;
  int32_t quantStep_;
};

// One console variable's value, read and written in the variable's own type.
class eSavedVariable {
 public:
  explicit eSavedVariable(Core::eConsoleVariable& variable) : variable_(variable) {
    switch (variable_.Type()) {
      case Core::eConsoleVariable::eType::Bool:
        bool_ = variable_.GetBool();
        break;
      case Core::eConsoleVariable::eType::Int:
        int_ = variable_.GetInt();
        break;
      case Core::eConsoleVariable::eType::Float:
        float_ = variable_.GetFloat();
        break;
      case Core::eConsoleVariable::eType::String:
        string_ = variable_.GetString();
        break;
    }
  }
  ~eSavedVariable() {
    switch (variable_.Type()) {
      case Core::eConsoleVariable::eType::Bool:
        variable_.SetBool(bool_);
        break;
      case Core::eConsoleVariable::eType::Int:
        variable_.SetInt(int_);
        break;
      case Core::eConsoleVariable::eType::Float:
        variable_.SetFloat(float_);
        break;
      case Core::eConsoleVariable::eType::String:
        variable_.SetString(string_);
        break;
    }
  }
  eSavedVariable(const eSavedVariable&) = delete;
  eSavedVariable& operator=(const eSavedVariable&) = delete;

 private:
  Core::eConsoleVariable& variable_;
  bool bool_ = false;
  int int_ = 0;
  float float_ = 0.0f;
  std::string string_;
};

// A fatal error leaves the reported flag set until someone clears it; a test
// that raises one holds this guard, which clears the flags when it goes.
// Tests start with the flags clear, so clearing restores them.
class eErrorFlagsCleared {
 public:
  eErrorFlagsCleared() = default;
  ~eErrorFlagsCleared() { Error::Clear(); }
  eErrorFlagsCleared(const eErrorFlagsCleared&) = delete;
  eErrorFlagsCleared& operator=(const eErrorFlagsCleared&) = delete;
};

}  // namespace CoreTests
