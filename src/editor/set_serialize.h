// The desktop node "set": the console variables the designer changed. At the
// first reading of a run it records every variable's start-up value; the file
// then holds exactly the variables whose values differ from those (a float
// within 0.00001 counts as unchanged), and reading it writes the saved values
// back into the variables. A later reading in the same run records nothing
// again, so each variable is declared once.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "core/console.h"
#include "editor/desktop_state.h"

namespace SceneEditor::State {

class eSetSerialize : public eSerializer {
 public:
  const char* GetServerName() const override { return "set"; }
  void DDA_Handle() override;
  // Phase 0 records the start-up values once.
  void Notify(int phase) override;

  struct eRecord {
    std::string name;  // lower case
    Core::eConsoleVariable* variable = nullptr;
    Core::eConsoleVariable::eType type = Core::eConsoleVariable::eType::Int;
    bool boolValue = false;
    int intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
  };
  const std::vector<eRecord>& GetRecords() const { return records_; }
  // Forgets the records (tests).
  void ResetForTests() { records_.clear(); }

 private:
  std::vector<eRecord> records_;
};

// The registered node.
eSetSerialize& SetNode();

}  // namespace SceneEditor::State
