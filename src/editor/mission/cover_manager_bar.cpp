/*
 * Shows the working list of covers through a filter and ties the chosen row to the mode's
 * selection. Refill rebuilds the rows from scratch, and each row carries its cover's list index as
 * its name, which is the link used in both directions. Notifications and events arrive in OnNotify
 * as commands. Changes the bar itself makes to its lists run inside Quietly, so that they are not
 * taken for the designer's choice.
 */
#include "editor/mission/cover_manager_bar.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "editor/mission/cover_selection.h"
#include "editor/property_browser.h"
#include "editor/services.h"
#include "editor/units/quietly.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_coverManagerBar(eCoverManagerBar::kName, []() -> eDialog* {
  auto* bar = new eCoverManagerBar();
  bar->SetName(eCoverManagerBar::kName);
  return bar;
});

// The names must follow the order of eFilter, because the box's selected index is used as the
// filter number: index 3 is both "priority" and Priority.
constexpr const char* kFilterNames[eCoverManagerBar::FilterCount] = {"modified", "named",    "manual",
                                                                     "priority", "turn off", "named & manual"};

}  // namespace

eCoverManagerBar::eCoverManagerBar() : eSceneControlBar<eCoverManager>(eCoverManager::kModeName) {}

void eCoverManagerBar::Create() {
  eSceneControlBar<eCoverManager>::Create();
  const int32_t width = GetSize().x;
  eStaticText* label = GUI::CreateStaticText(this, "filter", tPoint2<int>(2, 0));
  // The box starts 4 past the label and takes the remaining width, but at least 40: with a label
  // 30 wide in a bar of 200 it starts at 36 and is 164 wide.
  const int32_t boxLeft = label->GetLocation().x + label->GetSize().x + 4;
  filterBox_ = GUI::CreateCombobox(this, tPoint2<int>(std::max(width - boxLeft, 40), 16), tPoint2<int>(boxLeft, 0));
  filterBox_->SetName("filter");
  Quietly(*filterBox_, [&] {
    for (const char* name : kFilterNames) filterBox_->AddItem(name);
    filterBox_->SetSelection(filter_);
  });
  filterBox_->MapNotify(this, 3, kCommandFilter);

  const int32_t listTop = filterBox_->GetLocation().y + 16 + 10;
  list_ = GUI::CreateListbox(this, tPoint2<int>(std::max(width - 4, 40), 300), 16, tPoint2<int>(2, listTop));
  list_->SetName("covers");
  GUI::CreateFrameAround(list_, -1);
  list_->MapNotify(this, 3, kCommandRowChosen);

  eDialog* add = GUI::CreateTextButton(this, "Add", tPoint2<int>(0, listTop + 300 + 25));
  add->SetName("add");
  add->MapNotify(this, 3, kCommandAdd);
  BindKey(kKeyInsert, kCommandAdd, this);

  // The result may be null, so every use of the browser checks for it; the bar works without one.
  properties_ = dynamic_cast<ePropertyBrowser*>(GUI::CreateDialog("property_browser", this));
  if (properties_ != nullptr) {
    properties_->SetLocation(tPoint2<int>(0, add->GetLocation().y + add->GetSize().y + 10));
    properties_->Resize(width, 200);
    properties_->MapNotify(this, ePropertyBrowser::kNotifyApplied, kCommandEdited);
  }
  MapEvent(eSelectionCover::kEventCoversChanged, kCommandChanged);
  MapEvent(kEventSceneLoaded, kCommandChanged);
  Refill(false);
}

void eCoverManagerBar::OnVisibilityChanged() {
  eSceneControlBar<eCoverManager>::OnVisibilityChanged();
  // Visibility can change before Create has made the list. Showing the bar refills it from the
  // current covers.
  if (IsVisibleInChain() && list_) Refill(false);
}

bool eCoverManagerBar::Passes(const Cover::eRecord& record, int32_t filter) {
  switch (filter) {
    case Modified:
      // Modified means what the database would keep, so all manual covers pass. An automatic one
      // passes once it is off, named or has a priority.
      return record.IsWorthStoring();
    case Named:
      return !record.name.IsEmpty();
    case Manual:
      return !record.IsAutomatic();
    case Priority:
      return record.priority != 0;
    case TurnOff:
      return record.IsOff();
    case NamedManual:
      return !record.name.IsEmpty() && !record.IsAutomatic();
    default:
      return false;
  }
}

std::string eCoverManagerBar::RowText(const Cover::eRecord& record) {
  // An unnamed cover that is on with priority 0 reads "<<noname> [+], 0"; one named "gate" that is
  // off with priority 3 reads "gate [-], 3".
  const std::string name = record.name.IsEmpty() ? std::string("<<noname>") : record.name.GetText();
  return name + " [" + (record.IsOff() ? '-' : '+') + "], " + std::to_string(record.priority);
}

void eCoverManagerBar::Refill(bool keep) {
  // Read before the rows are cleared, while it still tells the old selection.
  const int32_t kept = list_->selection;
  Quietly(*list_, [&] {
    list_->Clear();
    const std::vector<Cover::eRecord>& covers = CoverList();
    for (size_t i = 0; i < covers.size(); ++i) {
      if (!Passes(covers[i], filter_)) continue;
      // The name is the index in the working list, not the row number. If covers 0, 4 and 7 pass
      // the filter, the second row is named "4".
      list_->AddItem(RowText(covers[i]), -1)->SetName(std::to_string(i));
    }
    // What is kept is the row's position, not its cover: row 5 becomes row 2 when only three rows
    // remain, and -1 when none do.
    if (keep) list_->Select(std::min(kept, list_->ItemCount() - 1));
  });
}

void eCoverManagerBar::SelectSingleRow() {
  if (mode == nullptr || mode->Selection().GetCount() != 1) return;
  const int32_t row = list_->FindItem(std::to_string(mode->Selection().RecordAt(0)), true);
  // A cover hidden by the filter has no row, and the list's selection then stays as it is.
  if (row >= 0) Quietly(*list_, [&] { list_->Select(row); });
}

void eCoverManagerBar::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandAdd:
      if (mode != nullptr) mode->BeginHold();
      return;
    case kCommandRowChosen: {
      const eListboxItem* item = list_->GetItem(-1);
      if (item == nullptr || mode == nullptr) return;
      const int32_t index = std::atoi(item->GetName().c_str());
      // The index was stored when the rows were made, so it is checked against the list as it is
      // now.
      if (index < 0 || static_cast<size_t>(index) >= CoverList().size()) return;
      Services::SceneView().centerOn(CoverGround(CoverList()[static_cast<size_t>(index)]));
      mode->Selection().Clear();
      mode->Selection().Add(index);
      // Comes after the selection is replaced, since the browser shows the selected covers.
      if (properties_ != nullptr) properties_->Rebuild();
      return;
    }
    case kCommandFilter:
      // With nothing selected in the box, a -1 would become 0, the "modified" filter.
      filter_ = std::clamp(filterBox_->GetSelection(), 0, FilterCount - 1);
      Refill(false);
      return;
    case kCommandEdited:
      Refill(true);
      // The edit may have added or removed rows above, so the kept position can point at another
      // cover; this moves it back to the selected one. The browser made the edit itself and is not
      // rebuilt.
      SelectSingleRow();
      return;
    case kCommandChanged:
      // The covers or the selection changed elsewhere, so the properties are rebuilt along with
      // the rows.
      if (properties_ != nullptr) properties_->Rebuild();
      Refill(false);
      SelectSingleRow();
      return;
    default:
      eSceneControlBar<eCoverManager>::OnNotify(info);
      return;
  }
}

}  // namespace SceneEditor
