/*
 * Assembles a window frame from separate pictures and keeps a client dialog fitted inside it.
 * Create fills the viewer slots, measures the border from one of them, then makes the title text,
 * close button, mover and client in that order. Sizing runs both ways: OnSize lays the children
 * out from the frame's size, while a client resized by its owner makes the frame recompute its
 * own, and placingClient_ keeps the two from calling each other endlessly. Painting relies on
 * border_ and titleOffset_ and skips pieces whose slot is empty.
 */
#include "gui/widgets/frame_view.h"

#include <algorithm>

#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/menu/menu_factories.h"
#include "gui/skinner.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/dialog_handlers.h"
#include "gui/widgets/static_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"

namespace {

// PartPicture appends the kind and the piece, giving for example
// "/interface/skin/game/frame/window2/dirt".
constexpr const char* kFrameFolder = "/interface/skin/game/frame/";
// "window1": where its close button lies from the top-right corner, and
// where its header runs.
constexpr int32_t kWindow1CloseFromRight = 45;
constexpr int32_t kWindow1CloseY = 4;
constexpr int32_t kWindow1HeaderY = 3;
// "window2": where its close button lies from the top-right corner.
constexpr int32_t kWindow2CloseFromRight = 21;
constexpr int32_t kWindow2CloseY = 22;

// Measures the sprite's current frame rectangle. An empty slot gives (0, 0), so a missing top-left
// piece leaves the border at zero.
tPoint2<int> FramePieceSize(const GUI::eFXViewer& viewer, int32_t part) {
  const GUI::eFXViewer::eSlot* slot = viewer.GetFX(part);
  if (!slot || !slot->sprite) return {0, 0};
  const Rect& rect = slot->sprite->GetFrame().rect;
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// The alpha of an ARGB colour shifted right by one bit.
uint32_t HalfAlpha(uint32_t colour) { return (colour & 0x00FFFFFFu) | (((colour >> 24) >> 1) << 24); }

// These two kinds size the mover to the title text itself, not to a strip across the frame.
bool HasTitleBand(int32_t kind) { return kind == eFrameView::kWindow || kind == eFrameView::kWindowPopup; }

}  // namespace

// --- eClientDialog --------------------------------------------------------------------------

void eFrameView::eClientDialog::OnSize() {
  eDialog::OnSize();
  auto* frame = dynamic_cast<eFrameView*>(GetParent());
  // PlaceClient resizes the client too; without the flag test that resize would ask the frame for
  // a new size and come straight back into its OnSize.
  if (frame && !frame->placingClient_) frame->SetSize(-1, -1);
}

// --- eFrameView -----------------------------------------------------------------------------

eFrameView::eFrameView(int32_t frameKind, const std::string& title) : kind(frameKind), title_(title) {}

const char* eFrameView::KindName(int32_t frameKind) {
  // The order must match eKind. The array is sized by kKindCount, so a kind added without a name
  // would leave a null pointer here, which PartPicture would then append to a string.
  static constexpr const char* kNames[kKindCount] = {"control", "control_popup", "window", "window_popup",
                                                     "shadow",  "window1",       "window2"};
  return frameKind >= 0 && frameKind < kKindCount ? kNames[frameKind] : "";
}

const char* eFrameView::PartName(int32_t part) {
  // The same number picks the picture name here and the viewer slot in LoadPart, so the order must
  // match ePart.
  static constexpr const char* kNames[kPartCount] = {
      "top",          "bottom",       "left",           "right",           "top_left",
      "top_right",    "bottom_left",  "bottom_right",   "client",          "title_center",
      "title_left",   "title_right",  "top_left_corner", "top_right_corner", "bottom_left_corner",
      "bottom_right_corner", "header", "title",         "close",           "dirt"};
  return part >= 0 && part < kPartCount ? kNames[part] : "";
}

std::string eFrameView::PartPicture(int32_t part) const {
  const std::string name = std::string(kFrameFolder) + KindName(kind) + "/" + PartName(part);
  // A kind may leave pieces out; a missing one is not drawn as the
  // missing-picture checker.
  return IO::Repository::ImageExists(eResourceName(name)) ? name : std::string();
}

void eFrameView::LoadPart(int32_t part) {
  const std::string name = PartPicture(part);
  // The slot number is the part number, so HasFX(part) later tells whether the picture was found.
  if (!name.empty()) (void)SetFX(part, name, 0);
}

void eFrameView::Create() {
  GUI::eResizeable<ePictureDialog>::Create();
  flags |= kOwnSkinner;
  displayFlags &= static_cast<uint8_t>(~kSmooth);
  // These nine slots, kTop to kClient, are tried for every kind; the switch below adds the rest.
  for (int32_t part = kTop; part <= kClient; ++part) LoadPart(part);
  // Read only after the loop above, because it is measured from the loaded slot.
  border_ = FramePieceSize(*this, kTopLeft);
  switch (kind) {
    case kWindow:
    case kWindowPopup:
      for (int32_t part : {kTitleCenter, kTitleLeft, kTitleRight}) LoadPart(part);
      titleText_ = GUI::CreateLabel(this, title_, nullptr);
      titleText_->SetSkinner(this);
      break;
    case kWindow1:
      for (int32_t part : {kTitle, kHeader, kTopLeftCorner, kTopRightCorner, kBottomLeftCorner, kBottomRightCorner}) {
        LoadPart(part);
      }
      // The client starts below the header picture; without one the offset stays 0.
      titleOffset_ = FramePieceSize(*this, kHeader).y;
      closeButton_ = GUI::CreatePictureButton(this, PartPicture(kClose), {0, 0});
      break;
    case kWindow2:
      // The title band is a blank sprite that DrawContent tints. Without a render device the slot
      // stays empty and the band is left out.
      if (Render::GetDevice()) {
        const tRef<eSprite> blank = eSprite::CreateBlank();
        SetSprite(kHeader, blank.Get());
      }
      LoadPart(kDirt);
      titleText_ = GUI::CreateLabel(this, title_, nullptr);
      titleText_->SetSkinner(this);
      closeButton_ = GUI::CreatePictureButton(this, PartPicture(kClose), {0, 0});
      titleOffset_ = kWindow2TitleOffset;
      break;
    default:
      break;
  }
  if (closeButton_) {
    closeButton_->SetName("close");
    closeButton_->SetVisible(false);
    closeButton_->SetEnabled(false);
  }
  if (kind != kControl && kind != kControlPopup && kind != kShadow) {
    mover_ = new GUI::eDialogMover();
    mover_->SetParent(this);
    mover_->Create();
    mover_->SetName("mover");
  }
  SetCurrent(-1);
  // Made once the border and title offset are known. Until here client is null, so an earlier
  // OnSize finds nothing to place.
  client = new eClientDialog();
  client->SetParent(this);
  client->Create();
  client->SetName("client");
  PlaceClient();
  if (titleText_) OnTitleChanged();
}

// With a border of 10 by 10 and a title offset of 56, a frame of 400 by 300 puts the client at
// (10, 66) with size 380 by 224. A frame too small for its borders gives a client of size 0, not a
// negative one.
void eFrameView::PlaceClient() {
  if (!client) return;
  placingClient_ = true;
  client->SetLocation({border_.x, border_.y + titleOffset_});
  client->Resize(std::max(GetSize().x - 2 * border_.x, 0), std::max(GetSize().y - 2 * border_.y - titleOffset_, 0));
  placingClient_ = false;
}

void eFrameView::OnSize() {
  GUI::eResizeable<ePictureDialog>::OnSize();
  const tPoint2<int>& size = GetSize();
  if (titleText_ && HasTitleBand(kind)) {
    titleText_->SetLocation({eDialog::kCentre, 0});
    if (mover_) {
      // The mover copies the text's size and place, so the text has to be located first.
      mover_->Resize(titleText_->GetSize().x, titleText_->GetSize().y);
      mover_->SetLocation(titleText_->GetLocation());
    }
  } else if (titleText_ && kind == kWindow2) {
    titleText_->SetLocation({eDialog::kCentre, kWindow2TitleY});
    if (mover_) {
      // The drag area is the whole title band between the side borders, not just the text.
      mover_->SetLocation(border_);
      mover_->Resize(std::max(size.x - 2 * border_.x, 0), titleOffset_);
    }
  } else if (mover_) {
    // Reached by "window1", which has no title text: the full width drags, down to the client's
    // top edge.
    mover_->SetLocation({0, 0});
    mover_->Resize(size.x, titleOffset_ + border_.y);
  }
  PlaceClient();
  if (closeButton_) {
    if (kind == kWindow1) {
      // The two kinds measure differently. Here the button's left edge is fixed, at 355 in a frame
      // 400 wide; below, its right edge is, so a button 20 wide starts at 400 - 20 - 21 = 359.
      closeButton_->SetLocation({size.x - kWindow1CloseFromRight, kWindow1CloseY});
    } else {
      closeButton_->SetLocation({size.x - closeButton_->GetSize().x - kWindow2CloseFromRight, kWindow2CloseY});
    }
  }
}

// The inverse of PlaceClient: a client of 380 by 224, border 10 and offset 56 give 400 by 300, so
// the layout that follows hands the client back the size it was given.
tPoint2<int> eFrameView::GetPreferredSize() {
  if (client) {
    const tPoint2<int>& inside = client->GetSize();
    return {inside.x + 2 * border_.x, inside.y + 2 * border_.y + titleOffset_};
  }
  return GUI::eResizeable<ePictureDialog>::GetPreferredSize();
}

void eFrameView::Paint(GUI::eDrawContext& context, int pass) {
  if ((flags & kVisible) == 0) return;
  const uint32_t colour = Color;
  // Color is changed only for this call and restored at the end, so the base painting and
  // DrawWindow1Top both see the halved alpha: 0xFF808080 becomes 0x7F808080.
  if ((flags & kEnabled) == 0) Color = HalfAlpha(colour);
  GUI::eResizeable<ePictureDialog>::Paint(context, pass);
  // The pass test draws the top once per painting: in pass 1 for a cached dialog, in pass 0
  // otherwise. It follows the base Paint because it must cover the children.
  if (kind == kWindow1 && pass == ((flags2 & kCached) ? 1 : 0)) DrawWindow1Top(context);
  Color = colour;
}

void eFrameView::DrawContent(GUI::eDrawContext& context) {
  const int w = GetSize().x;
  const int h = GetSize().y;
  const int bw = border_.x;
  const int bh = border_.y;
  const int innerW = std::max(w - 2 * bw, 0);
  const int innerH = std::max(h - 2 * bh, 0);
  if (kind == kWindow2) {
    if (HasFX(kDirt)) DrawSlot(context, kDirtX, kDirtY, kDirtWidth, kDirtHeight, kDirt);
    if (HasFX(kClient)) DrawTiled(context, bw, bh, innerW, innerH, kClient);
    if (HasFX(kHeader) && innerW > 0 && titleOffset_ > 0) {
      // The band has its own colour, so it must be dimmed separately: alpha 0x88 becomes 0x44 as
      // soon as Color is not fully opaque.
      const uint32_t band = (Color >> 24) == 0xFF ? kWindow2BandColour : HalfAlpha(kWindow2BandColour);
      DrawSlotTinted(context, bw, bh, innerW, titleOffset_, kHeader, band);
    }
  } else if (HasFX(kClient) && innerW > 0 && innerH > 0) {
    DrawSlot(context, bw, bh, innerW, innerH, kClient);
  }
  // Both border sides must be positive, or there is no room for edges and corners.
  if (bw > 0 && bh > 0) {
    if (HasFX(kTop)) DrawTiled(context, bw, 0, innerW, bh, kTop);
    if (HasFX(kBottom)) DrawTiled(context, bw, h - bh, innerW, bh, kBottom);
    if (HasFX(kLeft)) DrawTiled(context, 0, bh, bw, innerH, kLeft);
    if (HasFX(kRight)) DrawTiled(context, w - bw, bh, bw, innerH, kRight);
    if (HasFX(kTopLeft)) DrawSlot(context, 0, 0, bw, bh, kTopLeft);
    if (HasFX(kTopRight)) DrawSlot(context, w - bw, 0, bw, bh, kTopRight);
    if (HasFX(kBottomLeft)) DrawSlot(context, 0, h - bh, bw, bh, kBottomLeft);
    if (HasFX(kBottomRight)) DrawSlot(context, w - bw, h - bh, bw, bh, kBottomRight);
  }
  if (titleText_ && HasTitleBand(kind) && !title_.empty()) {
    // The band under the title text, its ends beside it, all centred on it.
    const tPoint2<int>& at = titleText_->GetLocation();
    const tPoint2<int>& size = titleText_->GetSize();
    // A piece taller than the text sticks out evenly: text at y 0 and 20 high with a piece 30 high
    // gives y = -5.
    const auto centredY = [&](int32_t part) { return at.y + (size.y - FramePieceSize(*this, part).y) / 2; };
    if (HasFX(kTitleCenter)) {
      DrawTiled(context, at.x, centredY(kTitleCenter), size.x, FramePieceSize(*this, kTitleCenter).y, kTitleCenter);
    }
    if (HasFX(kTitleLeft)) {
      DrawSlot(context, at.x - FramePieceSize(*this, kTitleLeft).x, centredY(kTitleLeft), 0, 0, kTitleLeft);
    }
    if (HasFX(kTitleRight)) DrawSlot(context, at.x + size.x, centredY(kTitleRight), 0, 0, kTitleRight);
  }
}

void eFrameView::DrawWindow1Top(GUI::eDrawContext& context) {
  const int w = GetSize().x;
  const int h = GetSize().y;
  if (HasFX(kHeader)) DrawTiled(context, 0, kWindow1HeaderY, w, FramePieceSize(*this, kHeader).y, kHeader);
  if (HasFX(kTopLeftCorner)) DrawSlot(context, 0, 0, 0, 0, kTopLeftCorner);
  // Pieces on the right and bottom are placed by subtracting their own size, so they end flush
  // with the frame.
  if (HasFX(kTopRightCorner)) DrawSlot(context, w - FramePieceSize(*this, kTopRightCorner).x, 0, 0, 0, kTopRightCorner);
  if (HasFX(kBottomLeftCorner)) {
    DrawSlot(context, 0, h - FramePieceSize(*this, kBottomLeftCorner).y, 0, 0, kBottomLeftCorner);
  }
  if (HasFX(kBottomRightCorner)) {
    const tPoint2<int> corner = FramePieceSize(*this, kBottomRightCorner);
    DrawSlot(context, w - corner.x, h - corner.y, 0, 0, kBottomRightCorner);
  }
  if (HasFX(kTitle)) DrawSlot(context, (w - FramePieceSize(*this, kTitle).x) / 2, 0, 0, 0, kTitle);
  // The header has just been drawn over the button, so a visible button is painted a second time,
  // clipped to its own rectangle. The Pop must balance the PushClip.
  if (closeButton_ && (closeButton_->flags & kVisible)) {
    const tPoint2<int>& at = closeButton_->GetLocation();
    const tPoint2<int>& size = closeButton_->GetSize();
    context.PushClip(Rect(at.x, at.y, at.x + size.x, at.y + size.y), true);
    closeButton_->Paint(context, 0);
    context.Pop();
  }
}

GUI::eSkinner* eFrameView::GetDefaultSkinner() {
  static GUI::eStaticSkinner skinner(&eFrameView::LoadSkinParameters);
  return &skinner;
}

void eFrameView::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddTextStyle(2, "frame/text_style");
}

void eFrameView::OnTitleChanged() {
  // Kinds without a title text still keep title_, but have nothing to update.
  if (!titleText_) return;
  if (titleText_->GetCaption() != title_) titleText_->SetText(title_);
  // The automatic size comes before the centring, which depends on the new width.
  titleText_->SetSize(-1, -1);
  titleText_->SetLocation({eDialog::kCentre, titleText_->GetLocation().y});
}

void eFrameView::SetTitle(const std::string& text) {
  if (text == title_) return;
  title_ = text;
  OnTitleChanged();
}

// The frame keeps its size and the client absorbs the change: at width 400, going from border 10
// to 20 narrows the client from 380 to 360.
void eFrameView::SetBorder(const tPoint2<int>& size) {
  border_ = size;
  PlaceClient();
}

namespace GUI {

eFrameView* CreateFrameView(eDialog* parent, int32_t kind, const std::string& title) {
  auto* view = new eFrameView(kind, title);
  view->SetParent(parent);
  view->Create();
  return view;
}

}  // namespace GUI
