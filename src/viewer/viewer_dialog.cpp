/*
 * Shows one resource on a full-desktop page, as a skeleton for models and meshes or as a sprite
 * dialog for texture maps and bitmaps, the file's extension deciding which. Keys, mouse moves and
 * panel buttons become commands for one switch, OnNotify: the input code leaves its amounts in
 * step or zoom and raises a command, and the switch folds them into pan, zoom and transform. A
 * quant event advances the bone animations and feeds the reached position back to the panel.
 * Create must load the file before it builds the panel, because the panel takes the skeleton and
 * its slider range depends on what was loaded. After a failed load the page holds just a message
 * and the quit key.
 */
#include "viewer/viewer_dialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/skeleton.h"
#include "bone/state_animation.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/quantable.h"
#include "dda/server.h"
#include "dda/value.h"
#include "device/key_code.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/screen_calls.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "io/active_template.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/image/bitmap_manager.h"
#include "render/image/texture_quality.h"
#include "render/lights.h"
#include "render/mesh.h"
#include "render/pass_state.h"
#include "startup/command_line.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"
#include "viewer/animation_panel.h"
#include "viewer/help_dialog.h"
#include "viewer/sprite_dialog.h"
#include "viewer/sprite_from_surface.h"

namespace ERV {

namespace {

using Device::Input::kAlt;
using Device::Input::kAnyAlt;
using Device::Input::kAnyCtrl;
using Device::Input::kAnyShift;
using Device::Input::kCtrl;
using Device::Input::kShift;

// Scan codes of the keys the page reacts to.
constexpr uint32_t kKeyEscape = 1;
constexpr uint32_t kKeyR = 19;
constexpr uint32_t kKeyA = 30;
constexpr uint32_t kKeyS = 31;
constexpr uint32_t kKeyC = 46;
constexpr uint32_t kKeyB = 48;
constexpr uint32_t kKeyComma = 51;
constexpr uint32_t kKeyPeriod = 52;
constexpr uint32_t kKeyF1 = 59;
constexpr uint32_t kKeyGrayMinus = 74;
constexpr uint32_t kKeyGrayPlus = 78;
constexpr uint32_t kKeyUp = 200;
constexpr uint32_t kKeyLeft = 203;
constexpr uint32_t kKeyRight = 205;
constexpr uint32_t kKeyDown = 208;
constexpr uint32_t kKeyX = 45;
constexpr uint32_t kKeyY = 21;
constexpr uint32_t kKeyZ = 44;

// Bits of the mask that GUI::GetMouseButtons returns, not scan codes like the keys above.
constexpr uint32_t kLeftButton = 0x100;
constexpr uint32_t kMiddleButton = 0x400;

// Rotates every row of the transform, the position row included.
void RotateAll(Mat34& m, float angle, Mat3& (Mat3::*rotate)(float)) {
  (m.*rotate)(angle);
  // The position is put into the first row of a scratch matrix so that the same Mat3 rotation can
  // turn it. Without this the axes would turn but the position would stay, and the model would
  // spin in place instead of around the origin.
  Mat3 position{m.T, Vec3::Zero, Vec3::Zero};
  (position.*rotate)(angle);
  m.T = position.R0;
}

}  // namespace

// Used by the dialog factory, which has no file name to pass; the name comes from the program's
// start settings.
eViewerDialog::eViewerDialog() : eViewerDialog(Core::GetViewerStartResource()) {}

eViewerDialog::eViewerDialog(std::string fileName) : fileName_(std::move(fileName)) {
  const eCamera& camera = eCamera::Perspective();
  // The starting eye and target are kept for the page's whole life. ApplyCamera works out each
  // view from them together with pan and zoom, so repeated moves do not build up rounding errors
  // and kCentre can return to the start.
  eye0 = camera.GetEye();
  target0 = camera.GetTarget();
  kind_ = KindOf(fileName_);
}

eViewerDialog::~eViewerDialog() {
  ReleaseSkeleton();
  // Common textures are read for a texture map alone, so they are released for that kind alone.
  if (kind_ == KindTextureMap) Bitmap::ReleaseCommonTextures();
}

// Decides the kind from the lower-cased extension, dot included, so "Tank.MDL" gives KindModel. An
// extension not listed gives KindNone, which CheckFile reports as an unsupported type.
eViewerDialog::eKind eViewerDialog::KindOf(const std::string& fileName) {
  std::string extension = eResourceName::GetPartOf(eResourceName(fileName).str(), eResourceName::PartExtension);
  // The character is taken as unsigned because std::tolower is undefined for negative values,
  // which a plain char above 127 can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mdl") return KindModel;
  if (extension == ".ply") return KindMesh;
  if (extension == ".etf") return KindTextureMap;
  if (extension == ".ebm") return KindBitmap;
  return KindNone;
}

// Existence is tested before the type, so a missing file with an unknown extension is reported as
// not found. On false, errorText holds the message for ShowError.
bool eViewerDialog::CheckFile() {
  if (fileName_.empty() || !IO::Repository::Exists(eResourceName(fileName_))) {
    errorText = (eFormat("File %1% not found") << fileName_).GetText();
    return false;
  }
  if (kind_ == KindNone) {
    errorText = (eFormat("File %1%: type not supported") << fileName_).GetText();
    return false;
  }
  return true;
}

// Returns false with errorText set, whether the file was refused by CheckFile or its loading
// threw. An error of another type than Error::eCustom passes through to the caller.
bool eViewerDialog::LoadFile() {
  if (!CheckFile()) return false;
  // A damaged file is the designer's to mend: its error is shown like a
  // missing file's, and closing the message quits.
  try {
    const Error::eQuietScope quiet;
    Load();
  } catch (const Error::eCustom& error) {
    Error::Clear();
    // The skeleton is stored in its member before it is filled, so a throw in the middle of
    // loading can leave a half-read one there. Dropping it keeps the draw code from using it.
    ReleaseSkeleton();
    errorText = error.location.empty() ? error.message : error.message + " (" + error.location + ")";
    return false;
  }
  return true;
}

void eViewerDialog::ShowError(const std::string& message) {
  errorText = message;
  Core::eLogMessage(Core::eLogMessage::Message) << "[ERV] " << message << "\n";
  eMessageBox* box = nullptr;
  try {
    const Error::eQuietScope quiet;
    box = GUI::ShowMessage(message);
  } catch (const Error::eCustom& error) {
    // A game folder without the skin's pictures cannot show the box; the
    // user could never close it, so the viewer quits at once.
    Error::Clear();
    Core::eLogMessage(Core::eLogMessage::Message) << "[ERV] " << error.message << "\n";
  }
  if (box) {
    // The box's notification 3 arrives at this page as kQuit.
    box->MapNotify(this, 3, kQuit);
  } else {
    eNotifyInfo quit{0, kQuit};
    OnNotify(quit);
  }
}

void eViewerDialog::Create() {
  eDialogPage::Create();
  // The page takes its full size before anything loads, because PlaceSprite centres the sprite on
  // GetSize during the load.
  if (eDialog* desktop = GUI::GetDesktop()) Resize(desktop->GetSize().x, desktop->GetSize().y);
  // Textures at the best quality there is.
  if (const size_t presets = Bitmap::GetQualityPresetCount(); presets > 0) {
    Bitmap::SelectQualityPreset(Bitmap::GetQualityPreset(presets - 1).name);
  }
  // On failure Create ends here, without a panel, a statistics text or a quant subscription. The
  // handlers that use the panel therefore test it for null.
  if (!LoadFile()) {
    // Nothing to view: the message alone, Esc and closing it quit.
    BindKey(kKeyEscape | kAnyShift | kAnyCtrl | kAnyAlt | Device::Input::kAnyDouble, kQuit, this);
    ShowError(errorText);
    return;
  }

  // No scene sets the lights here: the model gets the renderer's default
  // sun and ambient light, or it would draw black.
  Render::InitLights();

  auto* name = CreateStaticText(this, fileName_, {0, 0});
  name->SetLocation({GetSize().x - name->GetSize().x, 0});
  statsText = CreateStaticText(this, "", {0, 0});
  statsText->SetLocation({GetSize().x - statsText->GetSize().x - 200, 20});
  statsText->SetVisible(false);

  // Built after LoadFile, since both the constructor and Create depend on whether a skeleton was
  // loaded.
  panel = new eAnimationPanel(this, skeleton);
  panel->Create(skeleton != nullptr);
  // Pairs of a panel code and the page command it becomes. With this mapping a panel button
  // reaches OnNotify in the same way as a key.
  const int32_t codes[][2] = {{eAnimationPanel::kPlay, kPlay},           {eAnimationPanel::kPause, kPause},
                              {eAnimationPanel::kResume, kResume},       {eAnimationPanel::kStop, kStop},
                              {eAnimationPanel::kNextFrame, kNextFrame}, {eAnimationPanel::kPrevFrame, kPrevFrame},
                              {eAnimationPanel::kBegin, kBegin},         {eAnimationPanel::kEnd, kEnd},
                              {eAnimationPanel::kSliderMoved, kSlider},  {eAnimationPanel::kReverseChanged, kReverse}};
  for (const auto& code : codes) panel->MapNotify(this, code[0], code[1]);
  panel->SetVisible(false);
  // A skeleton's slider counts percent; a sprite's, its frames.
  if (spriteDialog) {
    // The slider's top value is the last frame's index, so a sprite of 8 frames gets 7.
    panel->SetFrameCount(spriteDialog->GetFrameCount() - 1);
  } else if (skeleton) {
    panel->SetFrameCount(100);
  }

  // Single presses whatever the modifiers (the steps read them); Esc also
  // when repeated.
  const uint32_t single = kAnyShift | kAnyCtrl | kAnyAlt;
  BindKey(kKeyEscape | single | Device::Input::kAnyDouble, kQuit, this);
  const std::pair<uint32_t, int32_t> keys[] = {{kKeyC, kCentre},     {kKeyPeriod, kNextPage}, {kKeyComma, kPrevPage},
                                               {kKeyB, kBackground}, {kKeyR, kToggleRects},   {kKeyA, kTogglePanel},
                                               {kKeyLeft, kLeft},    {kKeyRight, kRight},     {kKeyUp, kUp},
                                               {kKeyDown, kDown},    {kKeyGrayPlus, kZoomIn}, {kKeyGrayMinus, kZoomOut},
                                               {kKeyF1, kHelp},      {kKeyS, kStatistics}};
  for (const auto& [key, command] : keys) BindKey(key | single, command, this);
  // Without this subscription HandleEvent would get no quants from here, and neither the
  // animations nor the panel's slider would advance.
  Subscribe(kEventQuant);
}

void eViewerDialog::OnActivated() {
  eDialogPage::OnActivated();
  GUI::SetResolution(5);
}

// Gives back the creator's reference and clears the pointer, so a second call does nothing. The
// loaders call it first, the failure path and the destructor call it too.
void eViewerDialog::ReleaseSkeleton() {
  if (!skeleton) return;
  skeleton->Release();
  skeleton = nullptr;
}

void eViewerDialog::Load() {
  switch (kind_) {
    case KindModel:
      LoadModel();
      break;
    case KindMesh:
      LoadMesh();
      break;
    case KindTextureMap:
      LoadTextureMap();
      break;
    case KindBitmap:
      LoadBitmap();
      break;
    default:
      break;
  }
}

// Walks the file's top-level blocks and reads the first one named "skeleton"; further skeletons
// and blocks with other names are skipped. Views are bound once the reader is closed. A file
// without such a block leaves skeleton null, which the drawing, statistics and animation code
// accept.
void eViewerDialog::LoadModel() {
  ReleaseSkeleton();
  eSDLReader reader{eResourceName(fileName_)};
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) == "skeleton" && !skeleton) {
      // A new counted object comes with the creator's reference.
      skeleton = new eSkeleton();
      skeleton->Load(reader);
      reader.ExpectBlockEnd();
    } else {
      reader.SkipBlock(false);
    }
  }
  reader.Close();
  if (skeleton) skeleton->BindViews();
}

// Hangs the mesh on a new, otherwise empty skeleton, so that drawing, turning and counting work
// the same for meshes and models. A resource that is no ePolyView leaves skeleton null.
void eViewerDialog::LoadMesh() {
  ReleaseSkeleton();
  eResourceName file(fileName_);
  // A name relative to the current folder (as the command line gives it)
  // is made whole first: it would read below the mesh's folder otherwise.
  if (!file.str().empty() && file.str()[0] != '/' && file.str()[0] != '@') {
    file = eResourceName::FromFileName(file.ToFileName());
  }
  // A mesh names its materials relative to its own folder: that folder is
  // the current one while it loads, whatever the load throws.
  struct eFolderScope {
    explicit eFolderScope(const eResourceName& name) {
      IO::System::PushPath(eResourceName(name.GetPart(eResourceName::PartFolder)).ToFileName());
    }
    ~eFolderScope() { IO::System::PopPath(); }
    eFolderScope(const eFolderScope&) = delete;
    eFolderScope& operator=(const eFolderScope&) = delete;
  };
  // Declared outside the inner block so that the reference outlives the folder change and keeps
  // the view alive until it is attached.
  tRef<eResource> resource;
  {
    const eFolderScope folder(file);
    resource = IO::Repository::GetResource(file);
  }
  auto* view = dynamic_cast<ePolyView*>(resource.Get());
  if (!view) return;
  skeleton = new eSkeleton();
  skeleton->AttachView(view, 0, true);
}

void eViewerDialog::LoadTextureMap() {
  Bitmap::ReadCommonTextures(fileName_);
  // With no pages read there is no sprite dialog, and the page commands then do nothing.
  if (Bitmap::GetCommonPages().empty()) return;
  spriteDialog = new eSpriteDialog();
  spriteDialog->Create(this);
  ShowPage();
}

// Puts the page at pageIndex into sprite slot 0. The paging commands step the index without a
// check and rely on the clamp here: with 3 pages, going on from index 2 gives 3, which becomes 2
// again.
void eViewerDialog::ShowPage() {
  const auto& pages = Bitmap::GetCommonPages();
  if (!spriteDialog || pages.empty()) return;
  pageIndex = std::clamp(pageIndex, 0, static_cast<int32_t>(pages.size()) - 1);
  tRef<eSpriteFromSurface> sprite = eSpriteFromSurface::Make(pages[static_cast<size_t>(pageIndex)]);
  spriteDialog->SetSprite(0, sprite.Get());
  spriteDialog->SetCurrent(0);
  const tPoint2<int> size = spriteDialog->GetPreferredSize();
  spriteDialog->Resize(size.x, size.y);
  // The unzoomed size is remembered before kZoom is raised, because that command computes the
  // shown size from it. A page 256 wide at zoom 2 is shown 512 wide, so the zoom survives a page
  // change.
  spriteBaseSize = size;
  eNotifyInfo zoomed{0, kZoom};
  OnNotify(zoomed);
}

void eViewerDialog::LoadBitmap() {
  spriteDialog = new eSpriteDialog();
  spriteDialog->Create(this);
  spriteDialog->SetFX(0, eResourceName::GetPartOf(fileName_, eResourceName::PartNoExtension), 0);
  const tPoint2<int> size = spriteDialog->GetPreferredSize();
  spriteDialog->Resize(size.x, size.y);
  spriteBaseSize = size;
  PlaceSprite();
  if (eSprite* sprite = spriteDialog->GetSprite()) {
    // Stopped on its first frame until the panel plays it.
    sprite->ControlTimers(Sprite::eTimerState::Pause);
    spriteDialog->SetFrame(0);
  }
}

// Centres the sprite and shifts it against pan. On a page 800 wide, a sprite 200 wide starts at
// 300, and a pan.x of 40 moves it to 260. A sprite larger than the page gets a negative start and
// overhangs both sides. Must be called after each change of size or pan.
void eViewerDialog::PlaceSprite() {
  if (!spriteDialog) return;
  const tPoint2<int>& size = spriteDialog->GetSize();
  spriteDialog->SetLocation(
      {(GetSize().x - size.x) / 2 - static_cast<int>(pan.x), (GetSize().y - size.y) / 2 - static_cast<int>(pan.y)});
}

Mat34 eViewerDialog::DrawMatrix() const {
  Mat34 m = transform;
  // A mesh is mirrored by negating its second row, on the copy only. If transform itself were
  // changed, each frame would flip it again and Turn would rotate a mirrored matrix.
  if (kind_ == KindMesh) m.R1 = Vec3(-m.R1.x, -m.R1.y, -m.R1.z);
  return m;
}

void eViewerDialog::DrawContent(GUI::eDrawContext& context) {
  eDialogPage::DrawContent(context);
  Render::eContext* render = context.GetRenderContext();
  if (render) render->clearColour = background.GetValue();
  if (skeleton && render) {
    skeleton->SetLocalMatrix(DrawMatrix());
    // The normal pass alone: no shadow or fog submissions from here.
    const uint32_t passes = Render::SetPassMask(Render::PASS_NORMAL);
    skeleton->Draw(*render);
    Render::SetPassMask(passes);
  }
}

void eViewerDialog::Paint(GUI::eDrawContext& context, int pass) {
  eDialogPage::Paint(context, pass);
  // Drawn after the base class has painted, so the frames lie over its output, and in pass 0 alone
  // so that they are drawn once.
  if ((flags & kVisible) && pass == 0 && showRects) DrawRects(context);
}

// Page rectangles are in unzoomed pixels, so each edge is scaled by zoom and then offset by the
// sprite dialog's location. With the dialog at x 100 and zoom 1.5, a left edge of 10 is drawn at
// 115.
void eViewerDialog::DrawRects(GUI::eDrawContext& context) const {
  const auto& pages = Bitmap::GetCommonPages();
  if (!spriteDialog || pages.empty() || pageIndex >= static_cast<int32_t>(pages.size())) return;
  const tPoint2<int> at = spriteDialog->GetLocation();
  const auto scaled = [this](int v) { return static_cast<int>(static_cast<float>(v) * zoom); };
  constexpr uint32_t kGrey = 0xFF646464u;
  for (const Rect& r : pages[static_cast<size_t>(pageIndex)].rects) {
    context.DrawFrame(
        Rect(at.x + scaled(r.left), at.y + scaled(r.top), at.x + scaled(r.right), at.y + scaled(r.bottom)), kGrey);
  }
}

void eViewerDialog::OpenColourPicker() {
  eDialog* picker = GUI::CreateDialogOnDesktop("color_browser_with_update");
  auto* server = dynamic_cast<DDA::eServer*>(picker);
  if (!server) return;
  DDA::eValue value;
  // The picker is given the current background before its notification is mapped, so it opens on
  // the colour in use and this write does not come back as a choice.
  value.Set(background);
  DDA::Set(*server, DDA::ePath("value"), value, nullptr);
  picker->MapNotify(this, 3, kBackgroundPicked);
}

void eViewerDialog::TakeColour(eDialog* picker) {
  auto* server = dynamic_cast<DDA::eServer*>(picker);
  if (!server) return;
  DDA::eValue value;
  eRGBAColor colour;
  // The background changes only if the value can be read and also converts to a colour; otherwise
  // the old one stays.
  if (DDA::Get(*server, DDA::ePath("value"), value, &typeid(eRGBAColor)) && value.Get(colour)) background = colour;
}

// Distance of one arrow key press. Ctrl is tested first, so it wins when Shift is held as well;
// ZoomFactor does the same.
float eViewerDialog::KeyStep() {
  const uint32_t modifiers = GUI::GetKeyModifiers();
  if (modifiers & kCtrl) return 25.0f;
  if (modifiers & kShift) return 1.0f;
  return 5.0f;
}

float eViewerDialog::ZoomFactor() {
  const uint32_t modifiers = GUI::GetKeyModifiers();
  if (modifiers & kCtrl) return 2.0f;
  if (modifiers & kShift) return 1.1f;
  return 1.3f;
}

// Pan is divided by zoom for both eye and target, so it shifts them equally and leaves the viewing
// direction alone: a pan.x of 40 at zoom 2 moves both by 20. The starting eye is divided too,
// which brings the camera nearer as zoom grows. Zoom must not be zero; the kZoom command clamps it
// before calling here.
void eViewerDialog::ApplyCamera() {
  Vec3 target;
  target.SetAddScaled(target0, pan, 1.0f / zoom);
  Vec3 eye = pan;
  eye.Add(eye0).Scale(1.0f / zoom);
  eCamera::Perspective().SetLookAt(eye, target, 0.0f, false);
}

// Adds the step to the rotation gathered so far, at 0.01 per unit, so a drag of 100 pixels turns
// by 1.0. The order Y, Z, X matters, as rotations about different axes do not commute.
void eViewerDialog::Turn() {
  RotateAll(transform, 0.01f * step[2], &Mat3::RotateY);
  RotateAll(transform, 0.01f * step[0], &Mat3::RotateZ);
  RotateAll(transform, 0.01f * step[1], &Mat3::RotateX);
}

void eViewerDialog::CountPolygons(int32_t& polygons, int32_t& passes, int32_t& vertices) const {
  polygons = passes = vertices = 0;
  if (!skeleton) return;
  // The skeleton is itself the root bone, and an explicit stack replaces recursion over its
  // children.
  std::vector<const eBone*> bones{skeleton};
  while (!bones.empty()) {
    const eBone* bone = bones.back();
    bones.pop_back();
    for (const auto& child : bone->GetChildren()) bones.push_back(child.Get());
    for (const ViewEntry& entry : bone->GetViews()) {
      const auto* view = dynamic_cast<const ePolyView*>(entry.view.Get());
      eMultiMesh* mesh = view ? view->GetMesh() : nullptr;
      if (!mesh) continue;
      for (const eMultiMesh::eSubMesh& sub : mesh->subMeshes) {
        // Submeshes without triangles are left out of the passes. Submeshes of 100, 0 and 50
        // triangles give 150 polygons and 2 passes, while the mesh's vertices are added once. A
        // mesh hung on two bones counts twice.
        if (!sub.info || sub.info->triangleCount == 0) continue;
        polygons += static_cast<int32_t>(sub.info->triangleCount);
        ++passes;
      }
      vertices += mesh->vertexCount;
    }
  }
}

void eViewerDialog::Statistics() {
  if (!skeleton || !statsText) return;
  // The figures are counted only when the text is about to appear, and stay as they are while it
  // is visible.
  if (!(statsText->flags & eDialog::kVisible)) {
    int32_t polygons = 0;
    int32_t passes = 0;
    int32_t vertices = 0;
    CountPolygons(polygons, passes, vertices);
    statsText->SetText((eFormat("PolyCount: <x(90)>%1%\nPassCount: <x(90)>%2%\nVertexCount: <x(90)>%3%")
                        << polygons << passes << vertices)
                           .GetText());
    const tPoint2<int> size = statsText->GetPreferredSize();
    statsText->Resize(size.x, size.y);
  }
  statsText->SetVisible(!(statsText->flags & eDialog::kVisible));
}

void eViewerDialog::AnimateSprite(int32_t command) {
  switch (command) {
    case kPlay:
    case kResume:
      spriteDialog->Play(panel->IsLoop(), command == kResume);
      break;
    case kStop:
    case kPause:
      // Stop and pause both just halt the timers here; the rewind that belongs to a stop is added
      // by Animate.
      if (eSprite* sprite = spriteDialog->GetSprite()) sprite->ControlTimers(Sprite::eTimerState::Pause);
      break;
    case kBegin:
    case kEnd:
      spriteDialog->SetFrame(command == kBegin ? 0 : spriteDialog->GetFrameCount() - 1);
      break;
    default:
      break;
  }
}

void eViewerDialog::Animate(int32_t command) {
  if (!panel) return;
  if (spriteDialog) {
    AnimateSprite(command);
    // A stop is followed by a jump to the start. A jump to either end would halt a running
    // animation, so it is resumed if the panel still reports a run that is not paused. The
    // recursion ends there, since kResume leads to no further command.
    if (command == kStop) Animate(kBegin);
    if ((command == kBegin || command == kEnd) && panel->IsPlaying() && !panel->IsPaused()) Animate(kResume);
    return;
  }
  if (!skeleton) return;
  Bone::eAnimationSystem& system = skeleton->GetAnimationSystem();
  const eTag name(panel->currentAnimation.c_str());
  // A skeleton plays backwards through a negative speed. Speed, direction and looping are read
  // from the panel at this moment, so a change reaches the animation with the next play or resume.
  const float speed = panel->IsReverse() ? -panel->speed : panel->speed;
  switch (command) {
    case kPlay:
      system.Animate(name, panel->IsLoop() ? 0x101 : 0x1, speed, 0);
      break;
    case kResume:
      system.Animate(name, panel->IsLoop() ? 0x102 : 0x2, speed, 0);
      break;
    case kStop:
    case kPause:
      system.Stop(name);
      break;
    case kBegin:
    case kEnd:
      system.SetFinalPose(name, command == kBegin ? 0x200 : 0x400);
      break;
    default:
      break;
  }
  if (command == kStop) Animate(kBegin);
  if ((command == kBegin || command == kEnd) && panel->IsPlaying() && !panel->IsPaused()) Animate(kResume);
}

void eViewerDialog::Seek(int32_t command) {
  if (!panel) return;
  if (spriteDialog) {
    const int32_t shown = spriteDialog->GetShownFrame();
    spriteDialog->SetFrame(command == kSlider ? panel->GetFrame() : command == kNextFrame ? shown + 1 : shown - 1);
    return;
  }
  if (!skeleton) return;
  Bone::eAnimationSystem& system = skeleton->GetAnimationSystem();
  const eTag name(panel->currentAnimation.c_str());
  Bone::eAnimator* animator = system.FindAnimator(name);
  if (command == kSlider) {
    const auto* animation = dynamic_cast<const Bone::eStateAnimation*>(system.FindAnimation(name));
    if (!animation || !animator) return;
    const int32_t frames = animation->GetFrames().GetLastFrame() + 1;
    // Turns the slider's percent into a frame, multiplying first because the division is between
    // integers. With 60 frames, 50 gives 30 and 33 gives 19, while dividing first would give 0 for
    // both. Without an animator there is nothing to position, and the slider has no effect.
    animator->Control(Bone::ANM_SET_POSITION, static_cast<float>(frames * panel->GetFrame() / 100));
    return;
  }
  if (!animator) return;
  animator->Control(Bone::ANM_SET_POSITION, animator->GetPosition() + (command == kNextFrame ? 1.0f : -1.0f));
}

void eViewerDialog::UpdatePanel() {
  if (!panel) return;
  const auto ended = [this] {
    eNotifyInfo info{0, eAnimationPanel::kRunEnded};
    panel->OnNotify(info);
  };
  if (spriteDialog) {
    // The sprite is brought up to date before its frame is read, so the panel shows the current
    // one.
    if (eSprite* sprite = spriteDialog->GetSprite()) sprite->UpdateFrame();
    const int32_t frame = spriteDialog->GetShownFrame();
    // The end of a run depends on direction: frame 0 when reversed, the last frame otherwise. A
    // looping sprite passes these frames without ending.
    const bool atEnd = panel->IsReverse() ? frame == 0 : frame == spriteDialog->GetFrameCount() - 1;
    if (atEnd && !panel->IsLoop()) ended();
    panel->SetFrame(frame);
    return;
  }
  if (!skeleton) return;
  Bone::eAnimationSystem& system = skeleton->GetAnimationSystem();
  const eTag name(panel->currentAnimation.c_str());
  const Bone::eAnimator* animator = system.FindAnimator(name);
  // A run without a running animator has ended.
  if (!animator) ended();
  const auto* animation = dynamic_cast<const Bone::eStateAnimation*>(system.FindAnimation(name));
  int32_t position = 0;
  if (animator && animation) {
    const int32_t frames = animation->GetFrames().GetLastFrame() + 1;
    // The reverse of the conversion in Seek: position 30 of 60 frames puts the slider at 50. With
    // no animator or no state animation the slider shows 0.
    position = static_cast<int32_t>(animator->GetPosition() * 100.0f / static_cast<float>(frames));
  }
  panel->SetFrame(position);
}

void eViewerDialog::HandleEvent(eEvent& event) {
  if (event.id == kEventQuant) {
    // The per-quant step the scene takes in the editor: systems registered
    // meanwhile join, every active one advances.
    eQuantable<Bone::eAnimationSystem>::Flush();
    eQuantable<Bone::eAnimationSystem>::Run();
    eQuantable<Bone::eAnimationSystem>::Flush();
    // Comes after the animations have advanced, so the slider shows this quant's position and not
    // the previous one.
    UpdatePanel();
  }
  eDialogPage::HandleEvent(event);
}

void eViewerDialog::OnMouseMove(const eInputEvent& message) {
  tPoint2<int> mouse{0, 0};
  GUI::GetMousePosition(mouse);
  // Old position minus new, so the values run against the mouse. Dragging from x 100 to 110 gives
  // -10, and as PlaceSprite subtracts pan, the sprite moves 10 to the right with the cursor.
  const float dx = static_cast<float>(lastMouse.x - mouse.x);
  const float dy = static_cast<float>(lastMouse.y - mouse.y);
  // Stored even when no button is down; otherwise a drag would begin with a jump from the place
  // where the last one ended.
  lastMouse = mouse;
  const uint32_t buttons = GUI::GetMouseButtons();
  if (buttons != 0) {
    const uint32_t modifiers = GUI::GetKeyModifiers();
    const bool alt = (modifiers & kAlt) != 0;
    int32_t command = kMove;
    // The left button moves, even together with others; any other button turns. While turning, a
    // held X, Y or Z key limits the turn to that axis, with both mouse directions added together,
    // and X is tested before Y and Z.
    if (buttons & kLeftButton) {
      if (alt) {
        step[0] = 0.0f, step[1] = 0.0f, step[2] = -(dx + dy);
      } else {
        step[0] = dx, step[1] = dy, step[2] = 0.0f;
      }
    } else {
      command = kTurn;
      if (GUI::IsKeyDown(kKeyX)) {
        step[0] = 0.0f, step[1] = dx + dy, step[2] = 0.0f;
      } else if (GUI::IsKeyDown(kKeyY)) {
        step[0] = 0.0f, step[1] = 0.0f, step[2] = -(dx + dy);
      } else if (GUI::IsKeyDown(kKeyZ)) {
        step[0] = dx + dy, step[1] = 0.0f, step[2] = 0.0f;
      } else if (alt) {
        step[0] = 0.0f, step[1] = 0.0f, step[2] = -(dx + dy);
      } else {
        step[0] = dx, step[1] = dy, step[2] = 0.0f;
      }
    }
    // Here Shift wins over Ctrl, the other way round from KeyStep and ZoomFactor.
    const float scale = (modifiers & kShift) ? 0.5f : (modifiers & kCtrl) ? 2.0f : 1.0f;
    for (float& s : step) s *= scale;
    eNotifyInfo info{0, command};
    OnNotify(info);
  }
  eDialogPage::OnMouseMove(message);
}

void eViewerDialog::OnWheel(int32_t steps) {
  if (GUI::GetMouseButtons() & kMiddleButton) return;
  // Only the sign of steps counts, so a fast spin reported as 3 steps changes zoom by one factor.
  // The limits are applied by the kZoom command raised next.
  zoom = steps > 0 ? zoom * ZoomFactor() : zoom / ZoomFactor();
  eNotifyInfo info{0, kZoom};
  OnNotify(info);
}

// Carries out each command of the page. Some cases set up values and call OnNotify again with
// kMove or kZoom, so the camera and sprite are adjusted in one place. Unknown commands go to the
// base class and return early, leaving the camera and step untouched.
void eViewerDialog::OnNotify(eNotifyInfo& info) {
  switch (info.command) {
    case kQuit: {
      ActiveTemplate::eContext context;
      ActiveTemplate::Execute(context, "q");
      break;
    }
    case kMove:
      pan.Add(Vec3(step[0], step[1], step[2]));
      ApplyCamera();
      PlaceSprite();
      break;
    case kZoom:
      zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
      ApplyCamera();
      if (spriteDialog) {
        // Scaled from the unzoomed size and not from the present one, so rounding does not add up
        // over many zoom steps.
        spriteDialog->Resize(static_cast<int>(static_cast<float>(spriteBaseSize.x) * zoom),
                             static_cast<int>(static_cast<float>(spriteBaseSize.y) * zoom));
        PlaceSprite();
      }
      break;
    case kTurn:
      Turn();
      break;
    case kCentre: {
      // Resets the view alone; the page shown and the background stay. The kZoom that follows
      // applies the new values to camera and sprite.
      zoom = 1.0f;
      pan = Vec3::Zero;
      transform = Mat34::Identity;
      eNotifyInfo zoomed{0, kZoom};
      OnNotify(zoomed);
      break;
    }
    case kNextPage:
    case kPrevPage:
      if (!spriteDialog || Bitmap::GetCommonPages().empty()) break;
      pageIndex += info.command == kNextPage ? 1 : -1;
      ShowPage();
      break;
    case kBackground:
      OpenColourPicker();
      break;
    case kBackgroundPicked:
      TakeColour(info.source);
      break;
    case kToggleRects:
      showRects = !showRects;
      break;
    case kPlay:
    case kStop:
    case kPause:
    case kResume:
    case kBegin:
    case kEnd:
      Animate(info.command);
      break;
    case kNextFrame:
    case kPrevFrame:
    case kSlider:
      Seek(info.command);
      break;
    case kReverse:
      // Retime runs only when the direction really changes. Skeletons are not handled here, as
      // Animate reads the direction itself.
      if (spriteDialog && panel && spriteDialog->reverse != panel->IsReverse()) {
        spriteDialog->reverse = panel->IsReverse();
        spriteDialog->Retime();
      }
      break;
    case kTogglePanel:
      // The panel can be shown only when there is something to play, an animated sprite or a
      // skeleton with animations.
      if (panel && ((spriteDialog && spriteDialog->IsAnimated()) ||
                    (skeleton && skeleton->GetAnimationSystem().HasAnimations()))) {
        panel->SetVisible((panel->eDialog::flags & eDialog::kVisible) == 0);
      }
      break;
    case kLeft:
    case kRight:
    case kUp:
    case kDown: {
      const float s = KeyStep();
      const bool horizontal = info.command == kLeft || info.command == kRight;
      // Left and up are positive because pan is subtracted when the sprite is placed: Left adds 5
      // to pan.x and the sprite moves 5 to the left.
      const float signed_ = (info.command == kLeft || info.command == kUp) ? s : -s;
      step[0] = horizontal ? signed_ : 0.0f;
      step[1] = horizontal ? 0.0f : signed_;
      step[2] = 0.0f;
      eNotifyInfo moved{0, kMove};
      OnNotify(moved);
      break;
    }
    case kZoomIn:
    case kZoomOut: {
      zoom = info.command == kZoomIn ? zoom * ZoomFactor() : zoom / ZoomFactor();
      eNotifyInfo zoomed{0, kZoom};
      OnNotify(zoomed);
      break;
    }
    case kStatistics:
      Statistics();
      break;
    case kHelp: {
      auto* help = new eHelpDialog();
      help->SetParent(this);
      help->Create();
      break;
    }
    default:
      eDialogPage::OnNotify(info);
      return;
  }
  eCamera::Perspective().Update("viewer");
  // A step is used up by the command it was set for. Left in place, it would be applied again by a
  // later kMove or kTurn that sets none.
  step[0] = step[1] = step[2] = 0.0f;
}

namespace {
// Makes the page available to the dialog factory under the name "viewer"; it opens the file given
// at program start.
const GUI::eDialogRegistrar g_viewer("viewer", []() -> eDialog* { return new eViewerDialog(); });
}  // namespace

}  // namespace ERV
