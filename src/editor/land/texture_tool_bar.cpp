/*
 * Builds the texture tool's bar and keeps its controls and the tool's layers in step. Create maps
 * each control's notification to a command, OnNotify applies the command to the tool, and
 * RefreshList then rebuilds the sorted rows from the layers. List rows and layers are in different
 * orders, so each step from a row to a layer goes through rowLayers_. The texture browser and the
 * map box answer later through commands of their own, and what their answers refer to is kept in
 * members meanwhile. OnLandEvent brings the bar up to date when the land or the tool changes
 * outside it.
 */
#include "editor/land/texture_tool_bar.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/format.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/land/land_editor.h"
#include "editor/land/texture_import.h"
#include "editor/land/texture_tool.h"
#include "editor/map_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/standard_boxes.h"
#include "io/resource_name.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar s_textureToolBar("se_le_texture", []() -> eDialog* { return new eLE_TextureToolBar(); });

constexpr int32_t kTextureBarMargin = 5;
constexpr int32_t kLayerListHeight = 225;
constexpr int32_t kLayerRowHeight = 16;

// One texture of the chosen layer: a square picture that raises its code on
// a left or right click and keeps the button.
class eTextureSlotView : public ePictureDialog {
 public:
  // Other buttons go to the base class. The button is stored before the notification is raised,
  // because OnNotify reads it to tell clearing a texture from choosing one.
  bool OnMouseDown(const eInputEvent& message) override {
    if (message.key != kLeftButton && message.key != kRightButton) return ePictureDialog::OnMouseDown(message);
    button = message.key;
    RaiseNotify(3);
    return true;
  }

  static constexpr int32_t kLeftButton = 0x100;
  static constexpr int32_t kRightButton = 0x200;
  int32_t button = 0;
};

eTextureSlotView* MakeSlotView(eDialog* parent, int32_t side, const tPoint2<int>& location) {
  auto* view = new eTextureSlotView();
  view->Create();
  view->SetParent(parent);
  view->Resize(side, side);
  view->SetLocation(location);
  return view;
}

}  // namespace

// The base class comes first, then the tool lookup, since the closing RefreshList reads the tool's
// layers. Without an editor or a texture tool, tool_ stays null and the bar is built with an empty
// list. Controls are placed from top to bottom, each y taken from the real height of the one
// before.
void eLE_TextureToolBar::Create() {
  eLandEditorToolBar::Create();
  tool_ = editor_ ? dynamic_cast<eLE_TextureTool*>(editor_->GetTool(eLandEditor::kToolTexture)) : nullptr;
  const int32_t width = GetParent() ? GetParent()->GetSize().x : GetSize().x;
  Resize(width, GetSize().y);
  const int32_t inner = std::max(width - 2 * kTextureBarMargin, 0);
  list_ = GUI::CreateListbox(this, tPoint2<int>(inner, kLayerListHeight), kLayerRowHeight,
                             tPoint2<int>(kTextureBarMargin, kTextureBarMargin));
  GUI::CreateFrameAround(list_, -1);
  list_->MapNotify(this, 3, kCommandRow);

  // Two buttons and the gap of 4 fill the width between the margins: at width 200, half is 93,
  // Delete starts at 5 + 93 + 4 = 102 and ends at 195.
  const int32_t half = std::max(width / 2 - 7, 0);
  int32_t y = list_->GetLocation().y + list_->GetSize().y + 2 * kTextureBarMargin;
  eTextbutton* add = GUI::CreateTextButton(this, "Add", tPoint2<int>(kTextureBarMargin, y));
  add->Resize(half, add->GetSize().y);
  add->MapNotify(this, 3, kCommandAdd);
  delete_ = GUI::CreateTextButton(this, "Delete", tPoint2<int>(kTextureBarMargin + half + 4, y));
  delete_->SetName("delete");
  delete_->Resize(half, delete_->GetSize().y);
  delete_->MapNotify(this, 3, kCommandDelete);
  y = delete_->GetLocation().y + delete_->GetSize().y + kTextureBarMargin;
  eTextbutton* import = GUI::CreateTextButton(this, "Import...", tPoint2<int>(kTextureBarMargin, y));
  import->Resize(half, import->GetSize().y);
  import->MapNotify(this, 3, kCommandImport);
  y = import->GetLocation().y + import->GetSize().y + kTextureBarMargin;

  // The height of 10 is provisional; the panel gets its real height once its last row of buttons
  // has been placed. It holds everything that needs a chosen layer, so UpdateControls can hide it
  // as one.
  panel_ = GUI::CreatePanel(this, tPoint2<int>(inner, 10), tPoint2<int>(kTextureBarMargin, y));
  slider_ = GUI::CreateSlider(panel_, 0);
  slider_->SetLength(inner);
  slider_->SetRange(0, 100);
  slider_->SetPage(10);
  slider_->SetValue(0);
  slider_->SetLocation(tPoint2<int>(0, 0));
  slider_->MapNotify(this, 3, kCommandOpacity);
  // The same split inside the panel: with inner 190 each square is 93 wide and the second starts
  // at 97, ending at the panel's edge. The lower limit of 1 keeps the size positive in a very
  // narrow bar.
  const int32_t side = std::max(inner / 2 - 2, 1);
  const int32_t viewTop = slider_->GetSize().y + 3;
  views_[0] = MakeSlotView(panel_, side, tPoint2<int>(0, viewTop));
  views_[1] = MakeSlotView(panel_, side, tPoint2<int>(inner / 2 + 2, viewTop));
  views_[0]->MapNotify(this, 3, kCommandTexture0);
  views_[1]->MapNotify(this, 3, kCommandTexture1);
  const int32_t buttonTop = viewTop + side + 2;
  eTextbutton* fill = GUI::CreateTextButton(panel_, "Fill", tPoint2<int>(0, buttonTop));
  fill->Resize(side, fill->GetSize().y);
  fill->MapNotify(this, 3, kCommandFill);
  eTextbutton* swap = GUI::CreateTextButton(panel_, "Swap", tPoint2<int>(inner / 2 + 2, buttonTop));
  swap->Resize(side, swap->GetSize().y);
  swap->MapNotify(this, 3, kCommandSwap);
  panel_->Resize(inner, buttonTop + fill->GetSize().y);
  Resize(width, panel_->GetLocation().y + panel_->GetSize().y + kTextureBarMargin);
  RefreshList();
}

// Derives the state of the controls from the list and the slider alone, so it can be called after
// a change to either. Delete depends on there being rows, the panel on one being selected.
void eLE_TextureToolBar::UpdateControls() {
  if (delete_) delete_->SetEnabled(list_ && list_->ItemCount() > 0);
  const bool chosen = list_ && list_->selection >= 0;
  if (panel_) {
    panel_->SetVisible(chosen);
    panel_->SetEnabled(chosen);
  }
  // The slider runs opposite to the opacity: value 0 reads "100%" and value 30 reads "70%".
  if (slider_) slider_->SetText(std::to_string(100 - slider_->value) + "%");
}

// Lists the layers by their text and selects the row of the tool's current layer. It must run
// after each change to the layers or their names, or rowLayers_ would send a click to the wrong
// layer.
void eLE_TextureToolBar::RefreshList() {
  if (!list_) return;
  struct eRow {
    std::string text;
    std::string first;
    std::string second;
    int32_t layer;
  };
  std::vector<eRow> rows;
  if (tool_) {
    for (size_t i = 0; i < tool_->layers.size(); ++i) {
      const eTextureLayer& layer = tool_->layers[i];
      rows.push_back({layer.Describe(), layer.GetShortName(0), layer.GetShortName(1), static_cast<int32_t>(i)});
    }
  }
  // Layers with the same text, such as one just added as a copy, keep their order in the tool. For
  // layers "b - x" and "a - y", rowLayers_ becomes 1, 0.
  std::stable_sort(rows.begin(), rows.end(), [](const eRow& a, const eRow& b) { return a.text < b.text; });
  // Notifications are off during the rebuild, so clearing and selecting do not come back as
  // kCommandRow and change the current layer. The previous state of the flag is restored at the
  // end, so a list that was already quiet stays quiet.
  const uint32_t quiet = list_->flags & kNotifyOff;
  list_->flags |= kNotifyOff;
  list_->Clear();
  rowLayers_.clear();
  const int32_t column = list_->GetSize().x / 2 + 2;
  int32_t selected = -1;
  for (const eRow& row : rows) {
    eListboxItem* item = list_->AddItem((eFormat("%s<x(%d)>%s") << row.first << column << row.second).GetText(), -1);
    if (item) item->SetHint(row.text);
    if (tool_ && row.layer == tool_->current) selected = static_cast<int32_t>(rowLayers_.size());
    rowLayers_.push_back(row.layer);
  }
  list_->Select(selected);
  list_->flags = (list_->flags & ~kNotifyOff) | quiet;
  UpdateControls();
}

void eLE_TextureToolBar::OpenTexturePicker(int which) {
  eDialog* browser = GUI::CreateDialogOnDesktop("texture_browser");
  if (!browser || !tool_) return;
  DDA::eValue root;
  root.PackStr(kTextureRoot, &typeid(eResourceName));
  (void)DDA::Set(*browser, DDA::ePath("root_folder"), root, nullptr);
  DDA::eValue value;
  value.PackStr(tool_->GetTextureTitle(which).c_str(), &typeid(eResourceName));
  (void)DDA::Set(*browser, DDA::ePath("value"), value, nullptr);
  browser->MapNotify(this, 3, kCommandPicked);
  picker_.Set(browser);
  // The browser's answer does not say which of the two textures it is for, so the slot is
  // remembered until kCommandPicked.
  pickedTexture_ = which;
}

void eLE_TextureToolBar::ImportFrom(const std::string& mapName) {
  if (!tool_) return;
  std::string message;
  if (ImportMaterials(*tool_, mapName, &message) != eImportResult::Imported) {
    (void)GUI::ShowMessage(message);
    return;
  }
  RefreshList();
}

void eLE_TextureToolBar::OnNotify(eNotifyInfo& info) {
  // Points into the tool's layer vector, so it must not be used once a layer has been added or
  // deleted.
  eTextureLayer* layer = tool_ ? tool_->GetCurrentLayer() : nullptr;
  switch (info.command) {
    case kCommandRow: {
      const int32_t row = list_ ? list_->selection : -1;
      // A row of -1 or one beyond the table leaves the tool without a current layer.
      if (tool_)
        tool_->current = row >= 0 && row < static_cast<int32_t>(rowLayers_.size()) ? rowLayers_[static_cast<size_t>(row)] : -1;
      UpdateControls();
      if (tool_ && tool_->GetCurrentLayer()) {
        for (int which = 0; which < 2; ++which) {
          auto* view = static_cast<ePictureDialog*>(views_[which]);
          const std::string title = tool_->GetTextureTitle(which);
          if (view) {
            if (!title.empty()) (void)view->SetFX(0, title, 0);
            view->SetHint(eResourceName::GetPartOf(title, eResourceName::PartBase));
          }
        }
      }
      return;
    }
    case kCommandSwap:
      if (layer) {
        // Both names are copied first, as the first SetTexture overwrites one of them.
        const std::string first = tool_->GetTextureTitle(0);
        const std::string second = tool_->GetTextureTitle(1);
        tool_->SetTexture(0, second);
        tool_->SetTexture(1, first);
        RefreshList();
      }
      return;
    case kCommandFill:
      if (editor_) editor_->ApplyTextureOnce();
      return;
    case kCommandTexture0:
    case kCommandTexture1: {
      if (!layer) return;
      const int which = info.command == kCommandTexture0 ? 0 : 1;
      const auto* view = static_cast<const eTextureSlotView*>(views_[which]);
      if (view && view->button == eTextureSlotView::kRightButton) {
        tool_->SetTexture(which, std::string());
        RefreshList();
      } else {
        OpenTexturePicker(which);
      }
      return;
    }
    case kCommandPicked: {
      // Nothing changes if the browser is gone or gives no value of the resource name type.
      eDialog* browser = picker_.Get();
      if (!browser || !tool_) return;
      DDA::eValue picked;
      if (!DDA::Get(*browser, DDA::ePath("value"), picked, &typeid(eResourceName))) return;
      std::string name;
      DDA::UnpackResourceName(picked, name);
      tool_->SetTexture(pickedTexture_, name);
      RefreshList();
      return;
    }
    case kCommandAdd:
      if (tool_) tool_->AddLayer();
      RefreshList();
      return;
    case kCommandDelete: {
      if (!layer || !list_) return;
      // The row is kept because RefreshList selects by layer position, which may lie elsewhere in
      // the sorted list. The selection stays at the same height instead: deleting row 2 of 3
      // selects row 1, and deleting the only row gives -1.
      const int32_t row = list_->selection;
      tool_->DeleteLayer();
      RefreshList();
      const int32_t rows = list_->ItemCount();
      list_->Select(row >= rows ? rows - 1 : row);
      // Replays the row command so that the tool's current layer and the pictures follow the row
      // selected here.
      eNotifyInfo again = info;
      again.command = kCommandRow;
      OnNotify(again);
      return;
    }
    case kCommandOpacity:
      if (tool_ && slider_) tool_->opacity = static_cast<float>(100 - slider_->value) * 0.01f;
      UpdateControls();
      return;
    case kCommandImport: {
      // The list is kept in a member because the box later answers with an index into it.
      ListMaps(importMaps_);
      eSelectBox* box = GUI::ShowSelect(kImportTitle, importMaps_, Scene::GetLevelLocation().mapName);
      if (!box) return;
      box->SetName(kImportState);
      box->MapNotify(this, 3, kCommandImportChosen);
      importBox_.Set(box);
      return;
    }
    case kCommandImportChosen: {
      const eSelectBox* box = importBox_.Get();
      const int32_t chosen = box && box->list ? box->list->selection : -1;
      if (chosen >= 0 && chosen < static_cast<int32_t>(importMaps_.size())) ImportFrom(importMaps_[static_cast<size_t>(chosen)]);
      return;
    }
    default:
      eLandEditorToolBar::OnNotify(info);
  }
}

// The layers are synchronised before the list is rebuilt from them. Binding a land discards the
// old layers and reads them from its mesh; an undo keeps them and only looks up their materials
// again, adding layers for unmatched ones.
void eLE_TextureToolBar::OnLandEvent(int32_t code) {
  if (!tool_) return;
  if (code == eLandEditor::kCodeBound || code == eLandEditor::kCodeUndone)
    tool_->SyncLayers(code == eLandEditor::kCodeBound, nullptr);
  if (code <= eLandEditor::kCodeBarHidden) {
    // The inverse of kCommandOpacity: opacity 0.7 gives slider value 30. Adding 0.5 rounds to the
    // nearest percent, so a float just below a whole number does not lose one.
    const int32_t shown = 100 - static_cast<int32_t>(tool_->opacity * 100.0f + 0.5f);
    if (slider_ && slider_->value != shown) slider_->SetValue(shown);
    RefreshList();
  }
}

}  // namespace SceneEditor
