// The labels of the editors' bars as the program shows them: the sample game
// folder's key tree, skin, font and language files, the map and the mission
// editor made on a desktop of the program's size with every bar of their
// modes (the terrain mode's tool bars among them). Every text a bar shows
// is a text, not a key left over from a missing language entry, and fits
// where it is shown: inside its control and inside every dialog around it,
// a label clear of the controls beside it. Every mode button of both shells
// shows the folder's pictures, so the mouse reaches each mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/eventable.h"
#include "device/window_system.h"
#include "editor/complex_editor_bar.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/map_editor.h"
#include "editor/mission_editor.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/event_queue.h"
#include "gui/hit_mask.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "gui/widgets/button_looks.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/group.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/static_text.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/window/virtual_window_system.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/render_fixture.h"
#include "render/text/text_labels.h"
#include "scene/editing_layer.h"
#include "scene/files/scene_manager.h"
#include "startup/core_init.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"

namespace ShippedBarLabelsTests {

namespace {

// The window the program opens.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// A label: a text the user reads, where it stands on the screen, and the
// room its control gives the text.
struct eLabel {
  std::string path;  // the names of the dialogs down to it, for messages
  std::string text;
  Rect screen;    // the control on the screen
  int room = 0;   // the width the text may take
  int width = 0;  // the width the text takes
  const eDialog* control = nullptr;
};

std::string PathOf(const eDialog& dialog) {
  std::string path;
  for (const eDialog* at = &dialog; at; at = at->GetParent()) {
    const std::string name =
        at->GetName().empty() || at->GetName().find_first_not_of("0123456789abcdef") == std::string::npos
            ? std::string("(") + typeid(*at).name() + ")"
            : at->GetName();
    path = path.empty() ? name : name + "/" + path;
  }
  return path;
}

Rect ScreenRect(const eDialog& dialog) {
  const tPoint2<int> origin = dialog.ToScreen(tPoint2<int>(0, 0));
  return Rect(origin.x, origin.y, origin.x + dialog.GetSize().x, origin.y + dialog.GetSize().y);
}

int TextWidth(const std::string& text, const std::string& style) {
  tPoint2<int> size;
  GUI::MeasureText(size, text, style);
  return size.x;
}

// The dialogs that show their caption as a text: static texts (a check
// box's caption is one), and the buttons of the text look, which centre
// theirs on a face with a bevel of a pixel a side.
void CollectLabels(eDialog& dialog, std::vector<eLabel>& out) {
  const std::string& text = dialog.GetCaption();
  if (!text.empty()) {
    eLabel label{PathOf(dialog), text, ScreenRect(dialog), 0, 0, &dialog};
    if (auto* stat = dynamic_cast<eStaticText*>(&dialog)) {
      label.room = stat->GetSize().x;
      label.width = TextWidth(text, stat->GetSkinParameter(2)->text);
      out.push_back(label);
    } else if (auto* button = dynamic_cast<eButton*>(&dialog);
               button && (dynamic_cast<eTextbutton*>(button) || dynamic_cast<eTextRadiobutton*>(button) ||
                          dynamic_cast<eTextAutobutton*>(button) || dynamic_cast<eTextStatebutton*>(button))) {
      label.room = button->GetSize().x - 2;
      label.width = TextWidth(text, button->GetSkinParameter(GUI::ButtonTextStyleIndex(button->visualState))->text);
      out.push_back(label);
    }
  }
  for (eDialog* child : dialog.GetChildren()) CollectLabels(*child, out);
}

// A text as a language file's key: lower-case names joined by '/' (after
// the markup in front of it).
bool LooksLikeKey(std::string text) {
  GUI::StripLeadingTag(text);
  if (text.find('/') == std::string::npos) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/' || c == '.';
  });
}

bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

class ShippedBarLabels : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    eRenderTest::SetUp();
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(KESTRAND_SAMPLE_DATA));
    IO::Repository::Mount("resource/", "resource/");
    eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
    eEvent loaded;
    loaded.id = Core::kEventRegistryLoaded;
    eEvent::Send(loaded);
    GUI::SetDefaultSkin();
    Render::InitText();
    Render::CreateCommonSpriteMesh();
    Core::LoadTexts();
    Device::SetWindowSystem(std::make_unique<Platform::Window::eVirtualWindowSystem>());
    reads_.screenSize = [] { return tPoint2<int>(kScreenWidth, kScreenHeight); };
    reads_.mousePosition = [] { return tPoint2<int>(0, 0); };
    reads_.mainWindowActive = [] { return false; };
    reads_.keyModifiers = [] { return 0u; };
    reads_.mouseButtons = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    desktop_ = static_cast<GUI::eDesktop*>(GUI::CreateDialog("desktop", nullptr));
    GUI::SetDesktop(desktop_);
    desktop_->Resize(kScreenWidth, kScreenHeight);
  }
  void TearDown() override {
    GUI::ClearDispatchStack();
    GUI::DestroyDeferredDialogs();
    if (desktop_) desktop_->Destroy();
    GUI::SetDesktop(nullptr);
    // What the shown shells set for the whole program goes with them: the
    // editing layer, and the modes their bars made (they would hear a later
    // test's scene events).
    Scene::SetEditingLayer(0);
    eSceneControl::ShutdownAll();
    GUI::ClearEvents();
    GUI::ClearHitMasks();
    GUI::SetDeviceReadsForTests(nullptr);
    Device::SetWindowSystem(nullptr);
    SceneEditor::History::Clear(6);
    Render::ShutdownText();
    Render::ReleaseCommonSpriteMesh();
    Core::ResetTextsForTests();
    eRegistry::GetRoot().Clear();
    IO::Repository::Clear();
    eRenderTest::TearDown();
  }

  IoTests::eWorkingFolder workingFolder_;
  GUI::eDeviceReads reads_;
  GUI::eDesktop* desktop_ = nullptr;
};

TEST_F(ShippedBarLabels, EveryLabelOfTheShellsAndTheirModesBarsIsATextThatFits) {
  std::vector<eLabel> labels;
  for (const char* shell : {"map_editor", "mission_editor"}) {
    SCOPED_TRACE(shell);
    eDialog* bar = GUI::CreateDialog(shell, desktop_);
    ASSERT_NE(bar, nullptr);
    CollectLabels(*bar, labels);
  }
  ASSERT_GT(labels.size(), 20u);
  for (const eLabel& label : labels) {
    SCOPED_TRACE(label.path + " \"" + label.text + "\"");
    EXPECT_FALSE(LooksLikeKey(label.text)) << "a key without its text";
    EXPECT_LE(label.width, label.room) << "the text is wider than its control";
    // Each dialog around it shows it whole.
    for (const eDialog* around = label.control->GetParent(); around && around != desktop_;
         around = around->GetParent()) {
      if (Inside(label.screen, ScreenRect(*around))) continue;
      ADD_FAILURE() << "cut at the edge of " << PathOf(*around);
      break;
    }
    // A static text is clear of the controls and texts beside it (the
    // frames and groups it may stand on hold nothing of their own).
    if (!dynamic_cast<const eStaticText*>(label.control) || !label.control->GetParent()) continue;
    for (const eDialog* sibling : label.control->GetParent()->GetChildren()) {
      if (sibling == label.control || typeid(*sibling) == typeid(eDialog) || typeid(*sibling) == typeid(eGroup))
        continue;
      EXPECT_FALSE(Overlap(label.screen, ScreenRect(*sibling))) << "covered by " << PathOf(*sibling);
    }
  }
}

// Every control the entity mode's and the buildings' bars show lies inside
// the bar, with the shipped font: the rotation lock's angle line beside or
// under its caption, never over it, and the season row below both; the
// buildings' groups as wide as the bar.
TEST_F(ShippedBarLabels, TheEntityAndBuildingBarsKeepTheirControlsInsideTheBar) {
  auto* shell = dynamic_cast<SceneEditor::eComplexEditorBar*>(GUI::CreateDialog("map_editor", desktop_));
  ASSERT_NE(shell, nullptr);
  shell->Show(true);
  for (const int32_t mode : {0, 3}) {
    shell->SelectMode(mode);
    eDialog* bar = shell->FindByPath(mode == 0 ? "panel/se_map_entity_manager" : "panel/se_edifice_manager");
    ASSERT_NE(bar, nullptr) << mode;
    ASSERT_TRUE(bar->IsVisibleInChain()) << mode;
    // Frames drawn around a control may reach two pixels past it.
    Rect room = ScreenRect(*bar);
    room.left -= 2;
    room.top -= 2;
    room.right += 2;
    room.bottom += 2;
    std::vector<const eDialog*> shown;
    const auto walk = [&](const auto& self, const eDialog& dialog) -> void {
      if (!(dialog.flags & eDialog::kVisible)) return;
      const Rect r = ScreenRect(dialog);
      if (r.right > r.left && r.bottom > r.top) shown.push_back(&dialog);
      for (const eDialog* child : dialog.GetChildren()) self(self, *child);
    };
    for (const eDialog* child : bar->GetChildren()) walk(walk, *child);
    ASSERT_GT(shown.size(), 5u);
    for (const eDialog* dialog : shown) {
      const Rect r = ScreenRect(*dialog);
      EXPECT_TRUE(Inside(r, room)) << PathOf(*dialog) << " [" << r.left << "," << r.top << " - " << r.right << ","
                                   << r.bottom << "] past the bar's right edge " << room.right - 2;
    }
    if (mode != 0) continue;
    const eDialog* box = bar->FindByPath("lock_enable");
    const eDialog* frame = bar->FindByPath("frame_lock_angle");
    const eDialog* season = bar->FindByPath("season");
    ASSERT_TRUE(box && frame && season);
    EXPECT_FALSE(Overlap(ScreenRect(*box), ScreenRect(*frame))) << "the line covers its caption";
    EXPECT_GE(ScreenRect(*season).top, std::max(ScreenRect(*box).bottom, ScreenRect(*frame).bottom) + 5);
  }
}

// A mode button without its pictures has no size: it is not drawn and no
// click reaches it, so its mode is left to the digit keys.
TEST_F(ShippedBarLabels, EveryModeButtonOfBothShellsShowsItsPicturesAndTakesAClick) {
  constexpr int kButton = 32;
  const struct {
    const char* shell;
    int32_t modes;
  } shells[] = {{"map_editor", SceneEditor::eMapEditor::kModeCount},
                {"mission_editor", SceneEditor::eMissionEditor::kModeCount}};
  for (const auto& s : shells) {
    auto* bar = dynamic_cast<SceneEditor::eComplexEditorBar*>(GUI::CreateDialog(s.shell, desktop_));
    ASSERT_NE(bar, nullptr) << s.shell;
    bar->Show(true);
    for (int32_t mode = 0; mode < s.modes; ++mode) {
      auto* button = dynamic_cast<ePictureRadiobutton*>(bar->GetModeButton(mode));
      ASSERT_NE(button, nullptr) << s.shell << " " << mode;
      SCOPED_TRACE(std::string(s.shell) + " " + button->GetName());
      // Normal, pressed, under the mouse, focused, disabled.
      for (int32_t state = 0; state < 5; ++state) {
        const GUI::eFXViewer::eSlot* slot = button->GetFX(state);
        ASSERT_TRUE(slot != nullptr && slot->sprite != nullptr) << "state " << state;
        const Rect& frame = slot->sprite->GetFrame().rect;
        EXPECT_EQ(frame.right - frame.left, kButton) << "state " << state;
        EXPECT_EQ(frame.bottom - frame.top, kButton) << "state " << state;
      }
      EXPECT_EQ(button->GetSize(), tPoint2<int>(kButton, kButton));
      const Rect face = ScreenRect(*button);
      EXPECT_TRUE(Inside(face, Rect(0, 0, kScreenWidth, kScreenHeight)));
      const eDialog* hit = desktop_->FindDialogAt({(face.left + face.right) / 2, (face.top + face.bottom) / 2});
      EXPECT_EQ(hit, button) << "the mouse over it finds " << (hit ? PathOf(*hit) : "nothing");
    }
    bar->Show(false);
    bar->Destroy();
  }
}

}  // namespace

}  // namespace ShippedBarLabelsTests
