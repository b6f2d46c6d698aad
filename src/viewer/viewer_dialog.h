// The resource viewer's page "viewer": one model (.mdl), mesh (.ply), texture
// map (.etf) or bitmap (.ebm) in the middle of the screen, turned, moved and
// zoomed with the mouse and keys, its animations played through the playback
// panel, its polygon statistics shown on S, Esc quits.
//
// Errors in the viewed file (a syntax error, a bad skeleton block, a mesh the
// reader refuses) are not fatal here: the page shows the message as it shows
// a missing file or an unknown kind, and closing the message quits cleanly.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"
#include "core/rgba_color.h"
#include "gui/pages/dialog_page.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eAnimationPanel;
class eSkeleton;
class eStaticText;

namespace ERV {

class eSpriteDialog;

class eViewerDialog : public eDialogPage {
 public:
  // Commands of the page.
  enum eCommand : int32_t {
    kQuit = 262,
    kMove = 263,
    kZoom = 264,
    kTurn = 265,
    kCentre = 266,
    kNextPage = 267,
    kPrevPage = 268,
    kBackground = 269,
    kBackgroundPicked = 270,
    kToggleRects = 271,
    kPlay = 272,
    kStop = 273,
    kPause = 274,
    kResume = 275,
    kBegin = 276,
    kEnd = 277,
    kNextFrame = 278,
    kPrevFrame = 279,
    kSlider = 280,
    kTogglePanel = 281,
    kReverse = 282,
    kLeft = 283,
    kRight = 284,
    kUp = 285,
    kDown = 286,
    kZoomIn = 287,
    kZoomOut = 288,
    kHelp = 289,
    kStatistics = 290,
  };
  // File kinds by extension.
  enum eKind : int32_t { KindNone = 0, KindModel = 1, KindMesh = 2, KindTextureMap = 3, KindBitmap = 4 };

  static constexpr float kMinZoom = 0.05f;
  static constexpr float kMaxZoom = 20.0f;
  static constexpr int kEventQuant = 1023;

  // The file is the start resource of the command line.
  eViewerDialog();
  // A page over another file (tests).
  explicit eViewerDialog(std::string fileName);
  ~eViewerDialog() override;

  static eKind KindOf(const std::string& fileName);

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;
  void HandleEvent(eEvent& event) override;
  void OnMouseMove(const eInputEvent& message) override;
  void OnWheel(int32_t steps) override;
  void DrawContent(GUI::eDrawContext& context) override;
  // The page, its children, then the page's rectangle outlines over the
  // sprite dialog.
  void Paint(GUI::eDrawContext& context, int pass) override;
  void OnActivated() override;

  // The file check: false with errorText set when the file is missing or of
  // no known kind.
  bool CheckFile();
  // The check, then the file loaded by its kind; false with errorText set
  // when either failed (nothing is then held).
  bool LoadFile();
  // The matrix the skeleton is drawn with: the transform, its second row
  // negated for a mesh file (meshes are stored mirrored in that axis).
  Mat34 DrawMatrix() const;
  // Over the skeleton's bone tree: triangles, drawn sub-meshes, vertices.
  void CountPolygons(int32_t& polygons, int32_t& passes, int32_t& vertices) const;

  const std::string& GetFileName() const { return fileName_; }
  eKind GetKind() const { return kind_; }

  eSkeleton* skeleton = nullptr;
  eSpriteDialog* spriteDialog = nullptr;
  eAnimationPanel* panel = nullptr;
  eStaticText* statsText = nullptr;
  std::string errorText;
  Mat34 transform = Mat34::Identity;
  float zoom = 1.0f;
  float step[3] = {0.0f, 0.0f, 0.0f};
  Vec3 pan = Vec3::Zero;
  Vec3 eye0 = Vec3::Zero;
  Vec3 target0 = Vec3::Zero;
  tPoint2<int> lastMouse{0, 0};
  tPoint2<int> spriteBaseSize{0, 0};
  int32_t pageIndex = 0;
  bool showRects = false;
  eRGBAColor background{};

 private:
  void Load();
  void LoadModel();
  void LoadMesh();
  void LoadTextureMap();
  void LoadBitmap();
  // Centred on the page, shifted by the pan.
  void PlaceSprite();
  void ShowError(const std::string& message);
  void ReleaseSkeleton();
  void ApplyCamera();
  void Turn();
  void Statistics();
  void Animate(int32_t command);
  void AnimateSprite(int32_t command);
  // Next and previous frame, the slider's position.
  void Seek(int32_t command);
  void UpdatePanel();
  // Shows the shared texture page pageIndex (clamped) in the sprite dialog.
  void ShowPage();
  void OpenColourPicker();
  void TakeColour(eDialog* picker);
  // The packed rectangles of the shown page, outlined over it.
  void DrawRects(GUI::eDrawContext& context) const;
  // The key step (25 Ctrl, 1 Shift, else 5) and the zoom factor (2, 1.1, 1.3).
  static float KeyStep();
  static float ZoomFactor();

  std::string fileName_;
  eKind kind_ = KindNone;
};

}  // namespace ERV
