// The FX editor window "fx_editor": the document editor of effect
// definitions (".def" files below "/entity/fx/"). Its document is the
// program-wide definition model (efx_model.h), bound to the template
// "/interface/editor/efx/def.tpl" that the window reads when it is made and
// frees when it closes, so one window at a time edits effects.
//
// Beside the document editor's New, Open..., Save and Save As... the window
// has " Refresh ", which shows the edited effect as a preview entity in the
// scene: built from the model as it stands (keeping the state of the
// previous preview, its place among it), or the entity "fx_dummy" at the
// camera's look-at point when the model is empty. Edits, loads and New show
// in the scene only after " Refresh ".
//
// Every log line begins with "[EFX] ". A definition that cannot be read is
// logged and leaves an empty, untitled model; a file that may not be
// written is logged and the document stays modified.
#pragma once

#include <cstdint>
#include <string>

#include "core/soft_link.h"
#include "entity/entity.h"
#include "gui/dda/server_editor.h"
#include "platform/counted_ref.h"

namespace GUI {

class eFXEditorWindow : public eDDAServerEditor {
 public:
  // The registry name, also the name of the kept window state.
  static constexpr const char* kName = "fx_editor";
  static constexpr const char* kTemplateFile = "/interface/editor/efx/def.tpl";
  // The commands of the window's own (the document editor's take 4-24).
  static constexpr int32_t kCommandRefresh = 25;
  static constexpr int32_t kCommandSceneDestroyed = 26;
  // Sent to every subscriber once a new description is registered.
  static constexpr int kEventDescriptionsChanged = 1071;

  eFXEditorWindow();
  // Unlinks the preview; the model is never the base's to delete.
  ~eFXEditorWindow() override;

  // Reads the template, resets the model, builds the document editor with
  // " Refresh " at the right of its top row, shows the first preview and
  // restores the window state kept under "fx_editor".
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  // Removes the preview, frees the template and the model's blocks.
  void Detach() override;

  // "/entity/fx/", or "/entity/" while "efx_openall" is not 0.
  std::string GetRootFolder() const override;
  // Resets the model: "[EFX] New entity ok".
  void NewDocument() override;
  // Reads the current file into the model: "[EFX] Loaded ok(<file>)"; a
  // file that cannot be read logs "[EFX] Load error: <message>(<where>)"
  // and leaves an empty model without a file name, so that a Save cannot
  // replace the unread file with the empty model.
  bool LoadDocument() override;
  // Writes the model unless the file is read-only ("Can't write to ...");
  // drops the cached prototype of the file's description so that the next
  // spawn reads the new file: "[EFX] Save entity ok(<file>)".
  bool SaveDocument() override;

  // The preview entity in the scene, or null.
  eEntity* GetPreview() const { return preview_.Get(); }
  void RebuildPreview();

  // The description shown while the model is empty.
  std::string previewName = "fx_dummy";
  // Whether the last save command wrote the file.
  bool saved = false;

 private:
  void RemovePreview();
  void SpawnDummyPreview();
  // The entity made from the model as it stands.
  void SpawnModelPreview();
  void ReleaseModel();

  SoftLink<eEntity> preview_;
  // The preview's own reference: the scene keeps only game entities, and
  // the preview of an effect is none.
  tRef<eEntity> held_;
};

}  // namespace GUI
