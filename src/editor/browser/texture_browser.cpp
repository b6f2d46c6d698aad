#include "editor/browser/texture_browser.h"

#include <algorithm>
#include <optional>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/entity.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/dialog_handlers.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "io/repository.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/image/bitmap_manager.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "scene/scene_object.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"
#include "view/sprite_view.h"
#include "view/view.h"

namespace SceneEditor {

namespace {

constexpr int32_t kTextureTreeWidth = 200;
constexpr int32_t kPreviewSide = 128;
constexpr int32_t kInfoWidth = 135;
constexpr int32_t kTextureRowGap = 5;
constexpr int32_t kTextureGap = 10;
constexpr int32_t kTypeListWidth = 100;
constexpr int32_t kTypeListRows = 16;
constexpr int32_t kResizerSizeChanged = 5;
constexpr uint8_t kRestartTimers = 0x50;
constexpr uint32_t kPreviewLoadFlags = 1;

// A '*' at the end unless the text already has one there; empty stays
// empty (no filter).
std::string MaskOfFilter(const std::string& text) {
  if (text.empty() || text.back() == '*') return text;
  return text + '*';
}

std::string ExtensionOf(const std::string& name) {
  return eResourceName::GetPartOf(name, eResourceName::PartExtension);
}

// GetPartOf's cuts as views: the last component up to its first '.', and
// the whole path without the extension of the last component.
std::string_view BaseView(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view last = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return last.substr(0, last.find('.'));
}

// The path without the extension of its last component, and whether what
// is left still has one there: the last component's first and last dots,
// found in one look at the path.
struct eStripped {
  std::string_view path;
  bool extension = false;
};

eStripped StripExtension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t firstDot = path.find('.', nameStart);
  if (firstDot == std::string_view::npos) return {path, false};
  // A dot in the last component is the last one of the path.
  const size_t lastDot = path.rfind('.');
  return {path.substr(0, lastDot), firstDot < lastDot};
}

// Presets chosen by key without the leading '/' of the alias table.
std::string PresetKeyOf(const std::string& alias) { return alias.starts_with('/') ? alias.substr(1) : alias; }

void ReplaceFrame(eDialog& owner, eDialog* around, const char* name) {
  if (eDialog* old = owner.FindByPath(name)) old->Destroy();
  if (!around) return;
  if (eDialog* frame = GUI::CreateFrameAround(around, -1)) frame->SetName(name);
}

void AddMaterialTextures(Render::eMaterial* material, std::set<std::string>& out) {
  if (!material) return;
  for (int slot = 0; slot < material->GetTextureCount(); ++slot) {
    const eBitmap* bitmap = material->GetBitmap(slot);
    if (!bitmap || bitmap->GetName().empty()) continue;
    const std::string& name = bitmap->GetName();
    out.insert(name.starts_with('/') ? name.substr(1) : name);
  }
}

// Depth first, each bone's views before its child bones: the textures of
// sprite and decal views' materials, and of every sub-mesh of poly views'
// current meshes.
void CollectBoneTextures(eBone& bone, std::set<std::string>& out) {
  for (const ViewEntry& entry : bone.GetViews()) {
    eView* view = entry.view.Get();
    if (!view) continue;
    if (view->GetKind() == eView::KindSprite) {
      if (auto* sprite = dynamic_cast<eSpriteView*>(view); sprite && sprite->GetSprite()) {
        AddMaterialTextures(sprite->GetSprite()->GetMaterial(), out);
      }
    } else if (view->GetKind() == eView::KindPoly) {
      if (auto* poly = dynamic_cast<ePolyView*>(view); poly && poly->GetMesh()) {
        for (const eMultiMesh::eSubMesh& part : poly->GetMesh()->subMeshes)
          AddMaterialTextures(part.material.Get(), out);
      }
    }
  }
  for (const tRef<eBone>& child : bone.GetChildren()) {
    if (child) CollectBoneTextures(*child, out);
  }
}

const GUI::eDialogRegistrar g_textureBrowser("texture_browser", [] {
  auto* window = new eTextureBrowserWindow();
  window->SetName("texture_browser");
  return static_cast<eDialog*>(window);
});

}  // namespace

// --- Program-wide state --------------------------------------------------------------------

std::string& eTextureBrowserBox::LastFilter() {
  static std::string text;
  return text;
}

eTextureBrowserBox::eType& eTextureBrowserBox::PreviousType() {
  static eType type = kBitmaps;
  return type;
}

const char* eTextureBrowserBox::ExtensionsOf(eType type) {
  switch (type) {
    case kBitmaps:
      return ".ebm .tex .bmp .tga .dds .jpg";
    case kMaterials:
      return ".mtl";
    default:
      return "";
  }
}

// --- Picker --------------------------------------------------------------------------------

eTextureBrowserBox::eType eTextureBrowserBox::GetType() const {
  const int32_t selected = typeList ? typeList->GetSelection() : 0;
  return selected == kMaterials || selected == kPresets ? static_cast<eType>(selected) : kBitmaps;
}

const eResourceName& eTextureBrowserBox::GetRoot() const {
  static const eResourceName none;
  return GetType() == kPresets ? none : eFileBrowserBox::GetRoot();
}

const eResourceName& eTextureBrowserBox::GetSubstPrefix() const {
  static const eResourceName presets("#/");
  return GetType() == kPresets ? presets : eFileBrowserBox::GetSubstPrefix();
}

bool eTextureBrowserBox::UseSubst() const { return GetType() == kPresets || eFileBrowserBox::UseSubst(); }

void eTextureBrowserBox::CreateExtraControls() {
  if (!tree) return;
  const tPoint2<int> treeAt = tree->GetLocation();
  tree->SetSize(kTextureTreeWidth, 300);
  if (folderLine) folderLine->SetSize(kTextureTreeWidth, folderLine->GetSize().y);
  ReplaceFrame(*this, folderLine, "frame_currentDir");
  SetSize(348, 330);

  const int32_t right = treeAt.x + kTextureTreeWidth + kTextureGap;
  preview = GUI::CreatePicture(this, "", {right, treeAt.y});
  preview->SetName("preview");
  preview->SetSize(kPreviewSide, kPreviewSide);
  ReplaceFrame(*this, preview, "frame_preview");
  info = GUI::CreateStaticText(this, "\n\n\n\n", {right, treeAt.y + kPreviewSide + kTextureGap});
  info->SetName("info");
  info->SetSize(kInfoWidth, info->GetSize().y);

  filterLabel = GUI::CreateStaticText(this, "Filter:", {treeAt.x, treeAt.y + 305});
  filterLine = GUI::CreateInputLine(this, kTextureTreeWidth, {treeAt.x, treeAt.y + 305});
  filterLine->SetName("filter");
  if (eDialog* frame = eInputLine::CreateFrame(filterLine, 2)) frame->SetName("frame_filter");
  filterLine->MapNotify(this, 3, kCommandFilter);
  // The last filter is shown and used; the first scheduled rebuild lists
  // with it.
  if (!LastFilter().empty()) {
    filterLine->SetText(LastFilter());
    filterMask = MaskOfFilter(LastFilter());
  }

  typeLabel = GUI::CreateStaticText(this, "Type:", {treeAt.x, treeAt.y + 330});
  typeList = GUI::CreateCombobox(this, {kTypeListWidth, kTypeListRows}, {treeAt.x, treeAt.y + 330});
  typeList->SetName("type");
  for (const char* name : {"Bitmaps", "Materials", "Presets"}) typeList->AddItem(name);
  // Selected before the change is mapped: no type change at creation, so
  // the extensions stay what the opener writes. The value is a bitmap's
  // name now, whatever type an earlier picker was left on: the next type
  // change converts it from Bitmaps.
  typeList->SetSelection(kBitmaps);
  PreviousType() = kBitmaps;
  typeList->MapNotify(this, 3, kCommandType);
  fromScene = false;
}

void eTextureBrowserBox::Layout() {
  if (!tree || !preview) return;
  const tPoint2<int> treeAt = tree->GetLocation();
  tree->SetSize(kTextureTreeWidth, preview->GetSize().y + 80);
  tree->UpdateLayout();
  if (folderLine) folderLine->SetSize(tree->GetSize().x, folderLine->GetSize().y);
  ReplaceFrame(*this, folderLine, "frame_currentDir");
  ReplaceFrame(*this, tree, "frame");
  ReplaceFrame(*this, preview, "frame_preview");

  // One row each under the tree: the label, then its line up to the tree's
  // right edge.
  const int32_t right = treeAt.x + tree->GetSize().x;
  int32_t y = treeAt.y + tree->GetSize().y + kTextureGap;
  auto row = [&](eStaticText* label, eDialog* line, const char* frameName) {
    if (!label || !line) return;
    label->SetLocation({treeAt.x, y});
    const int32_t left = treeAt.x + label->GetSize().x + kTextureRowGap;
    line->SetLocation({left, y});
    line->SetSize(std::max(0, right - left), line->GetSize().y);
    if (frameName) {
      if (auto* input = dynamic_cast<eInputLine*>(line)) {
        if (eDialog* old = FindByPath(frameName)) old->Destroy();
        if (eDialog* frame = eInputLine::CreateFrame(input, 2)) frame->SetName(frameName);
      } else {
        ReplaceFrame(*this, line, frameName);
      }
    }
    y += std::max(label->GetSize().y, line->GetSize().y) + kTextureRowGap;
  };
  row(filterLabel, filterLine, "frame_filter");
  row(nameLabel, nameLine, "frame_inputLine");
  row(typeLabel, typeList, "frame_type");

  if (info) {
    const tPoint2<int> at = preview->GetLocation();
    info->SetLocation({at.x, at.y + preview->GetSize().y + kTextureRowGap});
    info->SetSize(preview->GetSize().x, info->GetSize().y);
  }
}

void eTextureBrowserBox::DetectType() {
  if (!typeList) return;
  const std::string& text = value.str();
  if (ExtensionOf(text) == ".mtl") {
    typeList->SetSelection(kMaterials);
  } else if (text.starts_with('#')) {
    const uint32_t saved = typeList->flags & kNotifyOff;
    typeList->flags |= kNotifyOff;
    typeList->SetSelection(kPresets);
    typeList->flags = (typeList->flags & ~kNotifyOff) | saved;
    // No type change ran: the value is a preset's key from here on, which
    // the next change must turn back into a bitmap's name.
    PreviousType() = kPresets;
    value = text.substr(text.starts_with("#/") ? 2 : 1);
  }
}

namespace {

// The room of the listed names between pickers: a picker opened afresh
// lists thousands of names, and would otherwise grow its set from nothing
// each time. Never destroyed, as a picker may go after static destructors.
eNameSet& SpareListedNames() {
  static auto* spare = new eNameSet;
  return *spare;
}

}  // namespace

eTextureBrowserBox::eTextureBrowserBox() {
  std::swap(listed_, SpareListedNames());
  // Whatever the last picker listed is none of this one's.
  listed_.Clear();
}

eTextureBrowserBox::~eTextureBrowserBox() { std::swap(listed_, SpareListedNames()); }

std::string eTextureBrowserBox::MakeRelative(const std::string& name, const std::string& folder) {
  const std::string relative = eFileBrowserBox::MakeRelative(name, folder);
  if (relative.empty()) return {};
  if (!filterMask.empty() && !eResourceName::MatchMaskOf(BaseView(relative), filterMask)) return {};
  if (GetType() == kMaterials) return relative;
  const auto [stripped, extension] = StripExtension(relative);
  if (fromScene) {
    // The scene's names are whole resource names without their '/': the
    // listed name is taken below the root to compare.
    std::string whole = GetRoot().str();
    whole += stripped;
    if (whole.starts_with('/')) whole.erase(0, 1);
    if (!sceneTextures.contains(whole)) return {};
  } else if (extension) {
    return {};
  }
  // The same base name with several image extensions is listed once.
  if (!listed_.Insert(stripped)) return {};
  return std::string(stripped);
}

void eTextureBrowserBox::Populate(const std::string& ext) {
  if (GetType() != kPresets) {
    eFileBrowserBox::Populate(ext);
    return;
  }
  if (!tree) return;
  for (const std::string& alias : Bitmap::GetTextureAliasNames()) tree->AddPath(TreePath(PresetKeyOf(alias)));
}

void eTextureBrowserBox::OnTimer(int key) {
  if (key == kRebuildTimer && fromScene) CollectSceneTextures();
  eFileBrowserBox::OnTimer(key);
}

void eTextureBrowserBox::ApplyFilter() {
  const std::string text = filterLine ? filterLine->GetCaption() : std::string();
  LastFilter() = text;
  filterMask = MaskOfFilter(text);
  if (tree) tree->RebuildBrowse();
  Refresh();
}

void eTextureBrowserBox::ChangeType() {
  const eType type = GetType();
  exts = ExtensionsOf(type);
  if (type == kPresets && !value.empty()) {
    const std::optional<std::string> alias = Bitmap::FindAliasOfTexture(value.str());
    value = alias ? PresetKeyOf(*alias) : std::string();
  }
  if (PreviousType() == kPresets && !value.empty()) {
    std::string name = "#/" + value.str();
    Bitmap::NormalizeName(name);
    value = name;
  }
  PreviousType() = type;
  ScheduleRebuild();
}

void eTextureBrowserBox::UpdatePreview() {
  if (!preview || !info) return;
  if (value.empty()) {
    preview->RemoveFX(0);
    info->SetText("");
    return;
  }
  const bool presets = GetType() == kPresets;
  const std::string name = (presets ? "#/" : "") + value.str();
  std::string found;
  if (ExtensionOf(name) != ".mtl") {
    bool isImage = false;
    const std::optional<std::string> file = Bitmap::FindBitmapFile(name, isImage);
    if (!file) {
      // Recoverable: the picker shows no picture and goes on.
      Core::eLogMessage(Core::eLogMessage::Error)
          << "eBrowserFile: " + (eFormat("Bitmap \"%1%\" not found") << value.str()).GetText() + "\n";
      preview->RemoveFX(0);
      info->SetText("");
      return;
    }
    found = *file;
  } else {
    found = name;
  }

  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  // A damaged picture or material costs the preview, not the editor.
  try {
    const Error::eQuietScope quiet;
    sprite->Load(name, eSprite::KindInterface, kPreviewLoadFlags);
  } catch (const Error::eCustom& error) {
    Error::Clear();
    Core::eLogMessage(Core::eLogMessage::Error)
        << "eBrowserFile: " + error.message + (error.location.empty() ? "" : " (" + error.location + ")") + "\n";
    preview->RemoveFX(0);
    info->SetText("");
    return;
  }
  preview->SetSprite(0, sprite.Get());
  preview->SetCurrent(0);
  sprite->ControlTimers(kRestartTimers);

  std::string text = (eFormat("File<x(70)>: %s\n") << name).GetText();
  // Where the file comes from: the folder or pack holding it, which says
  // something only when it is not the game's own tree.
  std::string origin =
      eResourceName::GetPartOf(IO::Repository::GetDiskPath(eResourceName(found)), eResourceName::PartNoExtension);
  if (!presets) {
    std::string fileName;
    if (eResourceName(name).TryToFileName(fileName) && origin.size() >= fileName.size() &&
        origin.compare(origin.size() - fileName.size(), fileName.size(), fileName) == 0) {
      origin.erase(origin.size() - fileName.size());
    }
  }
  if (!origin.empty()) text += (eFormat("Origin<x(70)>: %s\n") << origin).GetText();
  const Rect& frame = sprite->GetFrame().rect;
  text += (eFormat("Size<x(70)>: %dx%d\n") << (frame.right - frame.left) << (frame.bottom - frame.top)).GetText();
  int32_t frames = 0;
  if (Render::eMaterial* material = sprite->GetMaterial()) {
    if (eBitmap* bitmap = material->texture.GetBitmap()) frames = static_cast<int32_t>(bitmap->GetFrames().size());
  }
  if (frames != 1) text += (eFormat("Frames<x(70)>: %d") << frames).GetText();
  info->SetText(text);
}

void eTextureBrowserBox::CollectSceneTextures() {
  sceneTextures.clear();
  const eScene* scene = Scene::GetCurrent();
  if (!scene) return;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
    if (eBone* top = skeleton ? skeleton->GetTopBone() : nullptr) CollectBoneTextures(*top, sceneTextures);
  }
}

void eTextureBrowserBox::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandFolderSelected:
    case kCommandFileSelected:
      eFileBrowserBox::OnNotify(info);
      UpdatePreview();
      return;
    case kCommandFill:
      // The tree was emptied for this fill.
      listed_.Clear();
      eFileBrowserBox::OnNotify(info);
      return;
    case kCommandFilter:
      ApplyFilter();
      return;
    case kCommandType:
      ChangeType();
      return;
    default:
      eFileBrowserBox::OnNotify(info);
      return;
  }
}

void eTextureBrowserBox::DDA_Handle() {
  eFileBrowserBox::DDA_Handle();
  if (DDA::SwitchParameter("from_scene", &fromScene)) {
    if (typeList) typeList->SetEnabled(!fromScene);
    ScheduleRebuild();
  }
}

}  // namespace SceneEditor

// --- Window --------------------------------------------------------------------------------

namespace GUI {

void eWindow<SceneEditor::eTextureBrowserBox>::Detach() {
  SaveState();
  SceneEditor::eTextureBrowserBox::Detach();
}

}  // namespace GUI

namespace SceneEditor {

GUI::eWindowState& eTextureBrowserWindow::State() {
  static GUI::eWindowState* const state = new GUI::eWindowState("texture_browser");
  return *state;
}

eTextureBrowserWindow::eTextureBrowserWindow() { windowState = &State(); }

void eTextureBrowserWindow::Create() {
  eTextureBrowserBox::Create();
  if (resizer) {
    resizer->SetVisible(true);
    resizer->SetEnabled(true);
  }
  Activate();
  InitLayout();
  RestoreState();
  if (resizer) resizer->MapNotify(this, kResizerSizeChanged, kCommandResized);
  flags |= kModal;
  OnModalChanged();
}

void eTextureBrowserWindow::InitLayout() {
  layout = std::make_unique<GUI::eChildLayout>();
  layout->SetInitialSize(GetSize());
  if (preview) layout->AddStretching(preview, 3);
  for (const char* name : {"ok", "cancel"}) {
    if (eDialog* button = FindByPath(name)) layout->AddAnchored(button, 1);
  }
  if (resizer) {
    resizer->SetMinSize(GetSize().x, GetSize().y);
    resizer->SetMaxSize(GetSize().x + 400, GetSize().y + 400);
  }
}

void eTextureBrowserWindow::RestoreState() {
  if (windowState && windowState->HasValues() && layout) {
    const tPoint2<int> size = (windowState->size.x == 0 && windowState->size.y == 0) ? GetSize() : windowState->size;
    layout->Apply(size);
  }
  if (windowState) windowState->ApplyTo(*this);
  Layout();
}

void eTextureBrowserWindow::SaveState() {
  if (!windowState) return;
  windowState->SaveFrom(*this);
  windowState->opened = false;
}

void eTextureBrowserWindow::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandResized && resizer && info.source == resizer) {
    if (layout) layout->Apply(GetSize());
    Layout();
    return;
  }
  eTextureBrowserBox::OnNotify(info);
}

}  // namespace SceneEditor
