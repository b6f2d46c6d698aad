/*
 * Lays out a captioned box in which every inset comes from half the caption's height. A text
 * change resizes the caption and so must run OnSize again, and GetPreferredSize adds the same
 * insets back around the client.
 */
#include "gui/widgets/group.h"

#include "gui/dialog_factory.h"
#include "gui/skinner.h"
#include "gui/widgets/static_text.h"

void eGroup::OnTextChanged() {
  eDialog::OnTextChanged();
  if (!caption) return;
  caption->SetText(GetCaption());
  caption->SetSize(-1, -1);
  const bool shown = !GetCaption().empty();
  caption->SetVisible(shown);
  caption->SetEnabled(shown);
  OnSize();
}

void eGroup::OnSize() {
  eDialog::OnSize();
  if (!caption || !frame || !client) return;
  const tPoint2<int>& size = GetSize();
  // With a caption 20 high in a group of 200 by 150, a is 10: the frame starts at y 10 and is 140
  // high, and the client lies at (10, 30) with size 180 by 110.
  const int a = caption->GetSize().y / 2;
  caption->SetLocation({(size.x - caption->GetSize().x) / 2, 0});
  frame->SetLocation({0, a});
  frame->Resize(size.x, size.y - a);
  client->SetLocation({a, 3 * a});
  client->Resize(size.x - 2 * a, size.y - 4 * a);
}

void eGroup::Create() {
  eDialog::Create();
  frame = GUI::CreatePanel(this, {0, 0}, {0, 0});
  frame->flags2 &= static_cast<uint16_t>(~kHitTestable);
  frame->flags |= kFrame;
  caption = GUI::CreateStaticText(this, "", {0, 0});
  caption->SetFilled(true);
  caption->SetVisible(false);
  caption->SetEnabled(false);
  // The caption reads the group's class keys ("group/text_style").
  caption->SetSkinner(GetSkinner());
  client = GUI::CreatePanel(this, {0, 0}, {0, 0});
}

tPoint2<int> eGroup::GetPreferredSize() {
  tPoint2<int> size = client ? client->GetPreferredSize() : tPoint2<int>(0, 0);
  const int h = caption ? caption->GetSize().y : 0;
  return {size.x + h, size.y + 2 * h};
}

GUI::eSkinner* eGroup::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eGroup::LoadSkinParameters);
  return &skinner;
}

void eGroup::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(2, "group/text_style");
}

namespace GUI {

eGroup* CreateGroup(eDialog* parent, const std::string& caption, const tPoint2<int>& location) {
  auto* group = new eGroup();
  // Create must come before SetText: without the caption child OnTextChanged returns early and the
  // text would not show.
  group->Create();
  group->SetParent(parent);
  group->SetText(caption);
  group->SetLocation(location);
  return group;
}

}  // namespace GUI
