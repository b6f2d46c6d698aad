// The modifiers window ("modifiers_editor"): the document editor for
// modifier files (".mod"), which scale unit parameters for the entities a
// mission names. After every save the mission's listed modifier files are
// read again and applied to every entity of the scene, so the designer sees
// the effect at once, whichever file was saved.
//
// Main thread only.
#pragma once

#include <string>

#include "gui/dda/server_editor.h"

namespace GUI {

class eModifiersWindow : public eDDAServerEditor {
 public:
  static constexpr const char* kName = "modifiers_editor";
  // What the loaders read a modifier file by.
  static constexpr const char* kSignature = "modifiers";

  eModifiersWindow();

  // The base creation, with the window state under the window's name.
  void Create() override;

  // "/".
  std::string GetRootFolder() const override;
  // A new, empty set of modifiers.
  void NewDocument() override;
  // Writes the file; once written, under the busy cursor, every listed
  // modifier file of the mission is read again and applied to the scene.
  bool SaveDocument() override;
};

}  // namespace GUI
