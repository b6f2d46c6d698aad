/*
 * Builds the dialog's widgets and turns their notices into edits of the selected entities' tags.
 * Each widget's notice is mapped to a command code of the box, and OnNotify routes it to the
 * methods that read the line or the list and change the entities. ApplyTag and RefreshList ask for
 * the selection anew on each call, so the box keeps no entity pointers between commands. ApplyTag
 * leaves the list alone; its callers run RefreshList afterwards.
 */
#include "editor/tags_browser.h"

#include <algorithm>

#include "core/console.h"
#include "core/set_access.h"
#include "core/tag.h"
#include "core/tags.h"
#include "editor/editor_selection.h"
#include "editor/history.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dialog_factory.h"
#include "gui/input_root.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "io/localised_text.h"
#include "platform/char_table.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_tagsBrowser("tags_browser", []() -> eDialog* {
  auto* box = new eTagsBrowser();
  box->SetName("tags_browser");
  return box;
});

Core::eConsoleVariable& ShowTagsVariable() {
  return Core::AccessVariable("v_tags", Core::eConsoleVariable::eType::Bool);
}

std::string LowerTagText(const std::string& text) {
  std::string lower = text;
  // The cast to unsigned char keeps bytes above 127 positive where char is signed: 0xE4 is passed
  // as 228, not -28.
  for (char& c : lower) c = static_cast<char>(Platform::ToLowerChar(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

eTagsBrowser::eTagsBrowser() : eDialogBox(true) {}

eTagsBrowser::~eTagsBrowser() {
  // Without the flag, a box destroyed before Create ran would write the default false over the
  // user's setting.
  if (restoreShowTags_) ShowTagsVariable().SetBool(savedShowTags);
}

std::vector<eEntity*> eTagsBrowser::SelectedEntities() {
  std::vector<eEntity*> entities;
  GetEditorGameSelection(entities);
  return entities;
}

void eTagsBrowser::Create() {
  eDialogBox::Create();
  Core::eConsoleVariable& showTags = ShowTagsVariable();
  // Read before the switch-on below; the other way round the saved value would be true whatever
  // the user had.
  savedShowTags = showTags.GetBool();
  restoreShowTags_ = true;
  showTags.SetBool(true);

  SetTitle(Core::GetText("tagdialog/tags"));
  SetSize(220, 200);
  const Rect client = GetClientRect();
  const int32_t x = client.left;
  const int32_t y = client.top;
  eDialog* remove = GUI::CreateTextButton(this, Core::GetText("tagdialog/remove"), tPoint2<int>(x + 125, y));
  remove->SetName("remove");
  remove->MapNotify(this, 3, kCommandRemove);
  list = GUI::CreateListbox(this, tPoint2<int>(120, 80), 16, tPoint2<int>(x, y));
  list->MapNotify(this, 3, kCommandSelection);
  GUI::CreateFrameAround(list, -1);
  // Placed by the list's real height, so the line follows when that changes; the add button in
  // turn takes its height from the line.
  tagLine = GUI::CreateInputLine(this, 120, tPoint2<int>(x, y + list->GetSize().y + 5));
  tagLine->MapNotify(this, 3, kCommandLineChanged);
  eInputLine::CreateFrame(tagLine, -1);
  eDialog* add = GUI::CreateTextButton(this, Core::GetText("tagdialog/add"),
                                       tPoint2<int>(x + 130, tagLine->GetLocation().y - 3));
  add->SetName("add");
  add->MapNotify(this, 3, kCommandAdd);

  // Needs the list and the remove button in place, since it fills the one and enables or disables
  // the other.
  RefreshList();
  GUI::SetKeyboardFocus(tagLine);
  AddButtons(kButtonOk | kButtonCancel);
  SendNotify(kCommandLineChanged, nullptr);
}

void eTagsBrowser::RefreshList() {
  if (!list) return;
  // Taken before Clear, while the index still refers to the old rows.
  const int32_t remembered = list->selection;
  list->Clear();
  eTags merged;
  for (eEntity* entity : SelectedEntities()) {
    if (auto* game = dynamic_cast<eGameEntity*>(entity)) merged.Merge(game->GetTags());
  }
  for (const eTag& tag : merged) list->AddItem(tag.GetText(), -1);
  list->UpdateScrollBarNeed();
  // Removing the last of four rows leaves index 3 and three rows, so row 2 is selected. An empty
  // list gives min(index, -1) = -1, no selection, and the remove button is disabled below.
  list->Select(std::min(remembered, list->ItemCount() - 1));
  if (eDialog* remove = FindByPath("remove")) remove->SetEnabled(list->selection >= 0);
}

void eTagsBrowser::ApplyTag(const eTag& tag, bool add) {
  bool changed = false;
  for (eEntity* entity : SelectedEntities()) {
    auto* game = dynamic_cast<eGameEntity*>(entity);
    if (!game) continue;
    // A copy is edited and handed back whole through SetTags, so the entity sees one complete
    // change.
    eTags tags = game->GetTags();
    const bool present = tags.Contains(tag);
    if (add && !present) {
      tags.Add(tag);
    } else if (!add && present) {
      eTags gone;
      gone.Add(tag);
      tags.RemoveAll(gone);
    } else {
      // Entities that need no change are skipped; if that is all of them, the mission isn't
      // marked.
      continue;
    }
    game->SetTags(tags);
    changed = true;
  }
  // The mission stores every entity's tags, the map's entities' too; no
  // operation records them.
  if (changed) History::MarkChangedOutside(History::kKindMission);
}

bool eTagsBrowser::AddTyped() {
  // The empty check also protects text.front() below, which needs at least one character.
  if (!tagLine || tagLine->GetCaption().empty()) return false;
  const std::string text = LowerTagText(tagLine->GetCaption());
  if (text.front() == '-') {
    // A saved tag with a leading '-' reads back as the removal of a tag:
    // it would be gone after the next load. The line keeps the text.
    (void)GUI::ShowMessage(kRefusedMinus);
    return true;
  }
  const eTag tag(text);
  ApplyTag(tag, true);
  RefreshList();
  tagLine->SetText("");
  SendNotify(kCommandLineChanged, nullptr);
  return true;
}

// On false, out keeps what the caller put in it.
bool eTagsBrowser::SelectedTag(eTag& out) const {
  if (!list || list->selection < 0) return false;
  const eListboxItem* row = list->GetItem(list->selection);
  if (!row) return false;
  out = eTag(LowerTagText(row->GetCaption()));
  return true;
}

void eTagsBrowser::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kOk:
      // True means the line held text, so the base class, which would close the box, isn't called.
      if (AddTyped()) return;
      eDialogBox::OnNotify(info);
      return;
    case kCommandSelection: {
      eDialog* remove = FindByPath("remove");
      eTag tag;
      if (!SelectedTag(tag)) {
        if (remove) remove->SetEnabled(false);
        if (tagLine) tagLine->SetText("");
      } else {
        if (remove) remove->SetEnabled(true);
        // The selected tag lands in the line, so "ok" right after a selection adds that tag to the
        // entities lacking it and empties the line; a second "ok" then closes the box.
        if (tagLine) tagLine->SetText(tag.GetText());
      }
      SendNotify(kCommandLineChanged, nullptr);
      return;
    }
    case kCommandAdd: {
      if (AddTyped()) return;
      eTag tag;
      // Reached with an empty line: the selected tag, perhaps carried by a single entity, is
      // spread to the whole selection.
      if (SelectedTag(tag)) {
        ApplyTag(tag, true);
        RefreshList();
      }
      return;
    }
    case kCommandRemove: {
      eTag tag;
      if (SelectedTag(tag)) ApplyTag(tag, false);
      RefreshList();
      return;
    }
    case kCommandLineChanged:
      if (eDialog* add = FindByPath("add")) add->SetEnabled(tagLine && !tagLine->GetCaption().empty());
      return;
    default:
      eDialogBox::OnNotify(info);
      return;
  }
}

}  // namespace SceneEditor
