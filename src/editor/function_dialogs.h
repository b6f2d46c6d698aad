// The function dialogs: two boxes over one layout, a list of function names
// on the left and a property editor of their arguments on the right.
//
// - "function_browser" (eRegisteredFunctionsDialog) chooses one of the
//   registered function kinds and edits its arguments: the browser of a
//   property that holds a function object (its "value" is the object's text
//   form, read and written through the registry). Choosing another kind
//   makes a fresh object of that kind; OK writes the edited arguments into
//   it.
// - "function_call" (eFunctionCallDialog) lists the functions the entities
//   of the editor's selection declare (each path once), shows the arguments
//   of the chosen one as the first entity that declares it describes them,
//   and calls it on every selected entity each time "Call" is pressed; the
//   dialog stays open until "Close". The last function called and its
//   argument values are remembered for the whole run of the program, so the
//   dialog opens on them again. An entity that does not declare the function
//   is passed over.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dda/function.h"
#include "dda/request.h"
#include "gui/widgets/dialog_box.h"

class eListbox;

namespace GUI {
class eDDAEditor;
}

namespace SceneEditor {

class eFunctionsDialog : public eDialogBox {
 public:
  static constexpr int32_t kCommandSelection = 9;

  eFunctionsDialog();
  // 400 x 260: "Functions" and the list, "Arguments" and the editor, the
  // standard buttons.
  void Create() override;

  eListbox* list = nullptr;
  GUI::eDDAEditor* editor = nullptr;
};

class eRegisteredFunctionsDialog : public eFunctionsDialog {
 public:
  ~eRegisteredFunctionsDialog() override;
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void DDA_Handle() override;

  // The registered kinds' names, each once, in byte order.
  static std::vector<std::string> RegisteredNames();

  DDA::eFunctionHolder function;
  int32_t lastIndex = -1;

 private:
  void Fill();
};

class eFunctionCallDialog : public eFunctionsDialog {
 public:
  // What the dialog remembers between openings.
  struct eLastCall {
    std::string function;
    std::vector<DDA::eListEntry> arguments;
  };
  static eLastCall& LastCall();

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

 private:
  void ShowArguments();
  void CallSelected();
};

}  // namespace SceneEditor
