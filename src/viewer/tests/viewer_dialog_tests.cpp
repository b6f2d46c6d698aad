#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/skeleton.h"
#include "bone/state_animation.h"
#include "bone/tests/animation_test_support.h"
#include "bone/tests/anm_writer.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/version.h"
#include "dda/server.h"
#include "dda/value.h"
#include "device/key_code.h"
#include "gui/device_state.h"
#include "gui/gui_frame.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "io/repository.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/image/bitmap_manager.h"
#include "render/image/texture_quality.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "startup/core_init.h"
#include "testsupport/io/text_data.h"
#include "testsupport/temp_folder.h"
#include "view/tests/ply_fixtures.h"
#include "viewer/animation_panel.h"
#include "viewer/help_dialog.h"
#include "viewer/sprite_dialog.h"
#include "viewer/sprite_from_surface.h"
#include "viewer/viewer_dialog.h"

namespace {

using ERV::eViewerDialog;

// Counts the requests to quit (the command "q").
class eQuitCounter : public eEventable {
 public:
  eQuitCounter() { Subscribe(Core::kEventExitRequest); }
  void HandleEvent(eEvent& event) override {
    if (event.id == Core::kEventExitRequest) ++count;
    eEventable::HandleEvent(event);
  }
  int count = 0;
};

class Viewer : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::PutStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    GuiTests::PutStrip("/interface/test/", "combo_button", 5, 12, 12, [](int, int, int) { return 0xFF102030u; });
    IoTests::PutMemoryFile("resource/test/pair.ply", ViewTests::TrianglePair().Bytes());
    IoTests::PutMemoryFile("resource/test/model.mdl", R"({Skeleton {Bone "body" {VolumeView "/test/pair.ply"}}})");
    reads_.keyModifiers = [this] { return modifiers_; };
    reads_.mouseButtons = [this] { return buttons_; };
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyDown = [this](uint32_t code) { return code == held_; };
    GUI::SetDeviceReadsForTests(&reads_);
  }
  void TearDown() override {
    GUI::SetDeviceReadsForTests(nullptr);
    if (page_) page_->Destroy();
    eWidgetTest::TearDown();
  }

  eViewerDialog& Open(const std::string& name) {
    page_ = new eViewerDialog(name);
    page_->SetParent(desktop_);
    page_->Create();
    return *page_;
  }
  void Command(int32_t command) {
    eDialog::eNotifyInfo info{0, command};
    page_->OnNotify(info);
  }
  // A mouse move to (x, y) from the last position.
  void MoveMouseTo(int x, int y) {
    mouse_ = {x, y};
    page_->OnMouseMove(Device::Input::eInputEvent{});
  }

  eViewerDialog* page_ = nullptr;
  GUI::eDeviceReads reads_;
  uint32_t modifiers_ = 0;
  uint32_t buttons_ = 0;
  uint32_t held_ = 0;
  tPoint2<int> mouse_{0, 0};
};

TEST_F(Viewer, FileKindsComeFromTheExtensionInAnyCase) {
  EXPECT_EQ(eViewerDialog::KindOf("/a/b.MDL"), eViewerDialog::KindModel);
  EXPECT_EQ(eViewerDialog::KindOf("b.ply"), eViewerDialog::KindMesh);
  EXPECT_EQ(eViewerDialog::KindOf("b.Etf"), eViewerDialog::KindTextureMap);
  EXPECT_EQ(eViewerDialog::KindOf("b.ebm"), eViewerDialog::KindBitmap);
  EXPECT_EQ(eViewerDialog::KindOf("b.bmp"), eViewerDialog::KindNone);
  EXPECT_EQ(eViewerDialog::KindOf("mdl"), eViewerDialog::KindNone);
}

// A file the viewer cannot show says why in a message; closing the message
// quits, and nothing is loaded.
TEST_F(Viewer, AFileItCannotShowSaysWhyAndClosingTheMessageQuits) {
  IoTests::PutMemoryFile("resource/test/picture.bmp", "BM");
  IoTests::PutMemoryFile("resource/test/broken.mdl", R"({Skeleton {Bone "body" )");
  IoTests::PutMemoryFile("resource/test/refused.ply", ViewTests::ePlyWriter().Tag("JUNK").U32(0).Bytes());
  struct eCase {
    const char* file;
    const char* message;
  };
  const eCase cases[] = {{"/test/missing.mdl", "File /test/missing.mdl not found"},
                         {"/test/picture.bmp", "File /test/picture.bmp: type not supported"},
                         {"/test/broken.mdl", "Block terminator expected!"},
                         {"/test/refused.ply", "Invalid chunk in .PLY file!"}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.file);
    eQuitCounter quits;
    eViewerDialog& page = Open(c.file);
    EXPECT_NE(page.errorText.find(c.message), std::string::npos) << page.errorText;
    EXPECT_EQ(page.skeleton, nullptr);
    eMessageBox* box = nullptr;
    for (eDialog* child : desktop_->GetChildren()) {
      if (auto* message = dynamic_cast<eMessageBox*>(child)) box = message;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(quits.count, 0);
    box->RaiseNotify(3);
    EXPECT_EQ(quits.count, 1);
    box->Destroy();
    page_->Destroy();
    page_ = nullptr;
  }
}

// A mesh names its materials by file names relative to its own folder: the
// viewer opens it with that folder current, as the scene does, whether the
// mesh is a crafted one beside its material (named from the game folder or
// from the working folder) or the shipped sky dome.
TEST_F(Viewer, AMeshFindsTheMaterialsBesideIt) {
  ViewTests::ePlyWriter dome;
  dome.Bounds(0, 0, 0, 1, 1, 0).Mesh(ViewTests::kFormatXyzNormal, 0, 2, 0x401).Str("dome.mtl").Vert(4, 24, 0);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners) dome.Position(c[0], c[1], 0).F32(0).F32(0).F32(1);
  dome.Indices({0, 1, 2, 2, 1, 3});
  IoTests::PutMemoryFile("resource/test/dome/dome.ply", dome.Bytes());
  IoTests::PutMemoryFile("resource/test/dome/dome.mtl", "{material simple}");
  IO::Repository::Mount(std::string(KESTRAND_SAMPLE_DATA) + "/resource/interface/scene/sky/",
                        "resource/interface/scene/sky/");
  // The command line's form too: relative to the working folder.
  for (const char* file : {"/test/dome/dome.ply", "resource/test/dome/dome.ply", "/interface/scene/sky/sky.ply"}) {
    SCOPED_TRACE(file);
    eViewerDialog& page = Open(file);
    EXPECT_EQ(page.errorText, "");
    ASSERT_NE(page.skeleton, nullptr);
    int32_t polygons = 0;
    int32_t passes = 0;
    int32_t vertices = 0;
    page.CountPolygons(polygons, passes, vertices);
    EXPECT_GT(polygons, 0);
    page_->Destroy();
    page_ = nullptr;
  }
}

TEST_F(Viewer, ZoomStaysWithinItsRangeWhateverTheWheelDoes) {
  eViewerDialog& page = Open("/test/model.mdl");
  for (int i = 0; i < 100; ++i) page.OnWheel(1);
  EXPECT_FLOAT_EQ(page.zoom, 20.0f);
  for (int i = 0; i < 100; ++i) page.OnWheel(-1);
  EXPECT_FLOAT_EQ(page.zoom, 0.05f);
  // With the middle button down the wheel does nothing.
  buttons_ = 0x400;
  page.OnWheel(1);
  EXPECT_FLOAT_EQ(page.zoom, 0.05f);
  buttons_ = 0;
  Command(eViewerDialog::kCentre);
  EXPECT_FLOAT_EQ(page.zoom, 1.0f);
}

TEST_F(Viewer, ArrowsMoveByFiveOrOneWithShiftOrTwentyFiveWithCtrl) {
  eViewerDialog& page = Open("/test/model.mdl");
  struct eCase {
    uint32_t modifiers;
    int32_t command;
    Vec3 pan;
  };
  const eCase cases[] = {{0, eViewerDialog::kLeft, {5, 0, 0}},
                         {Device::Input::kShift, eViewerDialog::kLeft, {1, 0, 0}},
                         {Device::Input::kCtrl, eViewerDialog::kLeft, {25, 0, 0}},
                         {Device::Input::kCtrl | Device::Input::kShift, eViewerDialog::kRight, {-25, 0, 0}},
                         {0, eViewerDialog::kUp, {0, 5, 0}},
                         {0, eViewerDialog::kDown, {0, -5, 0}}};
  for (const eCase& c : cases) {
    Command(eViewerDialog::kCentre);
    modifiers_ = c.modifiers;
    Command(c.command);
    EXPECT_FLOAT_EQ(page.pan.x, c.pan.x) << c.command << " " << c.modifiers;
    EXPECT_FLOAT_EQ(page.pan.y, c.pan.y) << c.command << " " << c.modifiers;
    // The camera looks at the moved point, and the step is spent.
    EXPECT_FLOAT_EQ(eCamera::Perspective().GetTarget().x, page.target0.x + c.pan.x);
    EXPECT_EQ(page.step[0], 0.0f);
  }
  // Zoom moves the eye toward the origin and keeps the look-at point up to
  // the pan.
  modifiers_ = 0;
  Command(eViewerDialog::kCentre);
  Command(eViewerDialog::kZoomIn);
  EXPECT_FLOAT_EQ(page.zoom, 1.3f);
  EXPECT_NEAR(eCamera::Perspective().GetEye().z, page.eye0.z / 1.3f, 1e-3f);
}

// The reference: rows of the identity turned by the Part's table, one axis
// per held key.
TEST_F(Viewer, TheRightButtonTurnsAboutTheAxisOfTheHeldKey) {
  eViewerDialog& page = Open("/test/model.mdl");
  struct eCase {
    uint32_t held;  // scan code of X, Y, Z or none
    uint32_t modifiers;
    Mat3& (Mat3::*rotate)(float);
    float sign;
  };
  const eCase cases[] = {{45, 0, &Mat3::RotateX, 1.0f},
                         {21, 0, &Mat3::RotateY, -1.0f},
                         {44, 0, &Mat3::RotateZ, 1.0f},
                         {0, Device::Input::kAlt, &Mat3::RotateY, -1.0f}};
  for (const eCase& c : cases) {
    Command(eViewerDialog::kCentre);
    page.transform.T = Vec3(1, 2, 3);
    held_ = c.held;
    modifiers_ = c.modifiers;
    mouse_ = {100, 100};
    buttons_ = 0;
    page.OnMouseMove(Device::Input::eInputEvent{});  // no button: only remembered
    EXPECT_FLOAT_EQ(page.transform.R0.x, 1.0f);
    buttons_ = 0x200;
    MoveMouseTo(90, 80);  // dx + dy = 30
    Mat3 expected = Mat3::Identity;
    (expected.*c.rotate)(0.01f * 30.0f * c.sign);
    Mat3 position{Vec3(1, 2, 3), Vec3::Zero, Vec3::Zero};
    (position.*c.rotate)(0.01f * 30.0f * c.sign);
    for (int r = 0; r < 3; ++r) {
      const Vec3& got = (&page.transform.R0)[r];
      const Vec3& want = (&expected.R0)[r];
      EXPECT_NEAR(got.x, want.x, 1e-5f) << c.held << " row " << r;
      EXPECT_NEAR(got.y, want.y, 1e-5f) << c.held << " row " << r;
      EXPECT_NEAR(got.z, want.z, 1e-5f) << c.held << " row " << r;
    }
    EXPECT_NEAR(page.transform.T.x, position.R0.x, 1e-5f) << c.held;
    EXPECT_NEAR(page.transform.T.y, position.R0.y, 1e-5f) << c.held;
    EXPECT_NEAR(page.transform.T.z, position.R0.z, 1e-5f) << c.held;
  }
  // The left button moves instead, Shift halving the step.
  Command(eViewerDialog::kCentre);
  held_ = 0;
  modifiers_ = Device::Input::kShift;
  buttons_ = 0x100;
  MoveMouseTo(80, 60);  // from (90, 80): dx 10, dy 20
  EXPECT_FLOAT_EQ(page.pan.x, 5.0f);
  EXPECT_FLOAT_EQ(page.pan.y, 10.0f);
}

TEST_F(Viewer, AMeshIsDrawnWithItsSecondAxisMirroredAModelIsNot) {
  {
    eViewerDialog& page = Open("/test/pair.ply");
    ASSERT_NE(page.skeleton, nullptr);
    const Mat34 m = page.DrawMatrix();
    EXPECT_EQ(m.R1.y, -1.0f);
    EXPECT_EQ(m.R0.x, 1.0f);
    EXPECT_EQ(m.R2.z, 1.0f);
    page_->Destroy();
    page_ = nullptr;
  }
  eViewerDialog& page = Open("/test/model.mdl");
  ASSERT_NE(page.skeleton, nullptr);
  EXPECT_EQ(page.DrawMatrix().R1.y, 1.0f);
}

// (With a bitmap S does nothing: ABitmapIsCentredAndFollowsZoomAndMove.)
TEST_F(Viewer, StatisticsToggleWithASkeletonOnly) {
  eViewerDialog& page = Open("/test/pair.ply");
  ASSERT_NE(page.statsText, nullptr);
  Command(eViewerDialog::kStatistics);
  EXPECT_TRUE(page.statsText->flags & eDialog::kVisible);
  EXPECT_EQ(page.statsText->GetCaption(), "PolyCount: <x(90)>2\nPassCount: <x(90)>1\nVertexCount: <x(90)>4");
  Command(eViewerDialog::kStatistics);
  EXPECT_FALSE(page.statsText->flags & eDialog::kVisible);
}

}  // namespace

namespace {

TEST_F(Viewer, HelpShowsTheProgramsNameAndTheCommands) {
  eViewerDialog& page = Open("/test/model.mdl");
  Command(eViewerDialog::kHelp);
  ERV::eHelpDialog* help = nullptr;
  for (eDialog* child : page.GetChildren()) {
    if (auto* box = dynamic_cast<ERV::eHelpDialog*>(child)) help = box;
  }
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->GetSize(), (tPoint2<int>{450, 500}));
  std::vector<std::string> texts;
  for (eDialog* child : help->GetChildren()) {
    if (dynamic_cast<eStaticText*>(child)) texts.push_back(child->GetCaption());
  }
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], Core::GetAppTitle());
  EXPECT_EQ(texts.back(), ERV::eHelpDialog::kCommands);
  EXPECT_NE(texts.back().find("X + mouse + RBUTTON\t<x(180)>- rotate by x axis;"), std::string::npos);
}

}  // namespace

namespace {

// A model of one bone carrying the mesh and a two-frame animation moving
// it: Play from the panel starts it, the page's per-quant step runs it to
// its end, and the panel is told the run ended.
TEST_F(Viewer, AModelsAnimationPlaysFromThePanelAndEnds) {
  Core::GetQuantControl().SetQuantStep(20);
  IoTests::PutMemoryFile("resource/anim/spin.anm", BoneTests::SlidingBone(2, "body"));
  IoTests::PutMemoryFile("resource/test/spin.mdl", R"({Skeleton {Bone "body" {VolumeView "/test/pair.ply"}}
    {Animation {sequence "spin" {file "/anim/spin.anm"}}}})");
  eViewerDialog& page = Open("/test/spin.mdl");
  ASSERT_NE(page.skeleton, nullptr);
  ASSERT_NE(page.panel, nullptr);
  EXPECT_EQ(page.panel->animationNames, (std::vector<std::string>{"spin"}));
  EXPECT_EQ(page.panel->currentAnimation, "spin");
  // A with animations shows the panel.
  Command(eViewerDialog::kTogglePanel);
  EXPECT_TRUE(page.panel->eDialog::flags & eDialog::kVisible);

  page.panel->playButton->checked = true;
  page.panel->playButton->OnStateChanged();
  EXPECT_TRUE(page.panel->IsPlaying());
  EXPECT_NE(page.skeleton->GetAnimationSystem().FindAnimator(eTag("spin")), nullptr);
  eEvent quant;
  quant.id = eViewerDialog::kEventQuant;
  for (int i = 0; i < 10; ++i) page.HandleEvent(quant);
  EXPECT_EQ(page.skeleton->GetAnimationSystem().FindAnimator(eTag("spin")), nullptr);
  EXPECT_FALSE(page.panel->IsPlaying());
}

}  // namespace

namespace {

// A bitmap shows in the sprite dialog at its own size, centred, and follows
// zoom (its size times the zoom, truncated) and move (shifted by the pan).
TEST_F(Viewer, ABitmapIsCentredAndFollowsZoomAndMove) {
  GuiTests::PutStrip("/test/", "flag", 1, 20, 10, [](int, int, int) { return 0xFFFF0000u; });
  eViewerDialog& page = Open("/test/flag.ebm");
  EXPECT_EQ(page.errorText, "");
  ASSERT_NE(page.spriteDialog, nullptr);
  EXPECT_EQ(page.spriteBaseSize, (tPoint2<int>{20, 10}));
  const tPoint2<int> centred = page.spriteDialog->GetLocation();
  EXPECT_EQ(centred, (tPoint2<int>{(page.GetSize().x - 20) / 2, (page.GetSize().y - 10) / 2}));
  Command(eViewerDialog::kZoomIn);  // 1.3
  EXPECT_EQ(page.spriteDialog->GetSize(), (tPoint2<int>{26, 13}));
  Command(eViewerDialog::kCentre);
  Command(eViewerDialog::kLeft);  // pan.x 5
  EXPECT_EQ(page.spriteDialog->GetLocation().x, centred.x - 5);
  // Statistics are for models and meshes only.
  Command(eViewerDialog::kStatistics);
  EXPECT_FALSE(page.statsText->flags & eDialog::kVisible);
}

}  // namespace

namespace {

// Two groups of a texture map, two shared pages: the first shows at once,
// "," on it stays there, "." goes on and stays on the last; each page is a
// fresh surface sprite over the page's own surface, blended by its kind.
TEST_F(Viewer, ATextureMapShowsItsSharedPagesOneAtATime) {
  IoTests::PutMemoryFile("resource/texture/fx/spark.tga",
                         GuiTests::MakeArgbTga(8, 8, [](int, int) { return 0xFFFF0000u; }));
  IoTests::PutMemoryFile("resource/texture/fx/dust.tga",
                         GuiTests::MakeArgbTga(16, 8, [](int, int) { return 0x80FFFFFFu; }));
  IoTests::PutMemoryFile("resource/test/pages.etf", R"({textures
    {effects "/texture/fx/spark"}
    {alpha alpha_channel uncompressed "/texture/fx/dust"}})");
  eViewerDialog& page = Open("/test/pages.etf");
  EXPECT_EQ(page.errorText, "");
  const auto& pages = Bitmap::GetCommonPages();
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_NE(page.spriteDialog, nullptr);
  const auto shown = [&] {
    auto* sprite = dynamic_cast<ERV::eSpriteFromSurface*>(page.spriteDialog->GetSprite());
    return sprite ? sprite->GetSurface() : nullptr;
  };
  const auto blend = [&] { return page.spriteDialog->GetSprite()->GetMaterial()->GetBlend(); };
  EXPECT_EQ(shown(), pages[0].surface);
  EXPECT_EQ(page.spriteBaseSize, pages[0].surface->GetSize());
  EXPECT_EQ(page.spriteDialog->GetSprite()->GetFrame().rect,
            Rect(0, 0, pages[0].surface->GetSize().x, pages[0].surface->GetSize().y));
  EXPECT_EQ(blend(), Render::eMaterial::BlendTest);
  Command(eViewerDialog::kPrevPage);
  EXPECT_EQ(page.pageIndex, 0);
  EXPECT_EQ(shown(), pages[0].surface);
  Command(eViewerDialog::kNextPage);
  EXPECT_EQ(page.pageIndex, 1);
  EXPECT_EQ(shown(), pages[1].surface);
  EXPECT_EQ(blend(), Render::eMaterial::BlendBlend);
  Command(eViewerDialog::kNextPage);
  EXPECT_EQ(page.pageIndex, 1);
  EXPECT_EQ(shown(), pages[1].surface);
  // A page follows the zoom like a bitmap.
  Command(eViewerDialog::kZoomIn);
  EXPECT_EQ(page.spriteDialog->GetSize().x, static_cast<int>(static_cast<float>(page.spriteBaseSize.x) * 1.3f));
  // R toggles the outlines; S and A do nothing over a still page.
  Command(eViewerDialog::kToggleRects);
  EXPECT_TRUE(page.showRects);
  Command(eViewerDialog::kStatistics);
  EXPECT_FALSE(page.statsText->flags & eDialog::kVisible);
  Command(eViewerDialog::kTogglePanel);
  EXPECT_FALSE(page.panel->eDialog::flags & eDialog::kVisible);
  page_->Destroy();
  page_ = nullptr;
  EXPECT_TRUE(Bitmap::GetCommonPages().empty());
}

// B opens the live colour picker on the background; its every change
// (notification 3) becomes the background, which clears the frame.
TEST_F(Viewer, BPicksTheBackgroundColour) {
  GuiTests::PutStrip("/interface/editor/", "pickrgb", 1, 8, 8, [](int, int, int) { return 0xFF204060u; });
  GuiTests::PutStrip("/interface/cursor/", "pick", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
  eViewerDialog& page = Open("/test/model.mdl");
  page.background = eRGBAColor(0xFF102030u);
  Command(eViewerDialog::kBackground);
  auto* picker = dynamic_cast<DDA::eServer*>(desktop_->FindByPath("color_browser_with_update"));
  ASSERT_NE(picker, nullptr);
  DDA::eValue value;
  eRGBAColor colour;
  ASSERT_TRUE(DDA::Get(*picker, DDA::ePath("value"), value, &typeid(eRGBAColor)));
  ASSERT_TRUE(value.Get(colour));
  EXPECT_EQ(colour.GetValue(), 0xFF102030u);
  value.Set(eRGBAColor(0xFF405060u));
  ASSERT_TRUE(DDA::Set(*picker, DDA::ePath("value"), value, nullptr));
  dynamic_cast<eDialog*>(picker)->RaiseNotify(3);
  EXPECT_EQ(page.background.GetValue(), 0xFF405060u);
  dynamic_cast<eDialog*>(picker)->Destroy();
}

// The page takes the best texture preset there is, whatever was current.
TEST_F(Viewer, ThePageSelectsTheLastTexturePreset) {
  IoTests::PutMemoryFile("resource/texture/texturequality",
                         R"({texturequality {low {default 2} {memory 0}} {high {default 0} {memory 0}}})");
  Bitmap::LoadQualityPresets(1000000);
  Bitmap::SelectQualityPreset("low");
  ASSERT_EQ(Bitmap::GetCurrentQualityPreset()->name, "low");
  Open("/test/model.mdl");
  ASSERT_NE(Bitmap::GetCurrentQualityPreset(), nullptr);
  EXPECT_EQ(Bitmap::GetCurrentQualityPreset()->name, "high");
  Bitmap::ClearQualityPresets();
}

// A skeleton's slider counts percent of the animation's frames: moving it
// seeks the running animator, the frame buttons step it by one, and every
// quant the slider shows where the animator stands.
TEST_F(Viewer, ASkeletonsSliderAndFrameStepsSeekTheRunningAnimation) {
  Core::GetQuantControl().SetQuantStep(1);
  IoTests::PutMemoryFile("resource/anim/slide.anm", BoneTests::SlidingBone(10, "body"));
  IoTests::PutMemoryFile("resource/test/slide.mdl", R"({Skeleton {Bone "body" {VolumeView "/test/pair.ply"}}
    {Animation {sequence "slide" {file "/anim/slide.anm"}}}})");
  eViewerDialog& page = Open("/test/slide.mdl");
  ASSERT_NE(page.panel, nullptr);
  EXPECT_EQ(page.panel->info->GetCaption(), "1 (101)");
  page.panel->playButton->checked = true;
  page.panel->playButton->OnStateChanged();
  Bone::eAnimator* animator = page.skeleton->GetAnimationSystem().FindAnimator(eTag("slide"));
  ASSERT_NE(animator, nullptr);
  page.panel->SetFrame(50);
  Command(eViewerDialog::kSlider);
  EXPECT_FLOAT_EQ(animator->GetPosition(), 5.0f);  // 10 frames x 50 / 100
  Command(eViewerDialog::kNextFrame);
  EXPECT_FLOAT_EQ(animator->GetPosition(), 6.0f);
  Command(eViewerDialog::kPrevFrame);
  Command(eViewerDialog::kPrevFrame);
  EXPECT_FLOAT_EQ(animator->GetPosition(), 4.0f);
  eEvent quant;
  quant.id = eViewerDialog::kEventQuant;
  page.HandleEvent(quant);
  animator = page.skeleton->GetAnimationSystem().FindAnimator(eTag("slide"));
  ASSERT_NE(animator, nullptr);
  EXPECT_GT(animator->GetPosition(), 4.0f);
  EXPECT_EQ(page.panel->GetFrame(), static_cast<int32_t>(animator->GetPosition() * 100.0f / 10.0f));
  EXPECT_TRUE(page.panel->IsPlaying());
}

}  // namespace

namespace {

// The viewer as the program runs it headless: the page shown over a model
// of one skeleton, one mesh and a two-frame animation, A shows the panel,
// Play starts the animation, ten frames (a quant, then the GUI drawn on the
// recording back end) play it to its end, and Esc quits; the page then goes
// with nothing it held left behind (the sanitizer build checks the leaks).
TEST_F(Viewer, AModelPlaysForTenFramesHeadlessAndEscQuitsCleanly) {
  Core::GetQuantControl().SetQuantStep(20);
  IoTests::PutMemoryFile("resource/anim/walk.anm", BoneTests::SlidingBone(2, "body"));
  IoTests::PutMemoryFile("resource/test/walk.mdl", R"({Skeleton {Bone "body" {VolumeView "/test/pair.ply"}}
    {Animation {sequence "walk" {file "/anim/walk.anm"}}}})");
  // The frame draws with the shipped shaders.
  IO::Repository::Mount(std::string(KESTRAND_SAMPLE_DATA) + "/resource/shader/", "resource/shader/");
  eQuitCounter quits;
  eViewerDialog& page = Open("/test/walk.mdl");
  page.Activate();
  ASSERT_EQ(page.errorText, "");
  int32_t polygons = 0;
  int32_t passes = 0;
  int32_t vertices = 0;
  page.CountPolygons(polygons, passes, vertices);
  EXPECT_EQ(polygons, 2);
  GUI::SendInputToDesktop(Key(30, GuiTests::eMessage::kPress));  // A
  GUI::SendInputToDesktop(Key(30, GuiTests::eMessage::kRelease));
  ASSERT_TRUE(page.panel->eDialog::flags & eDialog::kVisible);
  page.panel->playButton->checked = true;
  page.panel->playButton->OnStateChanged();
  eBone* body = page.skeleton->FindBone(eTag("body"));
  ASSERT_NE(body, nullptr);
  Render::eContext context;
  context.Init(false);
  bool moved = false;
  for (int frame = 0; frame < 10; ++frame) {
    Core::GetQuantControl().NextQuant();
    GUI::Draw(context);
    moved = moved || body->GetLocalMatrix().T.x > 0.0f;
  }
  context.Destroy();
  // The shaders built on this back end go with it.
  Render::eMaterial::DeviceNotify(false);
  EXPECT_TRUE(moved);
  EXPECT_FALSE(page.panel->IsPlaying());  // two frames end well within ten
  EXPECT_EQ(quits.count, 0);
  GUI::SendInputToDesktop(Key(1, GuiTests::eMessage::kPress));  // Esc
  GUI::SendInputToDesktop(Key(1, GuiTests::eMessage::kRelease));
  EXPECT_EQ(quits.count, 1);
}

}  // namespace

namespace {

// The shipped sample model (the hut's mesh on one bone, with a two-frame
// animation) is what `-view resource/entity/sample/hut.mdl` shows.
TEST_F(Viewer, TheShippedSampleModelHasOneSkeletonOneMeshAndATwoFrameAnimation) {
  IO::Repository::Mount(std::string(KESTRAND_SAMPLE_DATA) + "/resource/entity/sample/", "resource/entity/sample/");
  IO::Repository::Mount(std::string(KESTRAND_SAMPLE_DATA) + "/resource/texture/", "resource/texture/");
  eViewerDialog& page = Open("/entity/sample/hut.mdl");
  ASSERT_EQ(page.errorText, "");
  ASSERT_NE(page.skeleton, nullptr);
  int32_t polygons = 0;
  int32_t passes = 0;
  int32_t vertices = 0;
  page.CountPolygons(polygons, passes, vertices);
  EXPECT_GT(polygons, 0);
  const auto* hop =
      dynamic_cast<const Bone::eStateAnimation*>(page.skeleton->GetAnimationSystem().FindAnimation(eTag("hop")));
  ASSERT_NE(hop, nullptr);
  EXPECT_EQ(hop->GetFrames().GetLastFrame(), 1);
  EXPECT_EQ(page.panel->currentAnimation, "hop");
  BoneTests::eAnmWriter hopBytes;
  hopBytes.Header(2, {"hut"});
  hopBytes.Compact(0, 1).Record(0, 0x1).Position(Vec3(0, 0, 0));
  hopBytes.Compact(1, 1).Record(0, 0x1).Position(Vec3(0, 0, 0.5f));
  EXPECT_EQ(TestSupport::ReadFile(std::string(KESTRAND_SAMPLE_DATA) + "/resource/entity/sample/hut_hop.anm"),
            hopBytes.Bytes());
}

}  // namespace
