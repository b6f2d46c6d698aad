/*
 * Lays out the playback controls and runs their small state machine. Create maps the controls'
 * notifications to commands of the panel itself, so clicks, list choices and the setting changes
 * it sends itself all meet in OnNotify. That updates flags, speed or currentAnimation, raises what
 * the parent has to act on and then hands the command to eDialog. UpdateButtons and UpdateCounter
 * carry the state back into the widgets.
 */
#include "viewer/animation_panel.h"

#include <cstdio>
#include <cstdlib>

#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/skeleton.h"
#include "core/format.h"
#include "gui/desktop.h"
#include "gui/input_root.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/input_validator.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/static_text.h"

namespace {

constexpr int32_t kHeight = 100;
constexpr int32_t kSliderLength = 400;
constexpr int32_t kMargin = 10;

// The control's right edge plus the gap, where the next one of a row goes.
int32_t After(const eDialog* control, int32_t gap = 0) { return control->GetLocation().x + control->GetSize().x + gap; }

}  // namespace

// Copies the names, so the panel keeps no pointer to the skeleton. Their order gives the indices
// that the animation list later reports as its selection.
eAnimationPanel::eAnimationPanel(eDialog* parent, eSkeleton* skeleton) {
  if (skeleton) {
    if (const Bone::eAnimations* animations = skeleton->GetAnimationSystem().GetAnimations()) {
      for (const auto& animation : *animations) animationNames.push_back(animation->GetName().GetText());
    }
  }
  SetParent(parent);
}

void eAnimationPanel::Create(bool full) {
  eDialog::Create();
  const eDialog* desktop = GUI::GetDesktop();
  const tPoint2<int> screen = desktop ? desktop->GetSize() : GetParent() ? GetParent()->GetSize() : tPoint2<int>{};
  Resize(screen.x, kHeight);
  SetLocation({0, screen.y - kHeight});

  slider = GUI::CreateSlider(this, 0);
  slider->SetLength(kSliderLength);
  slider->SetLocation({kMargin, kMargin});
  // Until SetFrameCount sets a real length, the range comes from the number of names: three names
  // give 0 to 2.
  if (!animationNames.empty()) slider->SetRange(0, static_cast<int32_t>(animationNames.size()) - 1);
  slider->MapNotify(this, 3, kSliderMoved);

  info = GUI::CreateStaticText(this, "", {After(slider, 3), slider->GetLocation().y});
  info->SetName("info");
  info->Resize(60, slider->GetSize().y);
  info->flags |= eDialog::kFrame;
  UpdateCounter();

  // The second row, each control right after the one before.
  const int32_t row = slider->GetLocation().y + slider->GetSize().y + kMargin;
  int32_t x = kMargin;
  // Captures x by reference. The control passed in is created at the old x, because arguments are
  // evaluated before the body runs; the body then moves x past it for the next one.
  auto place = [&](eDialog* control, const char* hint, int32_t command) {
    if (hint) control->SetHint(hint);
    control->MapNotify(this, 3, command);
    x = After(control);
  };
  playButton = GUI::CreateTextStateButton(this, ">", {x, row});
  place(playButton, "Play", kPlay);
  pauseButton = GUI::CreateTextStateButton(this, "||", {x, row});
  place(pauseButton, "Pause", kPause);
  place(GUI::CreateTextButton(this, "[]", {x, row}), "Stop", kStop);
  place(GUI::CreateTextButton(this, "<<|", {x, row}), "Begin", kBegin);
  place(GUI::CreateTextButton(this, "<<<<", {x, row}), "Prev frame", kPrevFrame);
  place(GUI::CreateTextButton(this, ">>", {x, row}), "Next frame", kNextFrame);
  place(GUI::CreateTextButton(this, "|>", {x, row}), "End", kEnd);
  place(GUI::CreateCheckbox(this, "Loop", {x, row}), nullptr, kLoop);
  place(GUI::CreateCheckbox(this, "Reverse", {x, row}), nullptr, kReverseChanged);
  // A short panel ends here: animationList stays null and no child is named "speed", which
  // OnNotify checks for.
  if (!full) return;

  eStaticText* speedCaption = GUI::CreateStaticText(this, "Speed:", {x, row});
  x = After(speedCaption);
  eInputLine* speedLine = GUI::CreateInputLine(this, 50, {x, row});
  speedLine->SetName("speed");
  speedLine->SetValidator(&GUI::NumberValidator());
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(speed));
  speedLine->SetText(text);
  speedLine->flags |= eDialog::kFrame;
  speedLine->MapNotify(this, 7, kSpeedAccepted);
  x = After(speedLine, 10);
  eStaticText* listCaption = GUI::CreateStaticText(this, "Animation:", {x, row});
  x = After(listCaption);
  animationList = GUI::CreateCombobox(this, {250, 18}, {x, row});
  for (const std::string& name : animationNames) animationList->AddItem(name);
  animationList->flags |= eDialog::kFrame;
  // Has to be mapped before the selection below, or choosing entry 0 would not reach OnNotify and
  // currentAnimation would stay empty.
  animationList->MapNotify(this, 3, kAnimationChosen);
  // Reported like a choice of the designer: the first animation becomes the
  // current one (the stop it raises reaches nobody yet).
  if (!animationNames.empty()) animationList->SetSelection(0);
}

// A state button has already flipped its checked flag when its command arrives, so the play and
// pause cases read the button as the request and the flags as the state it applies to.
void eAnimationPanel::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kPlay:
      SetFlag(Playing, playButton && playButton->checked);
      if (!IsPlaying()) {
        RaiseNotify(kStop);
      } else {
        // Paused is read before it is cleared: flags 12 (Playing and Paused) raise 5 and become 4.
        // Cleared first, a paused run would be reported as a fresh play.
        RaiseNotify(IsPaused() ? kResume : kPlay);
        SetFlag(Paused, false);
      }
      UpdateButtons();
      break;
    case kPause: {
      const bool pressed = pauseButton && pauseButton->checked;
      if (pressed && IsPlaying() && !IsPaused()) {
        SetFlag(Paused, true);
        RaiseNotify(kPause);
      } else if (!pressed && IsPaused()) {
        SetFlag(Paused, false);
        RaiseNotify(kResume);
      }
      UpdateButtons();
      break;
    }
    case kStop:
      // Cleared before the parent is told, so it finds the panel stopped if it asks during the
      // notification.
      SetFlag(Playing, false);
      SetFlag(Paused, false);
      UpdateButtons();
      RaiseNotify(kStop);
      break;
    case kNextFrame:
    case kPrevFrame:
    case kBegin:
    case kEnd:
      RaiseNotify(info.command);
      break;
    case kLoop: {
      // Flipped rather than read from the checkbox, so each notification has to stand for exactly
      // one change or the two drift apart.
      SetFlag(Loop, !IsLoop());
      eNotifyInfo changed{0, kSettingsChanged};
      OnNotify(changed);
      break;
    }
    case kReverseChanged: {
      SetFlag(Reverse, !IsReverse());
      // Raised in any state, and ahead of the resume that kSettingsChanged may add, so the parent
      // learns of the reversal before it restarts the run.
      RaiseNotify(kReverseChanged);
      eNotifyInfo changed{0, kSettingsChanged};
      OnNotify(changed);
      break;
    }
    case kSpeedAccepted: {
      const eDialog* line = FindByPath("speed");
      speed = line ? std::strtof(line->GetCaption().c_str(), nullptr) : 0.0f;
      eNotifyInfo changed{0, kSettingsChanged};
      OnNotify(changed);
      break;
    }
    case kAnimationChosen: {
      // The viewer stops the old animation before the name changes.
      eNotifyInfo stop{0, kStop};
      OnNotify(stop);
      const int32_t selection = animationList ? animationList->GetSelection() : -1;
      currentAnimation = selection >= 0 && static_cast<size_t>(selection) < animationNames.size()
                             ? animationNames[static_cast<size_t>(selection)]
                             : std::string();
      break;
    }
    case kSliderMoved:
      RaiseNotify(kSliderMoved);
      break;
    case kSettingsChanged:
      if (IsPlaying() && !IsPaused()) RaiseNotify(kResume);
      break;
    case kRunEnded:
      // A paused run ignores the report and keeps both flags, so it can still be resumed.
      if (IsPlaying() && !IsPaused()) {
        SetFlag(Playing, false);
        UpdateButtons();
      }
      break;
    default:
      break;
  }
  eDialog::OnNotify(info);
}

void eAnimationPanel::UpdateButtons() {
  // Set without raising their notifications.
  auto show = [](eTextStatebutton* button, bool pressed) {
    if (!button) return;
    button->checked = pressed;
    button->pressed = pressed;
    button->UpdateState();
  };
  show(pauseButton, IsPlaying() && IsPaused());
  show(playButton, IsPlaying() && !IsPaused());
}

void eAnimationPanel::SetFrameCount(int32_t n) {
  if (n <= 0 || !slider) return;
  // The range includes both ends: n = 100 gives 101 positions, and the counter then reads "1
  // (101)".
  slider->value = 0;
  slider->SetRange(0, n);
  slider->UpdateThumb();
  UpdateCounter();
}

void eAnimationPanel::SetFrame(int32_t n) {
  if (!slider) return;
  const int32_t clamped = n < slider->minimum ? slider->minimum : n > slider->maximum ? slider->maximum : n;
  if (clamped != slider->value) {
    slider->value = clamped;
    slider->UpdateThumb();
    slider->MarkInvalid();
  }
  UpdateCounter();
}

int32_t eAnimationPanel::GetFrame() const { return slider ? slider->value : 0; }

void eAnimationPanel::UpdateCounter() {
  if (!info || !slider) return;
  const std::string text = std::string((eFormat("%1% (%2%)") << slider->value + 1 << slider->maximum + 1).c_str());
  if (info->GetCaption() != text) info->SetText(text);
}
