// The frame view: a skinned frame around a client panel, drawn from the ten
// pictures of its kind under "/interface/skin/game/frame/<kind>/": the four
// corners at their size, the four edges repeated between them, the client
// piece repeated over the inside and, with a caption, the title piece
// repeated along the top edge with the caption centred on it. The owner
// places and sizes the client panel. Dialog boxes, hints and context menus
// carry one of kind 4 ("shadow").
#pragma once

#include <cstdint>
#include <string>

#include "gui/widgets/picture_dialog.h"

class eFrameView : public ePictureDialog {
 public:
  enum eKind : int32_t { kControl = 0, kControlPopup, kWindow, kWindowPopup, kShadow, kWindow1, kWindow2, kKindCount };
  // Viewer slots of the pieces.
  enum ePart : int32_t {
    kTop = 0,
    kBottom,
    kLeft,
    kRight,
    kTopLeft,
    kTopRight,
    kBottomLeft,
    kBottomRight,
    kClient,
    kTitleCenter,
    kPartCount
  };

  eFrameView(int32_t kind, const std::string& caption);

  // The pieces whose pictures exist, point sampled; the client panel.
  void Create() override;
  void DrawContent(GUI::eDrawContext& context) override;

  static const char* KindName(int32_t kind);
  static const char* PartName(int32_t part);

  int32_t kind;
  std::string caption;
  eDialog* client = nullptr;
};

namespace GUI {

// A frame view child of the parent, created; the caller sizes its client.
eFrameView* CreateFrameView(eDialog* parent, int32_t kind, const std::string& caption);

}  // namespace GUI
