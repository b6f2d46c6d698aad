/*
 * Shows the terrain kinds in two lists and keeps the tool's pair in step with the selected rows.
 * The FX list depends on the PP row, so a change of PP runs FillFxList, which rebuilds the FX rows
 * and writes the resulting pair back to the tool. When the pair changes elsewhere, OnLandEvent
 * calls SelectToolRows to bring the lists after it. Rows map to kinds by index through ppIds_,
 * ppNames_ and fxIds_, which must keep the order of the rows. The file also registers both kinds
 * as value lists for other dialogs.
 */
#include "editor/land/terrain_tool_bar.h"

#include <algorithm>

#include "core/string_helpers.h"
#include "editor/land/height_tool_bar.h"
#include "editor/land/land_editor.h"
#include "editor/land/terrain_tool.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/dialog_box.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/value_lists.h"
#include "dda/value_list.h"
#include "gui/widgets/static_text.h"
#include "io/key_tree.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar s_terrainToolBar("se_le_terrain", []() -> eDialog* { return new eLE_TerrainToolBar(); });

constexpr int32_t kTerrainBarMargin = 5;
constexpr int32_t kPPListHeight = 136;
constexpr int32_t kFXListHeight = 100;
constexpr int32_t kTerrainRowHeight = 16;
constexpr uint32_t kTerrainRowDefault = 0xFF606060;
constexpr const char* kPPColours = "editor/pp_colors";
constexpr const char* kFXColours = "editor/fx_colors";

// Rows are rebuilt or reselected without telling the bar.
class eQuietList {
 public:
  // Remembers whether notices were already off, so guards can be nested: the inner one finds the
  // bit set and leaves it set for the outer one.
  explicit eQuietList(eListbox& list) : list_(list), kept_(list.flags & eDialog::kNotifyOff) {
    list_.flags |= eDialog::kNotifyOff;
  }
  ~eQuietList() { list_.flags = (list_.flags & ~eDialog::kNotifyOff) | kept_; }
  eQuietList(const eQuietList&) = delete;
  eQuietList& operator=(const eQuietList&) = delete;

 private:
  eListbox& list_;
  uint32_t kept_;
};

std::string LowerName(const std::string& name) {
  std::string lower = name;
  // The cast keeps negative char values out of tolower, where they would be undefined.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

int32_t IndexOf(const std::vector<uint8_t>& ids, uint8_t id) {
  // Gives the row of the first match, or -1: in the ids 4, 7, 9 the id 7 is row 1.
  const auto found = std::find(ids.begin(), ids.end(), id);
  return found == ids.end() ? -1 : static_cast<int32_t>(found - ids.begin());
}

void FillTerrainPPNames(DDA::eBrowseItems& list, intptr_t, int) {
  std::vector<eTag> names;
  Scene::ListTerrainPPNames(names);
  for (const eTag& name : names) list.Add(name.GetText().c_str());
}

void FillTerrainFXNames(DDA::eBrowseItems& list, intptr_t, int) {
  std::vector<eTag> names;
  // No PP kind is chosen in this list, so it offers the FX kinds that go with "ground"; the bar's
  // own list asks for those of the selected PP row.
  Scene::ListTerrainFXNames(names, eTag("ground"));
  for (const eTag& name : names) list.Add(name.GetText().c_str());
}

// A row of a kind the tables know gets its swatch; others stay as they are.
void DecorateTerrainRow(eDialog& dialog, bool fx) {
  // The lookup uses the lower-case name, while the row keeps its caption as written.
  const std::string text = LowerName(dialog.GetCaption());
  const eTag name(text);
  const bool known = fx ? Scene::FindTerrainFX(name) != nullptr : Scene::FindTerrainPP(name) != nullptr;
  if (!known) return;
  GUI::DressWithSwatch(dialog, dialog.GetCaption(), TerrainRowColour(fx ? kFXColours : kPPColours, text));
}

// The value itself is not used; initialising it runs the two registrations during static
// initialisation, before a dialog can ask for the lists.
const bool s_terrainValueLists = [] {
  GUI::RegisterValueList("gih_terrain_pp", &FillTerrainPPNames,
                         [](eDialog& dialog, const char*) { DecorateTerrainRow(dialog, false); });
  GUI::RegisterValueList("gih_terrain_fx", &FillTerrainFXNames,
                         [](eDialog& dialog, const char*) { DecorateTerrainRow(dialog, true); });
  return true;
}();

}  // namespace

uint32_t TerrainRowColour(const char* folder, const std::string& name) {
  // For the folder "editor/pp_colors" and the name "ground" the key is "editor/pp_colors/ground".
  // A kind without a key gets the default grey.
  const eRegistry::eKey key(std::string(folder) + "/" + name);
  if (!key.Exists()) return kTerrainRowDefault;
  uint32_t colour = kTerrainRowDefault;
  Core::StringToInt(colour, key.GetNode()->value.c_str());
  return colour;
}

void eLE_TerrainToolBar::AddRow(eListbox& list, const std::string& name, const char* colours) {
  // The prefix starts the text at x = 20, clear of the swatch, which is 10 wide and placed at 5,
  // so it ends at 15.
  eListboxItem* row = list.AddItem("<x(20)>" + name, -1);
  if (!row) return;
  GUI::CreateColorView(row, tPoint2<int>(10, 10), TerrainRowColour(colours, name), tPoint2<int>(5, 3));
}

void eLE_TerrainToolBar::Create() {
  eLandEditorToolBar::Create();
  // May be null when there is no editor or the tool has another type. The lists are still built
  // then, and later code tests tool_ before using the pair.
  tool_ = editor_ ? dynamic_cast<eLE_TerrainTool*>(editor_->GetTool(eLandEditor::kToolTerrain)) : nullptr;
  const int32_t width = GetParent() ? GetParent()->GetSize().x : GetSize().x;
  Resize(width, GetSize().y);
  // A bar 200 wide leaves 190 for the lists; a bar narrower than its two margins gives 0 and not a
  // negative size.
  const int32_t inner = std::max(width - 2 * kTerrainBarMargin, 0);

  ppList_ = GUI::CreateListbox(this, tPoint2<int>(inner, kPPListHeight), kTerrainRowHeight,
                               tPoint2<int>(kTerrainBarMargin, kTerrainBarMargin));
  const eDialog* ppLabel = GUI::AttachLabel(ppList_, "Terrain PP", false);
  GUI::CreateFrameAround(ppList_, -1);
  {
    const eQuietList quiet(*ppList_);
    std::vector<eTag> names;
    Scene::ListTerrainPPNames(names);
    for (const eTag& name : names) {
      const std::string text = LowerName(name.GetText());
      // The id, the name and the row are added in the same step, so that row i, ppIds_[i] and
      // ppNames_[i] mean the same kind.
      ppIds_.push_back(Scene::GetTerrainPPId(eTag(text)));
      ppNames_.push_back(text);
      AddRow(*ppList_, text, kPPColours);
    }
  }
  int32_t y = ppList_->GetLocation().y + ppList_->GetSize().y + kTerrainBarMargin;
  fxList_ = GUI::CreateListbox(this, tPoint2<int>(inner, kFXListHeight), kTerrainRowHeight,
                               tPoint2<int>(kTerrainBarMargin, y));
  const eDialog* fxLabel = GUI::AttachLabel(fxList_, "Terrain FX", false);
  GUI::CreateFrameAround(fxList_, -1);
  (void)ppLabel;
  (void)fxLabel;
  {
    const eQuietList quiet(*ppList_);
    // Starts on the tool's own PP kind, or on the first row if that is not listed. This must come
    // before FillFxList, which reads the selection to choose its rows.
    const int32_t row = tool_ ? IndexOf(ppIds_, tool_->pair.pp) : -1;
    if (ppList_->ItemCount() > 0) ppList_->Select(row >= 0 ? row : 0);
  }
  FillFxList();
  // Mapped after the first selections are made, so building the bar sends no commands to itself.
  ppList_->MapNotify(this, 3, kCommandPP);
  fxList_->MapNotify(this, 3, kCommandFX);

  y = fxList_->GetLocation().y + fxList_->GetSize().y + 2 * kTerrainBarMargin;
  eTextbutton* fill = GUI::CreateTextButton(this, "Texture Fill", tPoint2<int>(kTerrainBarMargin, y));
  fill->Resize(inner, fill->GetSize().y);
  fill->MapNotify(this, 3, kCommandFill);
  // The final height comes from the last control, so a control added below the button must also
  // move this line.
  Resize(width, fill->GetLocation().y + fill->GetSize().y + kTerrainBarMargin);
}

void eLE_TerrainToolBar::FillFxList() {
  if (!fxList_) return;
  // Clearing and selecting would otherwise send kCommandFX while fxIds_ and the rows are out of
  // step.
  const eQuietList quiet(*fxList_);
  fxList_->Clear();
  fxIds_.clear();
  const int32_t ppRow = ppList_ ? ppList_->selection : -1;
  // With no valid PP row the list stays empty and both halves of the pair end up as 0.
  if (ppRow >= 0 && ppRow < static_cast<int32_t>(ppIds_.size())) {
    std::vector<eTag> names;
    Scene::ListTerrainFXNames(names, eTag(ppNames_[static_cast<size_t>(ppRow)]));
    for (const eTag& name : names) {
      const std::string text = LowerName(name.GetText());
      fxIds_.push_back(Scene::GetTerrainFXId(eTag(text)));
      AddRow(*fxList_, text, kFXColours);
    }
  }
  // Looked up before the pair is overwritten below, so an FX kind that the new PP kind also allows
  // stays selected.
  const int32_t row = tool_ ? IndexOf(fxIds_, tool_->pair.fx) : -1;
  // If the tool held FX 7 and the new rows are 2 and 5, row 0 is selected and the tool's FX
  // becomes 2.
  if (fxList_->ItemCount() > 0) fxList_->Select(row >= 0 ? row : 0);
  if (!tool_) return;
  // A PP kind that allows no FX kind paints its PP alone (FX 0 keeps each
  // cell's own).
  const int32_t fxRow = fxList_->selection;
  // The pair is taken back from the rows, so the tool paints what the lists show even when its
  // earlier kinds were not in them.
  tool_->pair.pp = ppRow >= 0 && ppRow < static_cast<int32_t>(ppIds_.size()) ? ppIds_[static_cast<size_t>(ppRow)] : 0;
  tool_->pair.fx = fxRow >= 0 && fxRow < static_cast<int32_t>(fxIds_.size()) ? fxIds_[static_cast<size_t>(fxRow)] : 0;
}

void eLE_TerrainToolBar::SelectToolRows() {
  if (!tool_ || !ppList_) return;
  const int32_t row = IndexOf(ppIds_, tool_->pair.pp);
  // Keeps the pair as it was before the selection moves, so that FillFxList looks for the picked
  // FX kind.
  const Scene::eTerrainKind picked = tool_->pair;
  {
    const eQuietList quiet(*ppList_);
    // A PP kind that is not listed falls back to the first row, and FillFxList then changes the
    // tool's pair to match; an empty list gets -1.
    ppList_->Select(row >= 0 ? row : (ppList_->ItemCount() > 0 ? 0 : -1));
  }
  // The FX rows of the picked PP kind, the picked FX row in them.
  tool_->pair = picked;
  FillFxList();
}

void eLE_TerrainToolBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandPP:
      // The index is checked against ppIds_ because a notice can arrive with nothing selected.
      if (tool_ && ppList_ && ppList_->selection >= 0 && ppList_->selection < static_cast<int32_t>(ppIds_.size()))
        tool_->pair.pp = ppIds_[static_cast<size_t>(ppList_->selection)];
      // Also sets pair.fx, so the quiet reselection of the FX row needs no notice of its own.
      FillFxList();
      return;
    case kCommandFX:
      if (tool_ && fxList_ && fxList_->selection >= 0 && fxList_->selection < static_cast<int32_t>(fxIds_.size()))
        tool_->pair.fx = fxIds_[static_cast<size_t>(fxList_->selection)];
      return;
    case kCommandFill: {
      // The fill does not start here: a yes comes back later as kCommandFillConfirmed, and another
      // answer leaves the land as it is.
      eConfirmBox* box = GUI::ShowConfirm(kFillQuestion);
      if (box) {
        box->SetTitle("Confirm");
        box->MapNotify(this, eDialogBox::kYes, kCommandFillConfirmed);
      }
      return;
    }
    case kCommandFillConfirmed:
      // One stroke of the tool over the whole territory: the right
      // button's assignment from the textures, undoable and saved.
      if (const eTerritory* territory = Scene::GetCurrentTerritory(); territory && editor_) {
        const eBoundingBox2& bounds = territory->GetBounds();
        // The sign -1 is what leads ApplyArea to AssignFromTextures, which works on the bounding
        // circle of these bounds.
        editor_->ApplyOnce(eLandEditor::kToolTerrain, bounds, eBrushParams{-1, 1.0f});
      }
      return;
    default:
      eLandEditorToolBar::OnNotify(info);
  }
}

void eLE_TerrainToolBar::OnLandEvent(int32_t code) {
  // Events below kCodeMeshChanged bring the rows back in line with the tool's pair, for example
  // after a pick changed it.
  if (code < eLandEditor::kCodeMeshChanged) SelectToolRows();
  if (code == eLandEditor::kCodeBarShown) SetTerrainDisplayMode(kKindsOverlay);
  if (code == eLandEditor::kCodeBarHidden) SetTerrainDisplayMode(0);
  // New heights change the water depth, so the water cells in the changed box are classed again;
  // cells of other kinds are left alone.
  if (code == eLandEditor::kCodeHeightsChanged && tool_ && editor_) tool_->UpdateWater(editor_->GetDirtyBox());
}

}  // namespace SceneEditor
