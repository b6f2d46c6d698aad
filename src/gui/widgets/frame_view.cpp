#include "gui/widgets/frame_view.h"

#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/sprite/sprite.h"

namespace {

tPoint2<int> PieceSize(const GUI::eFXViewer& viewer, int32_t part) {
  const GUI::eFXViewer::eSlot* slot = viewer.GetFX(part);
  if (!slot || !slot->sprite) return {0, 0};
  const Rect& rect = slot->sprite->GetFrame().rect;
  return {rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace

eFrameView::eFrameView(int32_t frameKind, const std::string& frameCaption) : kind(frameKind), caption(frameCaption) {}

const char* eFrameView::KindName(int32_t frameKind) {
  static constexpr const char* kNames[kKindCount] = {"control", "control_popup", "window", "window_popup",
                                                     "shadow",  "window1",       "window2"};
  return frameKind >= 0 && frameKind < kKindCount ? kNames[frameKind] : "";
}

const char* eFrameView::PartName(int32_t part) {
  static constexpr const char* kNames[kPartCount] = {"top",      "bottom",      "left",        "right",
                                                     "top_left", "top_right",   "bottom_left", "bottom_right",
                                                     "client",   "title_center"};
  return part >= 0 && part < kPartCount ? kNames[part] : "";
}

void eFrameView::Create() {
  ePictureDialog::Create();
  displayFlags &= static_cast<uint8_t>(~kSmooth);
  const std::string folder = std::string("/interface/skin/game/frame/") + KindName(kind) + "/";
  for (int32_t part = 0; part < kPartCount; ++part) {
    const std::string name = folder + PartName(part);
    // A kind may leave pieces out; a missing one is not drawn as the
    // missing-picture checker.
    if (IO::Repository::ImageExists(eResourceName(name))) (void)SetFX(part, name, 0);
  }
  SetCurrent(-1);
  client = GUI::CreatePanel(this, {0, 0}, {0, 0});
}

void eFrameView::DrawContent(GUI::eDrawContext& context) {
  const int w = GetSize().x;
  const int h = GetSize().y;
  const tPoint2<int> topLeft = PieceSize(*this, kTopLeft);
  const tPoint2<int> topRight = PieceSize(*this, kTopRight);
  const tPoint2<int> bottomLeft = PieceSize(*this, kBottomLeft);
  const tPoint2<int> bottomRight = PieceSize(*this, kBottomRight);
  const int top = PieceSize(*this, kTop).y;
  const int bottom = PieceSize(*this, kBottom).y;
  const int left = PieceSize(*this, kLeft).x;
  const int right = PieceSize(*this, kRight).x;
  if (HasFX(kClient)) DrawTiled(context, left, top, w - left - right, h - top - bottom, kClient);
  const int32_t edge = !caption.empty() && HasFX(kTitleCenter) ? kTitleCenter : kTop;
  if (HasFX(edge)) {
    DrawTiled(context, topLeft.x, 0, w - topLeft.x - topRight.x, PieceSize(*this, edge).y, edge);
  }
  if (HasFX(kBottom)) DrawTiled(context, bottomLeft.x, h - bottom, w - bottomLeft.x - bottomRight.x, bottom, kBottom);
  if (HasFX(kLeft)) DrawTiled(context, 0, topLeft.y, left, h - topLeft.y - bottomLeft.y, kLeft);
  if (HasFX(kRight)) DrawTiled(context, w - right, topRight.y, right, h - topRight.y - bottomRight.y, kRight);
  if (HasFX(kTopLeft)) DrawSlot(context, 0, 0, 0, 0, kTopLeft);
  if (HasFX(kTopRight)) DrawSlot(context, w - topRight.x, 0, 0, 0, kTopRight);
  if (HasFX(kBottomLeft)) DrawSlot(context, 0, h - bottomLeft.y, 0, 0, kBottomLeft);
  if (HasFX(kBottomRight)) DrawSlot(context, w - bottomRight.x, h - bottomRight.y, 0, 0, kBottomRight);
  if (!caption.empty()) context.DrawText(caption, GetSkinParameter(2)->text + "x.");
}

namespace GUI {

eFrameView* CreateFrameView(eDialog* parent, int32_t kind, const std::string& caption) {
  auto* view = new eFrameView(kind, caption);
  view->SetParent(parent);
  view->Create();
  return view;
}

}  // namespace GUI
