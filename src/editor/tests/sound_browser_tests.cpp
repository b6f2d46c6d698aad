// The sound picker: the ".wav" files below "/sound/" listed without the
// folder and the extension, a folder opened only by activation, "ok" on
// any row but the parent row, a written value opening its folder, and an
// activated item closing the box with its name.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/browser/sound_browser.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"
#include "io/resource_name.h"

namespace SoundBrowserTests {

using SceneEditor::eSoundBrowserBox;

// Takes the box's "value" whenever it raises 3.
class eOpener : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override {
    DDA::eValue value;
    if (info.command == 3 && info.source &&
        DDA::Get(*info.source, DDA::ePath("value"), value, &typeid(eResourceName))) {
      taken.push_back(value.UnpackStr(&typeid(eResourceName)));
    }
  }
  std::vector<std::string> taken;
};

class SoundBrowser : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::LoadButtonCaptions();
    GuiTests::PutStrip("/interface/cursor/", "resizer", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    Put("/sound/weapons/shot.wav", "RIFF");
    Put("/sound/weapons/reload.wav", "RIFF");
    Put("/sound/boom.wav", "RIFF");
    Put("/sound/notes.txt", "not a sound");
    Put("/music/theme.wav", "RIFF");
    box_ = dynamic_cast<eSoundBrowserBox*>(GUI::CreateDialog("sound_browser", desktop_));
    ASSERT_NE(box_, nullptr);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : box_->list->list->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }
  void SelectRow(const std::string& name) const {
    box_->list->list->Select(box_->list->list->FindItem(name, false));
  }
  bool OkEnabled() const { return (box_->FindByPath("ok")->flags & eDialog::kEnabled) != 0; }

  eSoundBrowserBox* box_ = nullptr;
};

TEST_F(SoundBrowser, ListsTheWavFilesBelowTheSoundFolderAndGivesBackTheRelativeName) {
  EXPECT_EQ(box_->GetTitle(), "Select sound");
  EXPECT_EQ(box_->GetSize(), tPoint2<int>(200, 300));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"weapons", "boom"}));
  EXPECT_FALSE(OkEnabled()) << "nothing selected";

  // A click selects the folder row without opening it; "ok" may take it.
  SelectRow("weapons");
  box_->list->list->RaiseNotify(6);
  EXPECT_EQ(box_->list->folder, "");
  EXPECT_TRUE(OkEnabled());
  // Activation opens it: the parent row is selected there, which "ok" may
  // not take.
  box_->list->list->RaiseNotify(5);
  EXPECT_EQ(box_->list->folder, "weapons/");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"..", "reload", "shot"}));
  EXPECT_FALSE(OkEnabled());

  eOpener opener;
  box_->MapNotify(&opener, 3, 3);
  SelectRow("shot");
  EXPECT_TRUE(OkEnabled());
  box_->list->list->RaiseNotify(5);  // an activated item closes the box with OK
  EXPECT_EQ(opener.taken, std::vector<std::string>{"weapons/shot"});
  GUI::DestroyDeferredDialogs();
}

TEST_F(SoundBrowser, AWrittenValueOpensItsFolderAndSelectsItsRow) {
  ASSERT_TRUE(DDA::Set(*box_, DDA::ePath("value"), [] {
    DDA::eValue value;
    value.PackStr("weapons/reload", &typeid(eResourceName));
    return value;
  }(), &typeid(eResourceName)));
  EXPECT_EQ(box_->list->folder, "weapons/");
  EXPECT_EQ(box_->GetValue(), "weapons/reload");
  EXPECT_TRUE(OkEnabled());
  // A selection that becomes empty reaches the box too.
  box_->list->list->Select(-1);
  EXPECT_FALSE(OkEnabled());
  EXPECT_EQ(box_->GetValue(), "");
}

}  // namespace SoundBrowserTests
