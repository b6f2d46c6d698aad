/*
 * Shows a text label and creates labels, alone or attached to a control. Measuring and drawing
 * both use the caption and the style in skin parameter 2, so a label sized to its preferred size
 * fits what is drawn.
 */
#include "gui/widgets/static_text.h"

#include "core/format.h"
#include "core/rgba_color.h"
#include "gui/draw_context.h"
#include "gui/skinner.h"
#include "gui/text_functions.h"

void eStaticText::Create() {
  eDialog::Create();
  SetBuffered(true);
  flags2 &= static_cast<uint16_t>(~kHitTestable);
}

tPoint2<int> eStaticText::GetPreferredSize() {
  tPoint2<int> size;
  GUI::MeasureText(size, GetCaption(), GetSkinParameter(2)->text);
  return size;
}

void eStaticText::DrawContent(GUI::eDrawContext& context) {
  const std::string& style = GetSkinParameter(2)->text;
  std::string text = GetCaption();
  if ((flags & kEnabled) == 0) {
    const eRGBAColor colour(static_cast<uint32_t>(GetSkinParameter(4)->value));
    // The colour tag goes in front of a local copy; the caption, and so the measured size, stays
    // the same.
    text = (eFormat("<c(%1%)>") << colour.ToString()).GetText() + text;
  }
  if (cut) GUI::FitText(text, GetSize().x, style, 1, nullptr);
  context.DrawText(text, style);
}

GUI::eSkinner* eStaticText::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eStaticText::LoadSkinParameters);
  return &skinner;
}

void eStaticText::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddColor(4, "static_text/disabled_text_color");
}

namespace GUI {

eStaticText* CreateStaticText(eDialog* parent, const std::string& text, const tPoint2<int>& location) {
  auto* label = new eStaticText();
  label->Create();
  label->SetParent(parent);
  label->SetText(text);
  // Must follow SetText, since the size is measured from the caption.
  label->SetSize(-1, -1);
  label->SetLocation(location);
  return label;
}

eStaticText* AttachLabel(eDialog* control, const std::string& text, bool beside) {
  eStaticText* label = CreateStaticText(control->GetParent(), text, control->GetLocation());
  const tPoint2<int> at = label->GetLocation();
  const tPoint2<int>& size = label->GetSize();
  if (beside) {
    control->SetLocation({at.x + size.x + 4, at.y});
    // A control 24 high and a label 14 high put the label 5 lower; a label taller than the control
    // moves up instead, as the offset turns negative.
    label->SetLocation({at.x, at.y + (control->GetSize().y - size.y) / 2});
  } else {
    control->SetLocation({at.x, at.y + size.y + 4});
  }
  return label;
}

}  // namespace GUI
