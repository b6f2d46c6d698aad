// The playback bar of the resource viewer: a strip across the bottom of the
// screen with a position slider, a frame counter, play, pause, stop, step
// and jump buttons, loop and reverse switches and, for models, a speed field
// and the list of the model's animations. The panel keeps the playback state
// and turns clicks into notifications its parent maps to commands of its
// own: 3 play, 4 pause, 5 resume, 6 stop, 7 next frame, 8 previous frame,
// 9 begin, 10 end, 12 reverse changed, 15 slider moved. The parent moves the
// slider as the run goes on (SetFrame) and reports the end of a run with
// command 17.
//
// States: stopped (not playing), playing, paused (playing and paused). Play
// from stopped raises 3, from paused 5; Pause toggles between playing and
// paused; Stop and another animation return to stopped; the end of a run
// returns to stopped without raising anything. Loop, reverse or speed
// changed while playing raise 5 once, so the parent restarts the run with
// the new settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/dialog.h"

class eCombobox;
class eSkeleton;
class eSlider;
class eStaticText;
class eTextStatebutton;

class eAnimationPanel : public eDialog {
 public:
  // Notifications raised to the parent.
  static constexpr int32_t kPlay = 3;
  static constexpr int32_t kPause = 4;
  static constexpr int32_t kResume = 5;
  static constexpr int32_t kStop = 6;
  static constexpr int32_t kNextFrame = 7;
  static constexpr int32_t kPrevFrame = 8;
  static constexpr int32_t kBegin = 9;
  static constexpr int32_t kEnd = 10;
  static constexpr int32_t kReverseChanged = 12;
  static constexpr int32_t kSliderMoved = 15;
  // Commands of the panel beside those.
  static constexpr int32_t kLoop = 11;
  static constexpr int32_t kSpeedAccepted = 13;
  static constexpr int32_t kAnimationChosen = 14;
  static constexpr int32_t kSettingsChanged = 16;
  static constexpr int32_t kRunEnded = 17;

  enum eFlag : uint8_t { Loop = 1, Reverse = 2, Playing = 4, Paused = 8 };

  // The names of the skeleton's animation set (none without a skeleton);
  // the panel becomes a child of the parent.
  eAnimationPanel(eDialog* parent, eSkeleton* skeleton);

  using eDialog::Create;
  // The controls; a full panel adds the speed field and the animation list.
  void Create(bool full);
  void OnNotify(eNotifyInfo& info) override;

  // n > 0: the slider at 0 with the range 0 ... n; otherwise nothing.
  void SetFrameCount(int32_t n);
  // The slider at n clamped to its range, without its notification.
  void SetFrame(int32_t n);
  int32_t GetFrame() const;

  bool IsLoop() const { return (flags & Loop) != 0; }
  bool IsReverse() const { return (flags & Reverse) != 0; }
  bool IsPlaying() const { return (flags & Playing) != 0; }
  bool IsPaused() const { return (flags & Paused) != 0; }

  std::vector<std::string> animationNames;
  std::string currentAnimation;
  float speed = 1.0f;
  eSlider* slider = nullptr;
  eTextStatebutton* playButton = nullptr;
  eTextStatebutton* pauseButton = nullptr;
  eCombobox* animationList = nullptr;
  eStaticText* info = nullptr;
  uint8_t flags = 0;

 private:
  void SetFlag(uint8_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
  void UpdateButtons();
  void UpdateCounter();
};
