// The value controls: an integer inside a range, shown by a thumb that moves
// along a track and changed by dragging the thumb, clicking the track or the
// keyboard. eScroller is their common base; eScrollBar adds a "previous" and
// a "next" auto-repeat button at the two ends, eSlider a filler that grows
// with the value and two end pictures.
//
// Every picture comes from the folder the skin names ("scrollbar/folder",
// "slider/folder"), so the look is entirely data: the thumb "h_point" or
// "v_point", the track "h_background" or "v_background", the scroll bar's
// buttons "h_prev"/"h_next", the slider's filler "h_filler" and ends
// "h_side1"/"h_side2" (the "v_" names when vertical).
//
// Owners set the length along the axis, the range and the page step, read
// `value` and change it with SetValue. The control raises notify code 3
// after the value changed (only while enabled) and 4 when the left button is
// released on it (the end of a drag or a track click). Its children talk to
// it with commands 5 (thumb pressed), 6 (previous) and 7 (next).
#pragma once

#include <cstdint>
#include <string>

#include "gui/widgets/button_looks.h"
#include "gui/widgets/picture_dialog.h"

class eScroller : public ePictureDialog {
 public:
  static constexpr int32_t kCommandThumb = 5;
  static constexpr int32_t kCommandPrevious = 6;
  static constexpr int32_t kCommandNext = 7;
  static constexpr int32_t kFolderParameter = 4;

  // Focusable, takes key repeats, point-sampled pictures; the thumb and the
  // track's background. No slot is current: the control draws its parts.
  void Create() override;
  // Command 5: the thumb was pressed, a drag begins.
  void OnNotify(eNotifyInfo& info) override;
  // While dragging, the thumb follows the mouse and the value moves in
  // whole steps.
  void OnMouseMove(const eInputEvent& message) override;
  // Home, End, the arrows and the page keys change the value (each is
  // handled even when the value stays); a left click on the track moves it
  // a page towards the click.
  bool OnMouseDown(const eInputEvent& message) override;
  // The left release ends a drag, snaps the thumb to the value and raises 4.
  bool OnMouseUp(const eInputEvent& message) override;
  // The track's background tiled between the two ends.
  void DrawContent(GUI::eDrawContext& context) override;
  void OnFocusChanged() override;
  // Hidden or disabled while dragged, the control let go of the mouse: the
  // drag ends there, the thumb snapped to the value, and nothing is raised
  // (the button was never released on it).
  void OnVisibilityChanged() override;
  void OnEnableChanged() override;

  // --- Added operations, in this order ----------------------------------------------
  // The thumb looks pressed and takes no mouse hits while dragged, and the
  // control holds the mouse capture.
  virtual void OnDragStateChanged();
  // The size becomes the length along the axis and the background's
  // thickness across it.
  virtual void UpdateSize();
  // Clamped to [minimum, maximum] (the minimum wins when the range is
  // reversed); a change raises 3 while enabled and moves the thumb unless it
  // is being dragged.
  virtual void SetValue(int32_t newValue);
  // A value outside the range moves to the nearest bound; the thumb follows.
  virtual void Revalidate();
  // The size of one end piece along the axis.
  virtual int32_t GetEndSize() = 0;

  void SetLength(int32_t newLength);
  void SetRange(int32_t newMinimum, int32_t newMaximum);
  void SetPage(int32_t newPage) { page = newPage; }

  bool IsVertical() const { return orientation != 0; }
  // The length without the two ends and the thumb.
  int32_t GetTrackLength();
  // Where along the range the value lies, 0 to 1; 0 for an empty range.
  float GetFraction() const;
  // The thumb at that fraction of the track.
  void PlaceThumb(float fraction);
  void UpdateThumb() { PlaceThumb(GetFraction()); }
  // The skin's folder and the horizontal or vertical name.
  std::string PictureName(const char* horizontal, const char* vertical);

  ePictureStatebutton* thumb = nullptr;
  int32_t page = 1;
  int32_t value = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t length = 0;
  uint8_t orientation = 1;  // 0 horizontal, else vertical
  bool dragging = false;
  // The mouse along the axis minus the thumb's position when the drag began.
  int32_t grabOffset = 0;

 protected:
  // The mouse along the axis, in the control's coordinates.
  int32_t MouseAlongAxis() const;
  int32_t AlongAxis(const tPoint2<int>& point) const { return IsVertical() ? point.y : point.x; }

 private:
  // A drag whose mouse capture was taken away ends.
  void EndDragWithoutCapture();
};

class eScrollBar : public eScroller {
 public:
  // The previous button at the start, the next one at the far corner.
  void OnSize() override;
  void Create() override;
  // Commands 6 and 7 step the value by one.
  void OnNotify(eNotifyInfo& info) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  int32_t GetEndSize() override;

  // The dialog keys and 4, "scrollbar/folder".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  ePictureAutobutton* previous = nullptr;
  ePictureAutobutton* next = nullptr;
};

class eSlider : public eScroller {
 public:
  // Disabled, the thumb is hidden and disabled and the slider takes neither
  // the focus nor the mouse.
  void OnEnableChanged() override;
  // Effects 1 to 3: the filler and the two ends.
  void Create() override;
  void OnMouseMove(const eInputEvent& message) override;
  bool OnMouseDown(const eInputEvent& message) override;
  // The track, the filler over the value's part of it, then the two ends.
  void DrawContent(GUI::eDrawContext& context) override;
  GUI::eSkinner* GetDefaultSkinner() override;
  int32_t GetEndSize() override;

  // The dialog keys and 4, "slider/folder".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  static constexpr int32_t kFillerSlot = 1;
  static constexpr int32_t kFirstEndSlot = 2;
  static constexpr int32_t kSecondEndSlot = 3;
};

namespace GUI {

// Made with the orientation (0 horizontal, else vertical), attached to the
// parent and created.
eScrollBar* CreateScrollBar(eDialog* parent, uint8_t orientation);
eSlider* CreateSlider(eDialog* parent, uint8_t orientation);

}  // namespace GUI
