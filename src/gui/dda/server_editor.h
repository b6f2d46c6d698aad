// Document editors: one reflected object stored in a file of the text data
// language, edited in a property editor with New, Open..., Save and
// Save As... buttons (Ctrl+N, Ctrl+O, Ctrl+S). The title shows the document
// name, the file and a "*" while the document has unsaved changes; closing,
// New and Open ask first when there are changes, and Save As asks before a
// file is overwritten. A derived editor makes the document object and sets
// the document name, extension, file dialog and file signature.
//
// A document file is one block opened by the file signature, holding the
// document's saved properties.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/dda/server_box.h"

class eResourceName;
class eSDLWriter;

namespace GUI {

template <class T>
class eRsc;

template <>
class eRsc<eDDAServerBox> : public eDDAServerBox {
 public:
  static constexpr int32_t kCommandApply = 9;
  static constexpr int32_t kCommandWrite = 11;
  static constexpr int32_t kCommandConfirmed = 12;

  // 9 applies the edits, 12 goes on with 11.
  void OnNotify(eNotifyInfo& info) override;

  // --- Added operations, in this order ----------------------------------------------------
  virtual std::string GetFileName() const = 0;
  virtual bool IsModified() = 0;
  virtual void OnDocumentChanged() {}
  virtual void ApplyEdits() {}

  // The name chosen in the Save As dialog.
  std::string newFilePath;
};

class eDDAServerEditorState : public eDialogBoxState {
 public:
  const char* GetServerName() const override { return "dda server editor state"; }
  // The box's properties, then the group "editor_state".
  void DDA_Handle() override;

  eDDAEditor::eState editorState;
};

DDA::eServer* CreateDDAServerEditorState();

class eDDAServerEditor : public eRsc<eDDAServerBox> {
 public:
  // Commands.
  static constexpr int32_t kCommandClose = 4;
  static constexpr int32_t kCommandResized = 8;
  static constexpr int32_t kCommandSaveAs = 10;
  static constexpr int32_t kCommandNew = 13;
  static constexpr int32_t kCommandNewNow = 14;
  static constexpr int32_t kCommandOpen = 15;
  static constexpr int32_t kCommandOpenDialog = 16;
  static constexpr int32_t kCommandOpenChosen = 17;
  static constexpr int32_t kCommandSave = 18;
  static constexpr int32_t kCommandSaveThenNew = 19;
  static constexpr int32_t kCommandSaveThenClose = 20;
  static constexpr int32_t kCommandSaveThenOpen = 21;
  static constexpr int32_t kCommandDiscardAndClose = 22;
  static constexpr int32_t kCommandSaveAsChosen = 23;
  // The save dialog or the overwrite question was turned down.
  static constexpr int32_t kCommandSaveAsDropped = 24;

  eDDAServerEditor();
  ~eDDAServerEditor() override;

  // Event 3 closes the window.
  void HandleEvent(eEvent& event) override;
  // Timer 1: the title.
  void OnTimer(int key) override;
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  // Deletes the document first.
  void Detach() override;
  void SaveState() override;
  void RestoreState() override;
  void MakeResizable() override;
  eTag GetStateClass() const override;
  std::string GetFileName() const override { return filePath; }
  bool IsModified() override;
  void ApplyEdits() override;

  // --- Added operations, in this order ----------------------------------------------------
  // "/" here.
  virtual std::string GetRootFolder() const;
  // Makes the new empty document (none here).
  virtual void NewDocument() {}
  // Reads the file into a new document (NewDocument's) that replaces the
  // shown one only when the whole file was read; otherwise the shown one
  // stays as it was and a message says why.
  virtual bool LoadDocument();
  // Whether the file was written.
  virtual bool SaveDocument();
  virtual eDialog* OpenFileDialog(bool saving);

  void UpdateTitle();
  // The document, owned; the previous one is deleted.
  void SetDocument(DDA::eServer* document);
  DDA::eServer* GetDocument() const { return document_.get(); }
  // Gives up the document without deleting it, for an editor whose document
  // lives elsewhere (a program-wide model): the property tree lets go of it
  // too.
  DDA::eServer* ReleaseDocument();

  std::string filePath;
  std::string documentName;
  std::string fileExtension;
  std::string fileDialogName;
  std::string fileSignature;
  std::string openTitle = "Open..";
  std::string saveTitle = "Save as..";

 private:
  void AskSaveChanges(int32_t yes, int32_t no);
  // Saves; an untitled document goes through Save As first, and `then`
  // follows once it was written (0: nothing).
  void SaveThen(int32_t then);
  void RunAfterSave();
  void EndWith(int32_t code);
  // The save dialog was turned down or its name refused.
  void DropSaveAs();

  std::unique_ptr<DDA::eServer> document_;
  int32_t afterSave_ = 0;
  bool proposedName_ = false;
};

// The document file: one block of the signature with the server's saved
// properties. Reading raises the reader's errors; writing raises the
// repository's.
void WriteDocument(DDA::eServer& document, const eResourceName& name, const std::string& signature);
// The same block into a writer the caller closes.
void WriteDocument(DDA::eServer& document, eSDLWriter& writer, const std::string& signature);
void ReadDocument(DDA::eServer& document, const eResourceName& name, const std::string& signature);

}  // namespace GUI
