#include "efx/fx_editor_window.h"

#include <string>
#include <typeinfo>

#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/log_message.h"
#include "dda/server.h"
#include "efx/efx.h"
#include "efx/efx_model.h"
#include "efx/efx_template.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/spawn.h"
#include "gui/cursors.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "io/file_system.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/mat34.h"
#include "render/camera.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"

namespace GUI {

namespace {

// The scene's save flags of a saved game: everything an entity's state holds.
constexpr uint32_t kFullStateFlags = 303;

Core::eConsoleVariable s_openAll("efx_openall", 0);

const eDialogRegistrar g_fxEditor(eFXEditorWindow::kName, []() -> eDialog* {
  auto* window = new eFXEditorWindow();
  window->SetName(eFXEditorWindow::kName);
  return window;
});

EFX::Model::eBase& Model() { return EFX::Model::eBase::Get(); }
// The model as the property tree and the document editor see it.
DDA::eServer* Document() { return &Model().Atom(); }

void LogError(const std::string& line) { Core::eLogMessage(Core::eLogMessage::Error) << line << "\n"; }
void LogMessage(const std::string& line) { Core::eLogMessage(Core::eLogMessage::Message) << line << "\n"; }

}  // namespace

eFXEditorWindow::eFXEditorWindow() {
  documentName = "FX";
  fileExtension = ".def";
  fileDialogName = "file_browser";
}

eFXEditorWindow::~eFXEditorWindow() {
  // A window destroyed without closing still must not let the base delete
  // the program-wide model.
  ReleaseModel();
}

void eFXEditorWindow::ReleaseModel() {
  if (GetDocument() == Document()) (void)ReleaseDocument();
}

void eFXEditorWindow::Create() {
  EFX::eTemplateItem::Load(eResourceName(kTemplateFile));
  Model().Reset();
  DDA::ClearModified(*Document());
  previewName = "fx_dummy";
  SetDocument(Document());
  eDDAServerEditor::Create();
  const Rect client = GetClientRect();
  eDialog* refresh = CreateTextButton(this, " Refresh ", {client.left, client.top});
  refresh->SetLocation({client.right - refresh->GetSize().x - 7, client.top});
  refresh->MapNotify(this, 3, kCommandRefresh);
  RebuildPreview();
  MapEvent(eScene::kEventDestroying, kCommandSceneDestroyed);
  SetStateKey(eTag(kName));
}

void eFXEditorWindow::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandSave:
      saved = false;
      eDDAServerEditor::OnNotify(info);
      return;
    case kCommandWrite: {
      // A description the repository does not know yet is registered once
      // its file was written, so that pickers offer it.
      const bool known = !newFilePath.empty() && IO::Repository::Exists(eResourceName(newFilePath));
      saved = false;
      eDDAServerEditor::OnNotify(info);
      if (!known && saved) {
        Entity::Raw::AddDesc(filePath);
        eEvent event;
        event.id = kEventDescriptionsChanged;
        eEvent::Send(event);
      }
      return;
    }
    case kCommandRefresh:
      RebuildPreview();
      return;
    case kCommandSceneDestroyed:
      RemovePreview();
      return;
    default:
      eDDAServerEditor::OnNotify(info);
      return;
  }
}

void eFXEditorWindow::Detach() {
  RemovePreview();
  // The property tree lets go of the model before its blocks go.
  ReleaseModel();
  Model().Clear();
  EFX::eTemplateItem::Root().Clear();
  eDDAServerEditor::Detach();
}

std::string eFXEditorWindow::GetRootFolder() const {
  eResourceName root(s_openAll.GetInt() != 0 ? "/entity/" : "/entity/fx/");
  root.Normalize();
  return root.str();
}

void eFXEditorWindow::NewDocument() {
  Model().Reset();
  DDA::ClearModified(*Document());
  if (GetDocument() != Document()) SetDocument(Document());
  LogMessage(EFX::LogText("New entity ok"));
}

bool eFXEditorWindow::LoadDocument() {
  const GUI::eBusyCursor busy;
  try {
    const Error::eQuietScope quiet;
    eSDLReader reader{eResourceName(filePath)};
    Model().Read(reader);
    reader.Close();
    LogMessage(EFX::LogText("Loaded ok", nullptr, filePath.c_str()));
  } catch (const Error::eCustom& error) {
    LogError(EFX::LogText("Load error: ", error.message.c_str(), error.location.c_str()));
    Model().Reset();
    // Kept, the name would let the next Save replace the file that could
    // not be read with the empty model.
    filePath.clear();
  }
  Error::Clear();
  DDA::ClearModified(*Document());
  if (editor) editor->SetServer(Document());
  // The model shown is the one read or the empty one: either way it
  // replaced the document, and the base keeps the file name as it is now.
  return true;
}

bool eFXEditorWindow::SaveDocument() {
  saved = false;
  if (filePath.empty()) return false;
  const eResourceName name(filePath);
  if (!IO::IsWritable(IO::Repository::GetDiskPath(name))) {
    Core::eLogMessage(Core::eLogMessage::Error) << (eFormat("Can't write to %1%\n") << filePath).GetText();
    return false;
  }
  try {
    const Error::eQuietScope quiet;
    eSDLWriter writer(name);
    Model().Write(writer);
    writer.Close();
  } catch (const Error::eCustom& error) {
    Error::Clear();
    LogError(EFX::LogText("Save error: ", error.message.c_str(), filePath.c_str()));
    return false;
  }
  Entity::Raw::ReleasePrototype(name.GetPart(eResourceName::PartBase));
  LogMessage(EFX::LogText("Save entity ok", nullptr, filePath.c_str()));
  saved = true;
  return true;
}

void eFXEditorWindow::RemovePreview() {
  eEntity* entity = preview_.Get();
  if (!entity) return;
  preview_.Set(nullptr);
  entity->Remove(0);
  held_.Reset();
}

void eFXEditorWindow::SpawnDummyPreview() {
  if (!Entity::Raw::FindDesc(previewName)) return;
  Vec3 at = eCamera::Perspective().GetLookAt();
  at.z = 0.0f;
  // Made only: the rebuild registers it and brings it into the world.
  tRef<eEntity> entity = Entity::eSpawn().SetName(previewName).SetPosition(at).SetCreateOnly().Spawn();
  preview_.Set(entity.Get());
  held_ = entity;
}

void eFXEditorWindow::SpawnModelPreview() {
  IO::eMemoryStream text(256);
  {
    eSDLWriter writer(text);
    Model().Write(writer);
    writer.Close();
  }
  text.Seek(0);
  tRef<eEntity> prototype;
  try {
    const Error::eQuietScope quiet;
    eSDLReader reader(text);
    Entity::Raw::Parse(reader, prototype, "");
    reader.Close();
    tRef<eEntity> entity = Entity::eSpawn().SetEntity(prototype.Get()).SetCreateOnly().Spawn();
    preview_.Set(entity.Get());
    held_ = entity;
  } catch (const Error::eCustom& error) {
    LogError(EFX::LogText("Preview error: ", error.message.c_str()));
    RemovePreview();
    Error::Clear();
    SpawnDummyPreview();
  }
  Error::Clear();
  if (prototype) prototype->Shutdown();
}

void eFXEditorWindow::RebuildPreview() {
  // The previous preview's state, so that the new one stands where it stood.
  IO::eMemoryStream kept(256);
  bool keptState = false;
  bool hadPreview = false;
  const std::type_info* oldClass = nullptr;
  Mat34 oldPlace;
  if (eEntity* old = preview_.Get()) {
    hadPreview = true;
    oldClass = &typeid(*old);
    oldPlace = old->GetWorldMatrix();
    const uint32_t flags = Scene::Record().saveFlags;
    Scene::Record().saveFlags = kFullStateFlags;
    try {
      const Error::eQuietScope quiet;
      tRef<eResource> blank;
      const eEntity* reference = Entity::Raw::GetPrototype(previewName);
      if (!reference) {
        blank = old->New();
        reference = static_cast<const eEntity*>(blank.Get());
      }
      eSDLWriter writer(kept);
      old->Write(writer, *reference);
      writer.Close();
      keptState = kept.GetLength() > 0;
    } catch (const Error::eCustom&) {
      keptState = false;
    }
    Error::Clear();
    Scene::Record().saveFlags = flags;
    RemovePreview();
  }

  if (Model().IsEmpty()) {
    SpawnDummyPreview();
  } else {
    SpawnModelPreview();
  }

  tRef<eEntity> entity = held_;
  if (!entity || preview_.Get() != entity.Get()) return;
  const eEntity& current = *entity;
  if (hadPreview && oldClass != &typeid(current)) {
    // Another class reads other keys: only the place goes over.
    entity->SetPlacement(&oldPlace.T, &oldPlace.R0, 1 | 2 | 4);
  } else if (keptState) {
    kept.Seek(0);
    try {
      const Error::eQuietScope quiet;
      eSDLReader reader(kept);
      entity->Load(reader);
      reader.Close();
    } catch (const Error::eCustom& error) {
      LogError(EFX::LogText("Preview error: ", error.message.c_str()));
    }
    Error::Clear();
  }
  Scene::RegisterEntity(entity.Get(), true);
  entity->Spawn();
}

}  // namespace GUI
