// The zone mode's bar "se_zone_manager": the list of the mission's zones
// (the chosen one is the mode's current zone, and the scene view centres on
// it), making a new circle or polygon under a typed name, deleting a zone,
// a circle's radius typed in metres (20 units each) and a polygon's points:
// adding (the next click in the scene inserts one), deleting the selected
// one (also the Delete key), their count and the selected index.
//
// Texts come from the localised texts ("zonemanager/..."), which show their
// key where no text exists. A name a zone already has is refused with the
// message "zonemanager/zonename_already_used" and nothing is made.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/mission/zone_manager.h"
#include "editor/scene_control_bar.h"
#include "mission/remapable_id.h"

class eInputLine;
class eListbox;
class eStaticText;

namespace SceneEditor {

class eZoneManagerBar : public eSceneControlBar<eZoneManager> {
 public:
  static constexpr const char* kBarName = "se_zone_manager";
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr uint32_t kKeyDelete = 211;
  // A circle's radius is typed in metres.
  static constexpr float kUnitsPerMetre = 20.0f;
  // Commands (3-5 come from the mode).
  static constexpr int32_t kCommandRefresh = eZoneManager::kBarRefresh;
  static constexpr int32_t kCommandButtons = eZoneManager::kBarButtons;
  static constexpr int32_t kCommandCancelPlacing = eZoneManager::kBarCancel;
  static constexpr int32_t kCommandNewCircle = 6;
  static constexpr int32_t kCommandZoneChosen = 7;
  static constexpr int32_t kCommandNewPolygon = 8;
  static constexpr int32_t kCommandNameEntered = 9;
  static constexpr int32_t kCommandNameCancelled = 10;
  static constexpr int32_t kCommandDelete = 11;
  static constexpr int32_t kCommandAddPoint = 12;
  static constexpr int32_t kCommandDeletePoint = 13;
  static constexpr int32_t kCommandRadiusEntered = 14;
  static constexpr int32_t kCommandShowValues = 15;
  static constexpr int32_t kCommandSceneInitialised = 17;

  eZoneManagerBar();
  ~eZoneManagerBar() override;

  void Create() override;
  void OnVisibilityChanged() override;
  void OnNotify(eNotifyInfo& info) override;

  // The list emptied and filled with every zone's name in the collection's
  // order, the named one selected when listed; then the buttons and the
  // values.
  void FillList(const Helper::eRemapableId& selected);
  // The current zone from the list's selection, the panel of its kind, the
  // values.
  void Refresh();
  // "newCircle", "newPoly" and "delete" as the mode's state allows.
  void UpdateButtons();
  // The radius in metres, the point count and the selected point.
  void ShowValues();
  // Makes a zone of the pending kind under the name and starts placing it;
  // a taken name shows the message instead.
  void NameEntered(const std::string& name);

  eListbox* GetList() const { return list_; }
  eInputLine* GetRadius() const { return radius_; }
  eDialog* GetCirclePanel() const { return circlePanel_; }
  eDialog* GetPolygonPanel() const { return polygonPanel_; }
  int32_t GetPendingKind() const { return pendingKind_; }
  // The named control below the bar, or null.
  eDialog* GetControl(const char* name) const;

 private:
  // The list's selected name (empty without a selection).
  Helper::eRemapableId ChosenName() const;
  void AskName(int32_t kind);
  void TypedRadius();
  void Chosen();

  eListbox* list_ = nullptr;
  eInputLine* radius_ = nullptr;
  eDialog* circlePanel_ = nullptr;
  eDialog* polygonPanel_ = nullptr;
  eStaticText* points_ = nullptr;
  eStaticText* currentText_ = nullptr;
  eStaticText* currentValue_ = nullptr;
  int32_t pendingKind_ = -1;
};

}  // namespace SceneEditor
