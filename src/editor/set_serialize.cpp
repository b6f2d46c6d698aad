#include "editor/set_serialize.h"

#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "platform/char_table.h"

namespace SceneEditor::State {

namespace {

using eType = Core::eConsoleVariable::eType;

bool Differs(const eSetSerialize::eRecord& record) {
  const Core::eConsoleVariable& variable = *record.variable;
  switch (record.type) {
    case eType::Bool:
      return variable.GetBool() != record.boolValue;
    case eType::Int:
      return variable.GetInt() != record.intValue;
    case eType::Float:
      return std::fabs(variable.GetFloat() - record.floatValue) > 0.00001f;
    case eType::String:
      return variable.GetString() != record.stringValue;
  }
  return false;
}

// Declares the variable as a property written only when it changed; what a
// request sets goes into the variable. The value handlers take a field, so
// the variable's value travels through a local copy.
template <class T>
void HandleVariable(const char* name, T value, const DDA::eParamHints& hints, void (*store)(Core::eConsoleVariable&, T),
                    Core::eConsoleVariable& variable) {
  const T before = value;
  DDA::Parameter<T>::Handle(name, value, hints);
  if (!(value == before)) store(variable, value);
}

}  // namespace

void eSetSerialize::Notify(int phase) {
  if (phase != 0 || !records_.empty()) return;
  for (Core::eConsoleVariable* variable = Core::VariableListHead(); variable; variable = variable->Next()) {
    eRecord record;
    record.name = variable->Name();
    Platform::ToLowerInPlace(record.name);
    record.variable = variable;
    record.type = variable->Type();
    switch (record.type) {
      case eType::Bool:
        record.boolValue = variable->GetBool();
        break;
      case eType::Int:
        record.intValue = variable->GetInt();
        break;
      case eType::Float:
        record.floatValue = variable->GetFloat();
        break;
      case eType::String:
        record.stringValue = variable->GetString();
        break;
    }
    records_.push_back(std::move(record));
  }
}

void eSetSerialize::DDA_Handle() {
  for (const eRecord& record : records_) {
    Core::eConsoleVariable& variable = *record.variable;
    DDA::eParamHints hints;
    hints.SetFlag(DDA::eParamHints::FlagWrite, Differs(record));
    const char* name = record.name.c_str();
    // A value that does not read is skipped with the file's warning: the
    // variable keeps its value and the rest of the file still reads.
    try {
      const Error::eQuietScope quiet;
      switch (record.type) {
        case eType::Bool: {
          // A switch; the write hint above decides, so a variable turned
          // off is written too.
          bool value = variable.GetBool();
          const bool before = value;
          DDA::SwitchParameter(name, &value, &hints);
          if (value != before) variable.SetBool(value);
          break;
        }
        case eType::Int:
          HandleVariable<int>(
              name, variable.GetInt(), hints, [](Core::eConsoleVariable& v, int value) { v.SetInt(value); }, variable);
          break;
        case eType::Float:
          HandleVariable<float>(
              name, variable.GetFloat(), hints, [](Core::eConsoleVariable& v, float value) { v.SetFloat(value); },
              variable);
          break;
        case eType::String:
          HandleVariable<std::string>(
              name, variable.GetString(), hints,
              [](Core::eConsoleVariable& v, std::string value) { v.SetString(value); }, variable);
          break;
      }
    } catch (const Error::eCustom&) {
      ERROR_WARNING_FMT(eFormat("desktop settings file (%s) is corrupted") << DesktopFileName());
      Error::Clear();
    }
  }
}

eSetSerialize& SetNode() {
  static eSetSerialize* node = [] {
    auto* made = new eSetSerialize();
    eSerializer::Register(made, "set");
    return made;
  }();
  return *node;
}

namespace {
const bool g_setRegistered = (SetNode(), true);
}  // namespace

}  // namespace SceneEditor::State
