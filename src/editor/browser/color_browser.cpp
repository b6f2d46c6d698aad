/*
 * Lets the user choose a colour with three channel sliders, a palette picture and a brightness
 * strip, and keeps them showing the same colour. Each control stores its own value and raises code
 * 3; eColorBrowser::OnNotify reads the control that spoke and passes its colour to SetColor, which
 * brings the rest in line. While that runs, busy swallows the reports the controls send back, and
 * a single code 3 then goes out to the box. The boxes put the browser in a dialog with buttons and
 * exchange the colour with their opener through DDA_Handle.
 */
#include "editor/browser/color_browser.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "device/key_code.h"
#include "device/screen.h"
#include "editor/browser/picture_pixels.h"
#include "gui/cursors.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/widgets/color_view.h"
#include "gui/widgets/frame_panel.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/static_text.h"
#include "io/localised_text.h"
#include "io/resource_name.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"

namespace SceneEditor {

namespace {

// The mouse's buttons as the device reports them: the left one alone.
constexpr uint32_t kLeftButtonOnly = Device::Input::MouseButtonCode(0);
constexpr int32_t kSliderLength = 100;
constexpr int32_t kFieldWidth = 30;
constexpr int32_t kColorGap = 5;
constexpr int32_t kStripWidth = 10;
constexpr int32_t kSwatchSide = 32;
constexpr int32_t kBoxWidth = 185;
constexpr int32_t kBoxHeight = 320;
// An own 32-bit ARGB texture drawn pixel for pixel.
constexpr uint32_t kStripKind = 145;
constexpr uint32_t kStripFlags = 0x100000;

uint32_t RedOf(uint32_t argb) { return (argb >> 16) & 0xFFu; }
uint32_t GreenOf(uint32_t argb) { return (argb >> 8) & 0xFFu; }
uint32_t BlueOf(uint32_t argb) { return argb & 0xFFu; }

// The masks keep a channel above 255 from spilling into its neighbour.
uint32_t OpaqueRGB(uint32_t red, uint32_t green, uint32_t blue) {
  return 0xFF000000u | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}

// The mouse in the dialog's own pixels.
tPoint2<int> MouseInDialog(const eDialog& dialog) {
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  return dialog.ToLocal(mouse);
}

// The cross around a marker, four segments that leave its centre free.
void DrawMarkerCross(GUI::eDrawContext& context, int x, int y, uint32_t colour) {
  context.DrawLine({x, y - 5}, {x, y - 2}, colour);
  context.DrawLine({x, y + 5}, {x, y + 2}, colour);
  context.DrawLine({x - 5, y}, {x - 2, y}, colour);
  context.DrawLine({x + 5, y}, {x + 2, y}, colour);
}

eColorPicker::eScreenReader g_screenReader = nullptr;

template <class T>
eDialog* MakeColorBox(const char* name) {
  auto* box = new T();
  box->SetName(name);
  return box;
}
// Each registrar ties a name to a factory, so a box can be made by name without the caller seeing
// its class.
const GUI::eDialogRegistrar g_colorBrowser("color_browser",
                                           [] { return MakeColorBox<eColorBrowserBox>("color_browser"); });
const GUI::eDialogRegistrar g_colorBrowserWithUpdate(
    "color_browser_with_update", [] { return MakeColorBox<eColorBrowserBoxWithUpdate>("color_browser_with_update"); });

}  // namespace

// Green counts three times but the sum is divided by 3, so the result runs from 0 to 425, not 255:
// white gives (255 + 765 + 255) / 3 = 425. The code here compares it with 127 to choose a black or
// a white marker.
int32_t Brightness(uint32_t argb) {
  return static_cast<int32_t>((BlueOf(argb) + 3 * GreenOf(argb) + RedOf(argb)) / 3);
}

// Runs from black in row 0 through the base colour at half height towards white below. With a
// channel of 100 and a height of 200, row 50 gives 100 * 2 * 0.25 = 50, row 100 gives 100, and row
// 150 gives 100 + 0.25 * 2 * 255 = 227.5, cut to 227.
uint32_t GradientRow(uint32_t base, int32_t row, int32_t height) {
  if (height <= 0) return kMarkerBlack;
  const float a = static_cast<float>(row) / static_cast<float>(height);
  auto channel = [a](uint32_t value) -> uint32_t {
    if (a >= 0.5f) {
      const float lifted = static_cast<float>(value) + (a - 0.5f) * 2.0f * 255.0f;
      return static_cast<uint32_t>(std::min(255.0f, lifted));
    }
    return static_cast<uint32_t>(static_cast<float>(value) * 2.0f * a);
  };
  return OpaqueRGB(channel(RedOf(base)), channel(GreenOf(base)), channel(BlueOf(base)));
}

// --- One channel ---------------------------------------------------------------------------

eColorControl::eColorControl(eDialog* parent, const std::string& channel, const tPoint2<int>& location) {
  Create();
  SetParent(parent);
  const std::string key = "landmanager/" + channel;
  GUI::CreateStaticText(this, Core::GetText(key.c_str()), {0, 0});
  slider = GUI::CreateScrollBar(this, 0);
  slider->SetLocation({20, 0});
  slider->SetLength(kSliderLength);
  slider->SetPage(25);
  slider->SetRange(0, 255);
  slider->SetValue(0);
  slider->SetName(channel);
  // Mapped after the range and the start value are set, so setting up the slider does not reach
  // OnNotify as a move.
  slider->MapNotify(this, 3, kCommandSlider);
  const int32_t sliderRight = slider->GetLocation().x + slider->GetSize().x;
  input = GUI::CreateInputLine(this, kFieldWidth, {sliderRight + kColorGap, 0});
  eInputLine::CreateFrame(input, 2);
  input->MapNotify(this, 3, kCommandTyped);
  input->MapNotify(this, 8, kCommandEditEnded);
  input->SetText("0");
  Resize(input->GetLocation().x + input->GetSize().x, std::max(input->GetSize().y, slider->GetSize().y));
  SetLocation(location);
}

void eColorControl::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandSlider:
    case kCommandTyped: {
      int32_t taken = value;
      if (info.command == kCommandSlider) {
        taken = slider->value;
      } else {
        // Text that is no number leaves the channel as it is.
        const std::string& text = input->GetCaption();
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        char* end = nullptr;
        // Parsing stops at the first character that does not fit: "12ab" gives 12, "0x1F" gives
        // 31, and a lone "0x", too short to count as hex, gives 0. The clamp turns "300" into 255
        // and "-5" into 0.
        const long parsed = std::strtol(text.c_str(), &end, hex ? 16 : 10);
        if (end == text.c_str()) return;
        taken = static_cast<int32_t>(std::clamp(parsed, 0L, 255L));
      }
      if (taken != value) {
        value = taken;
        // Tells Update to leave the field's text alone while the user types; otherwise "007" would
        // turn into "7" under the cursor.
        typing_ = info.command == kCommandTyped;
        Update();
        typing_ = false;
      }
      return;
    }
    case kCommandEditEnded:
      // The field may still hold text that was clamped or was no number, so it gets the stored
      // value back: "300" becomes "255".
      input->SetText(std::to_string(value));
      return;
    default:
      eDialog::OnNotify(info);
      return;
  }
}

// Call it after storing value. The text and the slider are brought in line before code 3 is
// raised, so the listener finds them up to date.
void eColorControl::Update() {
  // A typed value arrives clamped to 0..255; the slider's own report of
  // the move comes back as command 4 with the same value and stops there.
  if (!typing_) input->SetText(std::to_string(value));
  if (slider->value != value) slider->SetValue(value);
  RaiseNotify(3);
}

// --- Brightness strip ----------------------------------------------------------------------

eBrightControl::eBrightControl(eDialog* parent, const tPoint2<int>& location, const tPoint2<int>& size) {
  Create();
  SetParent(parent);
  SetLocation(location);
  Resize(size.x, size.y);
  // Without a render device there is no texture, but rows is still filled and picking from the
  // strip works.
  if (Render::GetDevice() && size.x > 0 && size.y > 0) {
    sprite = tRef<eSprite>(new eSprite(), kAdoptRef);
    sprite->CreateTexture(size, kStripKind, kStripFlags);
  }
  Redraw();
}

// Keeps the mouse capture from pointing at a destroyed strip when it goes during a drag.
eBrightControl::~eBrightControl() { GUI::ReleaseMouseCapture(this); }

void eBrightControl::Redraw() {
  const int32_t height = GetSize().y;
  // Both the texture and Track take their colours from rows, so the colour picked is the one drawn
  // in that row.
  rows.assign(static_cast<size_t>(std::max(height, 0)), kMarkerBlack);
  for (int32_t row = 0; row < height; ++row) rows[static_cast<size_t>(row)] = GradientRow(colour.GetValue(), row, height);
  if (sprite) {
    Render::eSurface* surface = sprite->GetSurface();
    const int32_t width = GetSize().x;
    if (surface) {
      for (int32_t row = 0; row < height; ++row) surface->Fill({0, row, width, row + 1}, rows[static_cast<size_t>(row)]);
    }
    sprite->Invalidate();
  }
  // The gradient holds its base colour at half height (nearly so when the height is odd), so the
  // marker starts there.
  marker = height / 2;
  MarkInvalid();
}

void eBrightControl::Track() {
  if (GUI::GetMouseButtons() != kLeftButtonOnly || rows.empty()) return;
  // With the capture held the mouse can leave the strip; the marker then stops at the first or
  // last row. The empty test above keeps the upper bound from being -1.
  marker = std::clamp(MouseInDialog(*this).y, 0, static_cast<int32_t>(rows.size()) - 1);
  colour = eRGBAColor(rows[static_cast<size_t>(marker)]);
  MarkInvalid();
  RaiseNotify(3);
}

void eBrightControl::OnLeftPress(const eInputEvent& message) {
  (void)message;
  GUI::SetMouseCapture(this);
  Track();
}

void eBrightControl::OnMouseMove(const eInputEvent& message) {
  eDialog::OnMouseMove(message);
  if (GUI::GetMouseCapture() == this) Track();
}

void eBrightControl::OnLeftRelease(const eInputEvent& message) {
  (void)message;
  GUI::ReleaseMouseCapture(this);
}

void eBrightControl::DrawContent(GUI::eDrawContext& context) {
  if (sprite) context.DrawSprite(*sprite, {0, 0});
  const uint32_t line = Brightness(colour.GetValue()) > 127 ? kMarkerBlack : kMarkerWhite;
  context.DrawLine({0, marker}, {GetSize().x, marker}, line);
}

// --- Palette -----------------------------------------------------------------------------

eColorPicker::eColorPicker(eDialog* parent, const std::string& picture, const tPoint2<int>& location) {
  Create();
  SetParent(parent);
  if (Render::GetDevice()) cursor = GUI::CreateSprite("/interface/cursor/pick");
  if (SetFX(0, eResourceName(picture).str(), 0)) {
    SetCurrent(0);
    const tPoint2<int> size = GUI::eFXViewer::GetPreferredSize();
    Resize(size.x, size.y);
  }
  ReadPalette();
  SetLocation(location);
}

eColorPicker::~eColorPicker() { GUI::ReleaseMouseCapture(this); }

void eColorPicker::ReadPalette() {
  ePicturePixels read = ReadPicturePixels(*this);
  SetPalette(read.width, read.height, std::move(read.pixels));
}

// Takes the pixels only when their count is width times height; anything else leaves an empty
// palette of size 0. The other methods index pixels on the strength of this rule. A marker from a
// larger palette is pulled inside the new one.
void eColorPicker::SetPalette(int32_t newWidth, int32_t newHeight, std::vector<uint32_t> newPixels) {
  if (newWidth <= 0 || newHeight <= 0 ||
      newPixels.size() != static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight)) {
    width = height = 0;
    pixels.clear();
    return;
  }
  width = newWidth;
  height = newHeight;
  pixels = std::move(newPixels);
  markerX = std::clamp(markerX, 0, width - 1);
  markerY = std::clamp(markerY, 0, height - 1);
}

void eColorPicker::SetScreenReaderForTests(eScreenReader reader) { g_screenReader = reader; }

uint32_t eColorPicker::PaletteAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return kMarkerBlack;
  // Pixels lie row by row: in a palette 10 wide, (3, 2) is pixel 23.
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

void eColorPicker::FindNearest() {
  const uint32_t wanted = colour.GetValue();
  int32_t best = -1;
  for (int32_t x = width - 1; x >= 0; --x) {
    for (int32_t y = height - 1; y >= 0; --y) {
      const uint32_t pixel = PaletteAt(x, y);
      // The distance is the sum of the channel differences, alpha left out: (10, 20, 30) against
      // (12, 20, 25) gives 2 + 0 + 5 = 7. A best of -1 means that no pixel has been compared yet.
      const int32_t distance = std::abs(static_cast<int32_t>(RedOf(pixel)) - static_cast<int32_t>(RedOf(wanted))) +
                               std::abs(static_cast<int32_t>(GreenOf(pixel)) - static_cast<int32_t>(GreenOf(wanted))) +
                               std::abs(static_cast<int32_t>(BlueOf(pixel)) - static_cast<int32_t>(BlueOf(wanted)));
      // The first strict minimum: among equals the largest x, then y, wins.
      if (best < 0 || distance < best) {
        best = distance;
        markerX = x;
        markerY = y;
      }
    }
  }
  MarkInvalid();
}

void eColorPicker::Track() {
  if (GUI::GetMouseButtons() != kLeftButtonOnly || width <= 0 || height <= 0) return;
  const tPoint2<int> local = MouseInDialog(*this);
  markerX = std::clamp(local.x, 0, width - 1);
  markerY = std::clamp(local.y, 0, height - 1);
  if (markerX == local.x && markerY == local.y) {
    colour = eRGBAColor(OpaqueRGB(RedOf(PaletteAt(markerX, markerY)), GreenOf(PaletteAt(markerX, markerY)),
                               BlueOf(PaletteAt(markerX, markerY))));
  } else {
    // Outside the palette the colour comes from the last drawn frame; off
    // the window (or with no frame) the picker keeps its colour.
    tPoint2<int> mouse;
    GUI::GetMousePosition(mouse);
    const std::optional<uint32_t> screen =
        g_screenReader ? g_screenReader(mouse.x, mouse.y) : Device::eScreen::ReadScreenPixel(mouse.x, mouse.y);
    // The screen value has red in its lowest byte, the reverse of ARGB, so 0x000000FF becomes
    // 0xFFFF0000.
    if (screen) colour = eRGBAColor(OpaqueRGB(*screen & 0xFFu, (*screen >> 8) & 0xFFu, (*screen >> 16) & 0xFFu));
    // Moves just the marker to the closest palette pixel; the colour stays as read from the
    // screen.
    FindNearest();
  }
  MarkInvalid();
  RaiseNotify(3);
}

void eColorPicker::OnLeftPress(const eInputEvent& message) {
  (void)message;
  GUI::SetMouseCapture(this);
  Track();
}

void eColorPicker::OnMouseMove(const eInputEvent& message) {
  ePictureDialog::OnMouseMove(message);
  if (GUI::GetMouseCapture() == this) Track();
}

void eColorPicker::OnLeftRelease(const eInputEvent& message) {
  (void)message;
  GUI::ReleaseMouseCapture(this);
}

bool eColorPicker::UpdateCursor() {
  GUI::SetCurrentCursor(cursor.Get());
  return true;
}

void eColorPicker::DrawContent(GUI::eDrawContext& context) {
  ePictureDialog::DrawContent(context);
  const uint32_t line = Brightness(PaletteAt(markerX, markerY)) > 127 ? kMarkerBlack : kMarkerWhite;
  DrawMarkerCross(context, markerX, markerY, line);
}

// --- Browser -------------------------------------------------------------------------------

eColorBrowser::eColorBrowser(eDialog* parent, const tPoint2<int>& location) : owner(parent) {
  Create();
  SetParent(parent);
  int32_t y = 0;
  // Stacks the three channels; y ends below the blue one, where the palette and the strip begin.
  for (eColorControl** control : {&red, &green, &blue}) {
    const char* name = control == &red ? "red" : control == &green ? "green" : "blue";
    *control = new eColorControl(this, name, {0, y});
    (*control)->MapNotify(this, 3, kCommandChannel);
    y += (*control)->GetSize().y + kColorGap;
  }
  picker = new eColorPicker(this, "/interface/editor/pickrgb", {0, y});
  picker->MapNotify(this, 3, kCommandPalette);
  GUI::CreateFrameAround(picker, -1);
  const int32_t pickerRight = picker->GetLocation().x + picker->GetSize().x;
  const int32_t pickerBottom = picker->GetLocation().y + picker->GetSize().y;
  bright = new eBrightControl(this, {pickerRight + kColorGap, y}, {kStripWidth, picker->GetSize().y});
  bright->MapNotify(this, 3, kCommandBright);
  GUI::CreateFrameAround(bright, -1);
  view = GUI::CreateColorView(this, {kSwatchSide, kSwatchSide}, kMarkerBlack, {0, pickerBottom + kColorGap});
  int32_t width = 0;
  int32_t height = 0;
  for (eDialog* child : {static_cast<eDialog*>(red), static_cast<eDialog*>(green), static_cast<eDialog*>(blue),
                         static_cast<eDialog*>(picker), static_cast<eDialog*>(bright), static_cast<eDialog*>(view)}) {
    width = std::max(width, child->GetLocation().x + child->GetSize().x);
    height = std::max(height, child->GetLocation().y + child->GetSize().y);
  }
  Resize(width, height);
  SetLocation(location);
  // Comes last because SetColor uses the channels, the palette, the strip and the swatch without
  // testing them for null.
  SetColor(eRGBAColor(kMarkerWhite), true);
}

// The swatch holds the current colour; white stands in until it exists.
eRGBAColor eColorBrowser::GetColor() const { return eRGBAColor(view ? view->GetColor() : kMarkerWhite); }

void eColorBrowser::SetColor(eRGBAColor newColour, bool moveMarker) {
  // Each Update below raises code 3. Without busy, the first changed channel would make OnNotify
  // build a colour from the new red and the old green and blue, and start SetColor again with it.
  busy = 1;
  const uint32_t argb = newColour.GetValue();
  view->SetColor(argb);
  const std::pair<eColorControl*, int32_t> channels[] = {{red, static_cast<int32_t>(RedOf(argb))},
                                                         {green, static_cast<int32_t>(GreenOf(argb))},
                                                         {blue, static_cast<int32_t>(BlueOf(argb))}};
  for (const auto& [control, channel] : channels) {
    if (control->value == channel) continue;
    control->value = channel;
    control->Update();
  }
  picker->colour = newColour;
  // Redraw sends the strip's marker back to the middle, so it is left out when the strip itself is
  // the source or the colour is the same.
  if (updateBright && bright->colour != newColour) {
    bright->colour = newColour;
    bright->Redraw();
  }
  // False after a pick on the palette, which has already placed its marker, and after a move on
  // the strip, which leaves the marker where it was.
  if (moveMarker) picker->FindNearest();
  busy = 0;
  RaiseNotify(3);
}

void eColorBrowser::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kCommandChannel:
    case kCommandPalette:
    case kCommandBright:
      if (busy) return;
      if (info.command == kCommandChannel) {
        // The sliders carry no alpha, so the colour comes out opaque.
        SetColor(eRGBAColor(OpaqueRGB(static_cast<uint32_t>(red->value), static_cast<uint32_t>(green->value),
                                   static_cast<uint32_t>(blue->value))),
                 true);
      } else if (info.command == kCommandPalette) {
        SetColor(picker->colour, false);
      } else {
        // The strip keeps the gradient it was clicked on.
        updateBright = 0;
        SetColor(bright->colour, false);
        updateBright = 1;
      }
      return;
    default:
      eDialog::OnNotify(info);
      return;
  }
}

// --- Boxes ---------------------------------------------------------------------------------

eColorBrowserBox::eColorBrowserBox() : eDialogBox(true) {}

void eColorBrowserBox::Create() {
  eDialogBox::Create();
  SetSize(kBoxWidth, kBoxHeight);
  SetTitle("Select color");
  const Rect client = GetClientRect();
  browser = new eColorBrowser(this, {client.left, client.top});
  // Mapped after the constructor has set its starting white, so that first report does not reach
  // the box as a change.
  browser->MapNotify(this, 3, kCommandChanged);
  AddButtons(kButtonOk | kButtonCancel);
}

void eColorBrowserBox::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandChanged) {
    // SetColor raises the same code when DDA_Handle writes a value, so that enables the button
    // too, not just a choice by the user.
    if (eDialog* ok = FindByPath("ok"); ok && (ok->flags & kEnabled) == 0) ok->SetEnabled(true);
    return;
  }
  eDialogBox::OnNotify(info);
}

void eColorBrowserBox::DDA_Handle() {
  DDA::eParamHints hints;
  DDA::MakeBrowserHints(hints, "color_browser");
  switch (DDA::DeclareParameter("value", &typeid(eRGBAColor), hints)) {
    case DDA::eOperation::Get:
    case DDA::eOperation::Pack: {
      // Before Create has made the browser, the last written colour is handed out instead.
      const eRGBAColor shown = browser ? browser->GetColor() : initial;
      DDA::Parameter<eRGBAColor>::Get(shown);
      break;
    }
    case DDA::eOperation::Set:
    case DDA::eOperation::Unpack: {
      eRGBAColor written;
      DDA::Parameter<eRGBAColor>::Set(written);
      // Kept beside the browser's own colour, because the box with update goes back to it on
      // cancel.
      initial = written;
      if (browser) browser->SetColor(written, true);
      break;
    }
    default:
      break;
  }
}

// Raises code 3 at each reported change, so the opener can follow the colour while the box is
// still open; the plain box just enables its button.
void eColorBrowserBoxWithUpdate::OnNotify(eNotifyInfo& info) {
  if (info.command == kCancel) {
    // The opener takes the initial colour back before the box closes.
    if (browser) browser->SetColor(initial, true);
    RaiseNotify(3);
  } else if (info.command == kCommandChanged) {
    RaiseNotify(3);
    if (eDialog* ok = FindByPath("ok"); ok && (ok->flags & kEnabled) == 0) ok->SetEnabled(true);
    return;
  }
  // Cancel also arrives here once the colour is restored, so that the base class still handles it;
  // a colour change has returned above.
  eColorBrowserBox::OnNotify(info);
}

}  // namespace SceneEditor
