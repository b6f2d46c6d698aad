// The frame view: a skinned frame drawn from the pictures of its kind under
// "/interface/skin/game/frame/<kind>/" around a client dialog, the one look
// of the menus' windows and boxes (and, as kind 4 "shadow", of the dialog
// boxes', hints' and context menus' shadows).
//
// The border is the size of the "top_left" piece: the corners are drawn at
// that size, the edges repeated between them, the "client" piece over the
// inside. Kinds "window" and "window_popup" carry a title text on a title
// band (pieces 9 to 11), "window1" a header along the top with corner
// ornaments and a close button, "window2" a dark title band 56 pixels high
// under the title text, a close button and a "dirt" picture that reaches
// past the frame's top-left corner. Every kind but "control",
// "control_popup" and "shadow" can be dragged by its title (a mover). The
// close button and the resize grip are made hidden and disabled: an owner
// that wants them shows them.
//
// The client lies inside the border and below the title offset. Resizing the
// frame lays the client out; resizing the client from outside makes the
// frame take its automatic size again (the client's size plus the borders
// and the title offset). A disabled frame is drawn at half its alpha.
// A piece a kind's folder lacks is left out, never drawn as the
// missing-picture checker.
#pragma once

#include <cstdint>
#include <string>

#include "gui/widgets/dialog_box.h"
#include "gui/widgets/picture_dialog.h"

class eStaticText;
class ePicturebutton;

namespace GUI {
class eDialogMover;
}

class eFrameView : public GUI::eResizeable<ePictureDialog> {
 public:
  enum eKind : int32_t { kControl = 0, kControlPopup, kWindow, kWindowPopup, kShadow, kWindow1, kWindow2, kKindCount };
  // The pieces: picture names in the kind's folder and the viewer's slots.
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
    kTitleLeft,
    kTitleRight,
    kTopLeftCorner,
    kTopRightCorner,
    kBottomLeftCorner,
    kBottomRightCorner,
    kHeader,
    kTitle,
    kClose,
    kDirt,
    kPartCount
  };
  // "window2": the title band's height, where its title text lies, the
  // band's tint, and the dirt picture's place and size.
  static constexpr int32_t kWindow2TitleOffset = 56;
  static constexpr int32_t kWindow2TitleY = 27;
  static constexpr uint32_t kWindow2BandColour = 0x88000000u;
  static constexpr int32_t kDirtX = -63;
  static constexpr int32_t kDirtY = -60;
  static constexpr int32_t kDirtWidth = 164;
  static constexpr int32_t kDirtHeight = 216;

  // The area inside the borders: its owner's content goes in here.
  class eClientDialog : public eDialog {
   public:
    // A size given from outside makes the frame take its automatic size.
    void OnSize() override;
  };

  eFrameView(int32_t kind, const std::string& title);

  // The pieces of the kind, the title text, close button and mover it
  // carries, the client at (border, border + title offset).
  void Create() override;
  // Lays out the grip, title text, mover, client and close button.
  void OnSize() override;
  // With a client: the client's size plus both borders and the title
  // offset; else the larger of the dialog's and the pictures' sizes.
  tPoint2<int> GetPreferredSize() override;
  // Only while visible; disabled, at half the alpha.
  void Paint(GUI::eDrawContext& context, int pass) override;
  // The inside, the edges and corners, the title band.
  void DrawContent(GUI::eDrawContext& context) override;
  GUI::eSkinner* GetDefaultSkinner() override;

  // --- Added operations, in this order ------------------------------------------------
  // After the title changed: the title text shows it, centred.
  virtual void OnTitleChanged();

  void SetTitle(const std::string& text);
  const std::string& GetTitle() const { return title_; }
  // The border; the client takes its place inside it again.
  void SetBorder(const tPoint2<int>& size);
  const tPoint2<int>& GetBorder() const { return border_; }
  int32_t GetTitleOffset() const { return titleOffset_; }
  eStaticText* GetTitleText() const { return titleText_; }
  ePicturebutton* GetCloseButton() const { return closeButton_; }
  GUI::eDialogMover* GetMover() const { return mover_; }

  // The dialog keys and 2 "frame/text_style".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);
  static const char* KindName(int32_t kind);
  static const char* PartName(int32_t part);

  int32_t kind;
  eClientDialog* client = nullptr;

 private:
  friend class eClientDialog;

  // The piece's picture, or empty when the kind's folder lacks it.
  std::string PartPicture(int32_t part) const;
  void LoadPart(int32_t part);
  void PlaceClient();
  // "window1": the header, the ornaments and the title piece over the
  // children, then the close button over them.
  void DrawWindow1Top(GUI::eDrawContext& context);

  std::string title_;
  tPoint2<int> border_{0, 0};
  int32_t titleOffset_ = 0;
  eStaticText* titleText_ = nullptr;
  ePicturebutton* closeButton_ = nullptr;
  GUI::eDialogMover* mover_ = nullptr;
  // Set while the frame sizes its client itself.
  bool placingClient_ = false;
};

namespace GUI {

// A frame view child of the parent, created; the caller sizes its client
// (or the frame, which lays the client out).
eFrameView* CreateFrameView(eDialog* parent, int32_t kind, const std::string& title);

}  // namespace GUI
