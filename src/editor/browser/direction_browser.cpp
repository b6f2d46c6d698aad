/*
 * Turns mouse positions on a picture into a rounded unit vector and offers it as an editable
 * property inside two registered dialog boxes. A press or drag goes through Track, which computes
 * a vector and hands it to Apply; a written property value goes to Apply directly. Apply settles
 * the stored vector, moves the marker and raises 3, which the box receives as kCommandChanged. The
 * picker's mode decides both what is drawn and whether the property is a vector or an angle in
 * degrees. The picture's pixels are kept in memory so that overlay lines can contrast with what
 * lies beneath them.
 */
#include "editor/browser/direction_browser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dda/function.h"
#include "dda/handlers.h"
#include "device/key_code.h"
#include "editor/browser/picture_pixels.h"
#include "gui/cursors.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "io/resource_name.h"

namespace SceneEditor {

namespace {

// The mouse's buttons as the device reports them: the left one alone.
constexpr uint32_t kDirectionLeftOnly = Device::Input::MouseButtonCode(0);
// At this rim z is still -sqrt(1 - 0.9604), about -0.199.
constexpr float kRimLength = 0.98f;
constexpr int32_t kHoldCursor = 2;

// White on a dark pixel, black on a bright one.
uint32_t ContrastOn(uint32_t argb) {
  // Green counts three times, and the sum is divided by 3, not 5, so the result can reach 425. A
  // grey of 76 gives 126 and gets white; a grey of 77 gives 128 and gets black. Pure blue or red
  // gives 85, pure green 255.
  const uint32_t brightness = ((argb & 0xFFu) + 3 * ((argb >> 8) & 0xFFu) + ((argb >> 16) & 0xFFu)) / 3;
  return brightness < 127 ? 0xFFFFFFFFu : 0xFF000000u;
}

template <class T>
eDialog* MakeDirectionBox(const char* name) {
  auto* box = new T();
  box->SetName(name);
  return box;
}
const GUI::eDialogRegistrar g_directionBrowser("direction_browser", [] {
  return MakeDirectionBox<eBrowserDirectionBox>("direction_browser");
});
const GUI::eDialogRegistrar g_directionBrowserWithUpdate("direction_browser_with_update", [] {
  return MakeDirectionBox<eBrowserDirectionBoxWithUpdate>("direction_browser_with_update");
});

}  // namespace

float RoundDirectionComponent(float value) {
  // In double, so that a float just off a half (-0.0005f) still rounds away
  // from zero as its decimal text says.
  return static_cast<float>(std::round(static_cast<double>(value) * 1000.0) / 1000.0);
}

// --- Picker --------------------------------------------------------------------------------

eBrowserDirection::~eBrowserDirection() { GUI::ReleaseMouseCapture(this); }

// If the picture can't be set, the size stays as it was, but the pixels are still read so that
// width_ and height_ match whatever is there.
void eBrowserDirection::Create() {
  ePictureDialog::Create();
  if (SetFX(0, eResourceName("/interface/editor/pickdir").str(), 0)) {
    SetCurrent(0);
    const tPoint2<int> size = GUI::eFXViewer::GetPreferredSize();
    Resize(size.x, size.y);
  }
  ReadPicture();
}

// Runs only from Create, so the pixels are a copy taken at that moment.
void eBrowserDirection::ReadPicture() {
  ePicturePixels read = ReadPicturePixels(*this);
  width_ = read.width;
  height_ = read.height;
  pixels_ = std::move(read.pixels);
}

int32_t eBrowserDirection::PictureWidth() const { return width_; }

uint32_t eBrowserDirection::PixelAt(int32_t x, int32_t y) {
  // With no picture both sizes are 0, so this test also keeps the empty pixel vector from being
  // indexed.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFF000000u;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void eBrowserDirection::Apply() {
  const float squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
  // The limit is on the squared length, so vectors of length 0.00001 or less count as having none
  // and are not divided by it.
  if (squared > 1e-10f) {
    const float length = std::sqrt(squared);
    direction = Vec3(direction.x / length, direction.y / length, direction.z / length);
  } else {
    direction = Vec3(0.0f, 0.0f, 1.0f);
  }
  direction = Vec3(RoundDirectionComponent(direction.x), RoundDirectionComponent(direction.y),
                   RoundDirectionComponent(direction.z));
  // Maps -1..1 onto 0..width, the inverse of the mapping in Track: with a width of 200, a
  // component of 0.5 lands on 150. The width serves both axes.
  const float half = static_cast<float>(width_) / 2.0f;
  markerX = static_cast<int32_t>(half * (direction.x + 1.0f));
  markerY = static_cast<int32_t>(half * (direction.y + 1.0f));
  MarkInvalid();
  RaiseNotify(3);
}

void eBrowserDirection::Track() {
  if (GUI::GetMouseButtons() != kDirectionLeftOnly || width_ <= 0 || height_ <= 0) return;
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  const tPoint2<int> local = ToLocal(mouse);
  // A captured mouse can be outside the picture, so the position is first brought to the nearest
  // edge pixel. With a 200 by 200 picture, the corner (0, 0) becomes (-1, -1), of length 1.414,
  // and is then scaled to about (-0.693, -0.693).
  const int32_t px = std::clamp(local.x, 0, width_ - 1);
  const int32_t py = std::clamp(local.y, 0, height_ - 1);
  const float half = static_cast<float>(width_) / 2.0f;
  float x = (static_cast<float>(px) - half) / half;
  float y = (static_cast<float>(py) - half) / half;
  const float length = std::sqrt(x * x + y * y);
  if (length > kRimLength) {
    x = x / length * kRimLength;
    y = y / length * kRimLength;
  }
  // The missing component follows from unit length, with the negative root taken for a downward
  // direction. For x = 0.5 and y = 0 it is about -0.866. The max keeps a rounding error from
  // reaching the square root as a negative number.
  const float z = -std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
  if (x == direction.x && y == direction.y && z == direction.z) return;
  direction = Vec3(x, y, z);
  Apply();
}

void eBrowserDirection::OnLeftPress(const eInputEvent& message) {
  (void)message;
  // Capture comes first because OnMouseMove tracks only while the picker holds it; the Track call
  // makes a plain click count without any movement.
  GUI::SetMouseCapture(this);
  Track();
}

void eBrowserDirection::OnMouseMove(const eInputEvent& message) {
  ePictureDialog::OnMouseMove(message);
  if (GUI::GetMouseCapture() == this) Track();
}

void eBrowserDirection::OnLeftRelease(const eInputEvent& message) {
  (void)message;
  GUI::ReleaseMouseCapture(this);
}

bool eBrowserDirection::UpdateCursor() {
  GUI::SetCurrentCursor(GUI::GetCursorSlot(kHoldCursor));
  return true;
}

void eBrowserDirection::DrawContent(GUI::eDrawContext& context) {
  ePictureDialog::DrawContent(context);
  if (mode == kModeAngle) {
    // A ray from the centre along the direction's compass angle, each of
    // its ten pieces contrasting with the picture where it starts.
    const float half = static_cast<float>(width_) / 2.0f;
    // With x and y both zero, as in Apply's fallback (0, 0, 1), atan2 yields 0 and the ray points
    // right.
    const float theta = std::atan2(direction.y, direction.x);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    for (int i = 0; i < 10; ++i) {
      // Ten steps of 0.05 of the width add up to half of it, so the ray ends at the rim. With a
      // width of 200, piece 3 runs from 30 to 40 pixels out.
      const float inner = static_cast<float>(i) * 0.05f * static_cast<float>(width_);
      const float outer = static_cast<float>(i + 1) * 0.05f * static_cast<float>(width_);
      const tPoint2<int> from(static_cast<int>(half + c * inner), static_cast<int>(half + s * inner));
      const tPoint2<int> to(static_cast<int>(half + c * outer), static_cast<int>(half + s * outer));
      context.DrawLine(from, to, ContrastOn(PixelAt(from.x, from.y)));
    }
    return;
  }
  const int x = markerX;
  const int y = markerY;
  const uint32_t colour = ContrastOn(PixelAt(x, y));
  // Four short arms, from 5 to 2 pixels away, leave the chosen spot itself uncovered. All take the
  // colour picked for the centre pixel.
  context.DrawLine({x, y - 5}, {x, y - 2}, colour);
  context.DrawLine({x, y + 5}, {x, y + 2}, colour);
  context.DrawLine({x - 5, y}, {x - 2, y}, colour);
  context.DrawLine({x + 5, y}, {x + 2, y}, colour);
}

// --- Boxes ---------------------------------------------------------------------------------

eBrowserDirectionBox::eBrowserDirectionBox() : eDialogBox(true) {}

void eBrowserDirectionBox::Create() {
  eDialogBox::Create();
  SetTitle("Select direction");
  picker = new eBrowserDirection();
  // Must precede the sizing below, since the picker takes the picture's size here and the box is
  // measured from it.
  picker->Create();
  picker->SetParent(this);
  const Rect client = GetClientRect();
  picker->SetLocation({client.left, client.top});
  picker->MapNotify(this, 3, kCommandChanged);
  SetSize(picker->GetSize().x + 10, picker->GetSize().y + 60);
  AddButtons(kButtonOk | kButtonCancel);
}

// A change makes OK available and stops here; other commands go on to the base box.
void eBrowserDirectionBox::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandChanged) {
    if (eDialog* ok = FindByPath("ok"); ok && (ok->flags & kEnabled) == 0) ok->SetEnabled(true);
    return;
  }
  eDialogBox::OnNotify(info);
}

void eBrowserDirectionBox::DDA_Handle() {
  if (picker && picker->mode == eBrowserDirection::kModeAngle) {
    // Degrees are derived afresh from the stored vector, in the range -180 to 180, so a written
    // 270 reads back as about -90.
    float degrees = std::atan2(picker->direction.y, picker->direction.x) * 180.0f / std::numbers::pi_v<float>;
    if (DDA::Parameter<float>("value", &degrees)) {
      const float a = degrees * std::numbers::pi_v<float> / 180.0f;
      // A fixed right angle from the vertical puts the vector in the horizontal plane: sin(up) is
      // 1, and the tiny remainder of cos(up) is rounded away in Apply. 90 degrees thus ends as (0,
      // 1, 0).
      const float up = std::numbers::pi_v<float> / 2.0f;
      const Vec3 written(std::cos(a) * std::sin(up), std::sin(up) * std::sin(a), std::cos(up));
      const Vec3& now = picker->direction;
      if (written.x != now.x || written.y != now.y || written.z != now.z) {
        picker->direction = written;
        picker->Apply();
      }
    }
  } else {
    Vec3 value = picker ? picker->direction : Vec3();
    // Parameter stands first in the condition so that the property is declared even without a
    // picker.
    if (DDA::Parameter<Vec3>("value", &value) && picker) {
      const Vec3& now = picker->direction;
      // A zero direction is applied even when it is already held, so that
      // no written value leaves the picker without a direction.
      const bool zero = value.x == 0.0f && value.y == 0.0f && value.z == 0.0f;
      if (zero || value.x != now.x || value.y != now.y || value.z != now.z) {
        picker->direction = value;
        picker->Apply();
      }
    }
  }

  switch (DDA::DeclareFunction("Mode", nullptr)) {
    // Describing and calling share one path, so the "mode" argument is declared in both; the
    // picker changes only once EndFunction returns true. Any text other than the two names leaves
    // the mode alone. The value was handled above, so a new mode affects its type from the next
    // pass.
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      std::string text;
      DDA::Parameter<std::string>("mode", &text);
      if (DDA::EndFunction() && picker) {
        if (text == "angle") {
          picker->mode = eBrowserDirection::kModeAngle;
        } else if (text == "direction") {
          picker->mode = eBrowserDirection::kModeDirection;
        }
        picker->MarkInvalid();
      }
      break;
    }
    default:
      break;
  }
}

void eBrowserDirectionBoxWithUpdate::OnNotify(eNotifyInfo& info) {
  // The opener is told before the base class handles the command, so on Cancel the notification
  // goes out ahead of the box's own cancel handling.
  if (info.command == kCommandChanged || info.command == kCancel) RaiseNotify(3);
  eBrowserDirectionBox::OnNotify(info);
}

}  // namespace SceneEditor
