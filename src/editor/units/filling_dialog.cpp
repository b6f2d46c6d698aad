/*
 * Edits the filling of one starting entry in place, through a pointer it borrows from its caller.
 * SetItem rebuilds both controls with their notifications off, so that showing an entry is not
 * taken for an edit. OnNotify writes the amount or the tags straight into the entry and then
 * raises the change to the parent.
 */
#include "editor/units/filling_dialog.h"

#include <string>

#include "core/string_helpers.h"
#include "editor/units/quietly.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/static_text.h"
#include "items/starting_inventory.h"
#include "items/stuff.h"

namespace SceneEditor {

void eFillingDialog::Create() {
  eGroup::Create();
  SetText(" <c(ffff00)>Filling ");
  eDialog* inside = client ? client : this;
  eStaticText* label = GUI::CreateStaticText(inside, "<c(ffff00)>Count:", tPoint2<int>(4, 4));
  count_ = GUI::CreateInputLine(inside, 40, tPoint2<int>(label->GetSize().x + 8, 2));
  count_->MapNotify(this, 3, kCommandCount);
  stuff_ = GUI::CreateCombobox(inside, tPoint2<int>(100, 16), tPoint2<int>(4, 24));
  stuff_->MapNotify(this, 3, kCommandStuff);
  Resize(130, 75);
  // Comes last, since it clears the stuff box created above.
  SetItem(nullptr);
}

void eFillingDialog::SetItem(Inventory::eStartingEntry* entry) {
  // Done quietly and before the pointer is replaced, so that emptying the box cannot overwrite the
  // tags of the entry shown before.
  Quietly(*stuff_, [this] { stuff_->Clear(); });
  SetVisible(false);
  SetEnabled(false);
  entry_ = entry;
  // A negative amount stands for no filling, while zero still shows the controls.
  if (!entry_ || entry_->fillingAmount < 0) return;
  const eStuff* stuff = Stuff::Get(entry_->stuffTags);
  if (!stuff || stuff->GetFillingTags().IsEmpty()) return;

  SetVisible(true);
  SetEnabled(true);
  Quietly(*count_, [this] { count_->SetText(std::to_string(entry_->fillingAmount)); });
  Quietly(*stuff_, [&] {
    stuff_->AddItem("");
    for (const tRef<eStuff>& candidate : Stuff::All()) {
      const eTags& tags = candidate->GetAllTags();
      // With filling tags "ammo small", a stuff tagged "ammo small tracer" is offered and one
      // tagged only "ammo" is not.
      if (tags.ContainsAll(stuff->GetFillingTags()) && !tags.Contains(eTag("pattern"))) {
        stuff_->AddItem(candidate->GetNames());
      }
    }
    stuff_->SetText(entry_->fillingTags.ToString(' '), false);
  });
}

void eFillingDialog::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandCount: {
      if (!entry_) return;
      int value = 0;
      Core::StringToInt(value, count_->GetCaption().c_str());
      entry_->fillingAmount = value;
      RaiseNotify(kNotifyChanged);
      return;
    }
    case kCommandStuff:
      if (!entry_) return;
      if (const eListboxItem* chosen = stuff_->GetItem(-1)) {
        entry_->fillingTags.FromString(chosen->GetCaption(), ' ');
      } else {
        entry_->fillingTags = eTags();
      }
      RaiseNotify(kNotifyChanged);
      return;
    default:
      eGroup::OnNotify(info);
  }
}

}  // namespace SceneEditor
