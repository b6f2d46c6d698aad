// The cover mode's bar "se_cover_manager": a filter over the working list
// ("modified", "named", "manual", "priority", "turn off", "named &
// manual"), the list of the covers that pass it (a row reads "name [+],
// priority", "<<noname>" for an unnamed cover and '-' for one that is off;
// its name is the cover's index in the working list), "Add" (and the Insert
// key), which attaches the preview so that the next left clicks add covers,
// and the property browser over the selected covers.
//
// Choosing a row centres the scene view on that cover and makes it the only
// selected one. Changes of the covers (event 1029) and a loaded scene (1011)
// refresh the list and the properties.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "editor/mission/cover_manager.h"
#include "editor/scene_control_bar.h"

class eCombobox;
class eListbox;

namespace SceneEditor {

class ePropertyBrowser;

class eCoverManagerBar : public eSceneControlBar<eCoverManager> {
 public:
  static constexpr const char* kName = "se_cover_manager";
  static constexpr int kEventSceneLoaded = 1011;
  static constexpr uint32_t kKeyInsert = 210;
  // Commands.
  static constexpr int32_t kCommandAdd = 3;
  static constexpr int32_t kCommandRowChosen = 4;
  static constexpr int32_t kCommandFilter = 5;
  static constexpr int32_t kCommandEdited = 6;
  static constexpr int32_t kCommandChanged = 7;
  // Filters.
  enum eFilter : int32_t { Modified = 0, Named, Manual, Priority, TurnOff, NamedManual, FilterCount };

  eCoverManagerBar();

  void Create() override;
  void OnVisibilityChanged() override;
  void OnNotify(eNotifyInfo& info) override;

  // The rows again from the working list; keep holds the selected row
  // (clamped to the last one).
  void Refill(bool keep);
  // Selects the row of the single selected cover, when exactly one is.
  void SelectSingleRow();
  static bool Passes(const Cover::eRecord& record, int32_t filter);
  static std::string RowText(const Cover::eRecord& record);

  int32_t GetFilter() const { return filter_; }
  eCombobox* GetFilterBox() const { return filterBox_; }
  eListbox* GetList() const { return list_; }
  ePropertyBrowser* GetProperties() const { return properties_; }

 private:
  int32_t filter_ = Named;
  eCombobox* filterBox_ = nullptr;
  eListbox* list_ = nullptr;
  ePropertyBrowser* properties_ = nullptr;
};

}  // namespace SceneEditor
