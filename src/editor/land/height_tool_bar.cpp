/*
 * Builds the height tool's bar and carries values between its controls, the height tool, the
 * territory and a console variable. Create lays out the controls and maps their notifies to
 * commands, and OnNotify turns those commands into writes. The Show functions and FillLevelHint go
 * the other way, and the two Show functions write their text quietly so that showing a value is
 * not taken as an edit. The scene's draw code asks for the overlay through a binding, which reads
 * two function-local statics: the terrain type overlay and a link to the bar. The tool, the
 * territory and the variable are looked up at each use and may be null.
 */
#include "editor/land/height_tool_bar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/log_message.h"
#include "core/service.h"
#include "core/soft_link.h"
#include "editor/history.h"
#include "editor/land/height_tool.h"
#include "editor/land/land_context.h"
#include "editor/services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placement_collection.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/static_text.h"
#include "scene/camera/clip_regions.h"
#include "scene/draw/draw_services.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

// The bar the frame asks for its display mode: the last one made.
SoftLink<eLE_HeightToolBar>& CurrentHeightBar() {
  // Local to the function, so it is constructed on first use, however early the binding below is
  // called.
  static SoftLink<eLE_HeightToolBar> bar;
  return bar;
}

int32_t& TerrainDisplayMode() {
  static int32_t mode = 0;
  return mode;
}

// A non-zero terrain type overlay wins over the bar's own. With that overlay at 2 and the
// heightmap box checked the answer is 2; once it goes back to 0 the answer is 4 again. With no bar
// it is 0.
const Core::tBinding<int32_t()> s_displayMode(Scene::EditorDrawCalls().getLandDisplayMode, []() -> int32_t {
  if (TerrainDisplayMode() != 0) return TerrainDisplayMode();
  const eLE_HeightToolBar* bar = CurrentHeightBar().Get();
  return bar ? bar->GetDisplayMode() : 0;
});

}  // namespace

void SetTerrainDisplayMode(int32_t mode) { TerrainDisplayMode() = mode; }

namespace {

// The land editor bar makes this dialog by the name "se_le_" plus the tool's name, so the text
// here has to match the tool name "height".
const GUI::eDialogRegistrar s_heightBar("se_le_height", []() -> eDialog* { return new eLE_HeightToolBar(); });

// The whole text as a finite number; false for anything else.
bool ParseNumber(const std::string& text, float& out) {
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  // Blank text has to be refused here: strtof would convert nothing, leave `end` on the terminator
  // and return 0, which the test below would accept as a number.
  if (*begin == '\0') return false;
  char* end = nullptr;
  const float value = std::strtof(begin, &end);
  while (end && *end == ' ') ++end;
  // "12 " gives 12; "12m" stops at the m and fails; "1e99" overflows to infinity and fails. `out`
  // is written on success alone, so a caller's value survives bad text.
  if (!end || *end != '\0' || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// %g keeps six significant digits and drops trailing zeros: 250 becomes "250" and 1234.567 becomes
// "1234.57".
std::string NumberText(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Rounds away from zero to a whole number.
float RoundOut(float v) { return v > 0.0f ? std::ceil(v) : std::floor(v); }

// Sets a control's text or selection without its notify.
template <class tControl, class tChange>
void Quiet(tControl& control, tChange&& change) {
  // Remembers whether the control was quiet already, so that it stays quiet afterwards. Other
  // flags that `change` sets are kept.
  const uint32_t quiet = control.flags & eDialog::kNotifyOff;
  control.flags |= eDialog::kNotifyOff;
  change();
  control.flags = (control.flags & ~eDialog::kNotifyOff) | quiet;
}

Core::eConsoleVariable* HeightmapLevelVariable() { return Core::FindVariable("v_hmapLevel"); }

}  // namespace

void ClipHeightmap() {
  eLandContext& land = LandContext();
  eHeightmap* heights = land.GetHeightmap();
  // Leaves before visibility is released, so that the release below is matched by the rebuild at
  // the end. Keep early returns out of the stretch between them.
  if (!land.IsBound() || !heights || heights->GetLevelCount() == 0) return;
  Services::Perception().releaseVisibility();
  // The mesh's box in the heightmap's frame: the land entity's placement
  // undone from the mesh bone's world matrix.
  const Box3& bounds = land.bigMesh->bounds;
  const Mat34 bone = land.GetViewMatrix();
  const Mat34& placement = land.landEntity->GetWorldMatrix();
  Vec2 low(0.0f, 0.0f);
  Vec2 high(0.0f, 0.0f);
  bool first = true;
  for (int corner = 0; corner < 4; ++corner) {
    // Bit 0 of `corner` picks x and bit 1 picks y: 0 is (min, min), 1 (max, min), 2 (min, max), 3
    // (max, max). All four are needed because under a rotation any of them can be the outermost.
    const Vec3 local((corner & 1) ? bounds.max.x : bounds.min.x, (corner & 2) ? bounds.max.y : bounds.min.y, 0.0f);
    Vec3 world;
    Vec3 map;
    TransformPoint(world, local, bone);
    InverseTransformPoint(map, placement, world);
    // The first corner seeds the range. Starting from the zeros above would pull the origin in:
    // corners from 100 to 900 would give a low of 0.
    low = first ? Vec2(map.x, map.y) : Vec2(std::min(low.x, map.x), std::min(low.y, map.y));
    high = first ? Vec2(map.x, map.y) : Vec2(std::max(high.x, map.x), std::max(high.y, map.y));
    first = false;
  }
  // A range of -1000.3 to 999.2 is cropped at -1001 to 1000.
  heights->Crop(RoundOut(low.x), RoundOut(low.y), RoundOut(high.x), RoundOut(high.y));
  land.changedFlags |= eLandContext::kChangedHeights;
  // Not in the history: the map counts as changed until it is saved.
  History::MarkChangedOutside(History::kKindMap);
  if (eTerritory* territory = Scene::GetCurrentTerritory()) {
    territory->Rebuild();
    // The camera may go where the ground now is: the first clip region
    // takes the territory's bounds as its world area.
    const eBoundingBox2& ground = territory->GetBounds();
    // A territory with no area leaves the clip regions as they were. The bounds are read after
    // Rebuild, so they describe the cropped ground.
    if (ground.max.x > ground.min.x && ground.max.y > ground.min.y) {
      Scene::eClippers& regions = Scene::Clippers();
      regions.EnsureAuto();
      // front() is taken without a test for an empty list, so EnsureAuto has to stay ahead of it.
      regions.front()->world = Box2(ground.min, ground.max);
      regions.Recompute();
    }
  }
  Services::Perception().rebuildVisibility();
  Core::eLogMessage(Core::eLogMessage::Debug) << "Heightmap clipped ok.\n";
}

eLE_HeightToolBar::~eLE_HeightToolBar() = default;

// Null when there is no tool or it is of another class; callers test for it.
eLE_HeightTool* eLE_HeightToolBar::GetHeightTool() const { return dynamic_cast<eLE_HeightTool*>(GetTool()); }

void eLE_HeightToolBar::Create() {
  eLandEditorToolBar::Create();
  SetName("height");
  CurrentHeightBar().Set(this);
  // The bar's own width, else its parent's, else 200. The place of the level combo, the clip
  // button and the final size all follow from it.
  const int32_t width = GetSize().x > 0                               ? GetSize().x
                        : GetParent() && GetParent()->GetSize().x > 0 ? GetParent()->GetSize().x
                                                                      : 200;
  constexpr int32_t kGap = 5;

  overlay = GUI::CreateCheckbox(this, "heightmap", tPoint2<int>(5, 3));
  overlay->MapNotify(this, 3, kCommandOverlay);
  // The level combo and its label stand right of the check box, or on the
  // row below it where the bar is too narrow for them.
  eStaticText* levelLabel = GUI::CreateStaticText(this, "Heightmap Level", tPoint2<int>(0, 0));
  int32_t comboX = overlay->GetLocation().x + overlay->GetSize().x + kGap;
  int32_t comboY = 3;
  // The label is made first because its width decides the row. At width 200 with an 80 wide check
  // box, comboX is 90, and a label wider than 50 sends the combo to the next row.
  if (comboX + 50 + kGap + levelLabel->GetSize().x > width - 5) {
    comboX = 5;
    comboY = overlay->GetLocation().y + overlay->GetSize().y + kGap;
  }
  level = GUI::CreateCombobox(this, tPoint2<int>(50, 16), tPoint2<int>(comboX, comboY));
  // Item index and level are the same number, so OnNotify can write the selection straight to the
  // variable.
  for (int32_t i = 0; i < kLevelCount; ++i) level->AddItem(std::to_string(i));
  if (const Core::eConsoleVariable* variable = HeightmapLevelVariable()) {
    // A level the combo has no item for shows none and stays as it is.
    const int32_t value = variable->GetInt();
    Quiet(*level, [this, value] { level->SetSelection(value >= 0 && value < kLevelCount ? value : -1); });
  }
  level->MapNotify(this, 3, kCommandLevel);
  levelLabel->SetLocation(tPoint2<int>(comboX + 50 + kGap, comboY));
  // The lower of the two bottom edges, which holds for both the one-row and the two-row layout.
  int32_t y = std::max(overlay->GetLocation().y + overlay->GetSize().y, level->GetLocation().y + level->GetSize().y);

  y += kGap;
  water = GUI::CreateInputLine(this, 50, tPoint2<int>(5, y));
  water->inputFlags |= eInputLine::kModalEdit;
  (void)GUI::CreateFrameAround(water, -1);
  water->MapNotify(this, 7, kCommandWaterCommitted);
  water->MapNotify(this, 8, kCommandWaterCancelled);
  (void)GUI::CreateStaticText(this, "Water altitude", tPoint2<int>(5 + 50 + kGap, y));
  y += water->GetSize().y + kGap;

  fixed = GUI::CreateCheckbox(this, "fixed height", tPoint2<int>(5, y));
  fixed->MapNotify(this, 3, kCommandFixed);
  fixedValue = GUI::CreateInputLine(this, 50, tPoint2<int>(5 + fixed->GetSize().x + kGap, y));
  fixedValue->inputFlags |= eInputLine::kModalEdit;
  (void)GUI::CreateFrameAround(fixedValue, -1);
  fixedValue->MapNotify(this, 7, kCommandFixedCommitted);
  fixedValue->MapNotify(this, 8, kCommandFixedCancelled);
  // This box and "fix relative" below start disabled; OnNotify enables or disables both together
  // with "fixed height".
  fixedValue->SetEnabled(false);
  y += std::max(fixed->GetSize().y, fixedValue->GetSize().y) + kGap;

  relative = GUI::CreateCheckbox(this, "fix relative", tPoint2<int>(15, y));
  relative->MapNotify(this, 3, kCommandRelative);
  relative->SetEnabled(false);
  y += relative->GetSize().y + 10;

  clip = GUI::CreateTextButton(this, "Clip heightmap", tPoint2<int>(5, y));
  clip->Resize(width - 10, clip->GetSize().y);
  clip->MapNotify(this, 3, kCommandClip);

  FillLevelHint();
  ShowWaterLevel();
  ShowFixedValue();
  // The land editor bar measures its tool bars to size the panel that holds them, so the height
  // has to be final here.
  Resize(width, clip->GetLocation().y + clip->GetSize().y + 5);
}

void eLE_HeightToolBar::OnNotify(eNotifyInfo& info) {
  eLE_HeightTool* tool = GetHeightTool();
  switch (info.command) {
    case kCommandWaterCommitted: {
      eTerritory* territory = Scene::GetCurrentTerritory();
      float value = 0.0f;
      if (!territory || !ParseNumber(water->GetCaption(), value)) {
        ShowWaterLevel();
        return;
      }
      // Committing the same altitude neither places the entities again nor marks the map as
      // changed.
      if (value == territory->GetWaterLevel()) return;
      // The entities follow the water: they stand again where they stood.
      Entity::ePlacementCollection standing;
      // The box of plus and minus 1e30 takes in the whole map. Collect has to run before the level
      // changes and Restore after it, or the old standing would be lost.
      standing.Collect(Box2(Vec2(-1e30f, -1e30f), Vec2(1e30f, 1e30f)));
      territory->SetWaterLevel(value);
      standing.Restore();
      // The water level is the map's, and not in the history.
      History::MarkChangedOutside(History::kKindMap);
      return;
    }
    case kCommandWaterCancelled:
      ShowWaterLevel();
      return;
    case kCommandOverlay:
      displayMode_ = overlay->state == eCheckbox::kChecked ? kOverlayMode : 0;
      return;
    case kCommandLevel:
      // A selection of -1 (no item) is not written, so a variable outside the combo's range keeps
      // its value.
      if (Core::eConsoleVariable* variable = HeightmapLevelVariable(); variable && level->GetSelection() >= 0) {
        variable->SetInt(level->GetSelection());
      }
      FillLevelHint();
      return;
    case kCommandClip:
      ClipHeightmap();
      return;
    case kCommandFixed: {
      const bool on = fixed->state == eCheckbox::kChecked;
      if (tool) tool->fixed = on;
      fixedValue->SetEnabled(on);
      relative->SetEnabled(on);
      return;
    }
    case kCommandFixedCommitted: {
      float value = 0.0f;
      // Bad text leaves the tool's value alone. The box is refreshed either way, so "250.0" turns
      // into "250" and bad text into the old value.
      if (tool && ParseNumber(fixedValue->GetCaption(), value)) tool->fixedValue = value;
      ShowFixedValue();
      return;
    }
    case kCommandFixedCancelled:
      ShowFixedValue();
      return;
    case kCommandRelative:
      if (tool) tool->relative = relative->state == eCheckbox::kChecked;
      return;
    default:
      eLandEditorToolBar::OnNotify(info);
  }
}

void eLE_HeightToolBar::OnLandEvent(int32_t code) {
  // This compares code numbers, so the order of the eLandEditor codes matters: those below
  // kCodeMeshChanged refresh the altitude.
  if (code < eLandEditor::kCodeMeshChanged) ShowWaterLevel();
  if (code == eLandEditor::kCodeBarShown) {
    // The check box keeps its state while the bar is hidden, so a checked overlay goes 4, 0, 4 as
    // the bar is shown, hidden and shown again.
    displayMode_ = overlay && overlay->state == eCheckbox::kChecked ? kOverlayMode : 0;
  } else if (code == eLandEditor::kCodeBarHidden) {
    displayMode_ = 0;
  }
}

void eLE_HeightToolBar::ShowWaterLevel() {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  if (!water || !territory) return;
  const std::string text = NumberText(territory->GetWaterLevel());
  // Text that already matches is not set again. With no territory the old text stays.
  if (water->GetCaption() != text) Quiet(*water, [this, &text] { water->SetText(text); });
}

void eLE_HeightToolBar::ShowFixedValue() {
  const eLE_HeightTool* tool = GetHeightTool();
  if (!fixedValue || !tool) return;
  const std::string text = NumberText(tool->fixedValue);
  if (fixedValue->GetCaption() != text) Quiet(*fixedValue, [this, &text] { fixedValue->SetText(text); });
}

void eLE_HeightToolBar::FillLevelHint() {
  if (!level) return;
  const int32_t selected = level->GetSelection();
  // With nothing selected the hint is cleared, and levelHint is not asked about -1.
  level->SetHint(selected >= 0 ? Services::Pathfinding().levelHint(selected) : std::string());
}

}  // namespace SceneEditor
