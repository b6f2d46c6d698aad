// Skins: choosing the current skin by exact name, the scoped switch, the
// class-default skinner's tables per skin (missing keys, unregistered
// indices, values kept and re-read after the key tree was reloaded), the
// parsers of colours and integers, and a dialog's own skinner answering
// first.
#include <gtest/gtest.h>

#include <memory>

#include "gui/skinner.h"
#include "gui/skins.h"
#include "gui/tests/widget_test_support.h"
#include "startup/services.h"
#include "testsupport/core/raised_errors.h"

namespace SkinTests {

namespace {

using namespace GuiTests;

// A dialog of a class whose default skinner the test provides.
class eSkinned : public eDialog {
 public:
  explicit eSkinned(GUI::eStaticSkinner& skinner) : skinner_(skinner) { Create(); }
  GUI::eSkinner* GetDefaultSkinner() override { return &skinner_; }

 private:
  GUI::eStaticSkinner& skinner_;
};

// Answers index 7 itself and every other index through its own ordinary
// lookup (its class skinner), as a class that remaps its parameters does.
class eRemapping : public eSkinned {
 public:
  using eSkinned::eSkinned;
  const GUI::eSkinParameter* GetParameter(const eDialog*, int32_t index) override {
    return index == 7 ? &own_ : GetSkinParameter(index);
  }

 private:
  GUI::eSkinParameter own_{77, "own"};
};

constexpr const char* kTwoSkins = R"skin({registry {interfaceskin
  {default_skin {dialog {face_color "white"} {frame_color "0x11223344"} {frame_size "5"} {text_style "c(ff0000)"}}
                {extra {number "0x10"}}}
  {main_menu_skin {dialog {face_color "red"} {frame_color "10 20 30"}}}
}})skin";

class SkinTest : public eGuiTest {
 protected:
  void TearDown() override {
    LoadKeyTree("{registry {interfaceskin {default_skin}}}");
    GUI::SetDefaultSkin();
    eGuiTest::TearDown();
  }
};

TEST_F(SkinTest, EachDialogReadsTheSkinItWasBuiltUnder) {
  LoadKeyTree(kTwoSkins);
  GUI::eStaticSkinner skinner(&eDialog::LoadSkinParameters);
  GUI::SetSkin("default_skin");
  eSkinned first(skinner);
  GUI::SetSkin("main_menu_skin");
  eSkinned second(skinner);
  EXPECT_EQ(second.GetSkinIndex(), 1);

  const struct {
    eDialog* dialog;
    int32_t index;
    uint32_t value;
    const char* text;
  } cases[] = {
      {&first, 0, 0xFFFFFFFFu, ""},   // a named colour
      {&first, 1, 0x44112233u, ""},   // "0x" and eight digits: red, green, blue, alpha
      {&first, 2, 0, "c(ff0000)"},    // a text
      {&first, 3, 5, ""},             // an integer
      {&second, 0, 0xFFFF0000u, ""},  // the same key in the other skin
      {&second, 1, 0xFF0A141Eu, ""},  // decimal bytes, alpha 255
      {&second, 2, 0, ""},            // missing: {0, ""}
      {&second, 3, 0, ""},
  };
  for (const auto& c : cases) {
    const GUI::eSkinParameter* parameter = c.dialog->GetSkinParameter(c.index);
    EXPECT_EQ(static_cast<uint32_t>(parameter->value), c.value) << c.index;
    EXPECT_EQ(parameter->text, c.text) << c.index;
  }
  // Changing the current skin changes nothing for dialogs already built.
  GUI::SetSkin("default_skin");
  EXPECT_EQ(second.GetSkinParameter(3)->value, 0);
}

TEST_F(SkinTest, SkinNamesCompareExactlyAndAnUnknownOneIsFatal) {
  LoadKeyTree(kTwoSkins);
  GUI::SetSkin("main_menu_skin");
  EXPECT_EQ(GUI::GetSkinIndex(), 1);
  EXPECT_EQ(CoreTests::FatalMessage([] { GUI::SetSkin("Default_Skin"); }), "Can't apply desired skin");
  EXPECT_EQ(GUI::GetSkinIndex(), 1) << "a refused name changes nothing";
  // The data start-up's entry applies "default_skin".
  Startup::Gui().loadDefaultSkin();
  EXPECT_EQ(GUI::GetSkinIndex(), 0);
  EXPECT_EQ(GUI::GetSkinString("dialog/text_style"), "c(ff0000)");
  EXPECT_EQ(GUI::GetSkinString("dialog/missing"), "");

  LoadKeyTree("{registry {editor}}");
  EXPECT_EQ(CoreTests::FatalMessage([] { GUI::SetDefaultSkin(); }), "Can't apply desired skin");
  EXPECT_EQ(GUI::GetSkinString("dialog/text_style"), "");
}

TEST_F(SkinTest, ADialogBuiltUnderASelectorKeepsItsSkinAfterTheSelectorEnds) {
  LoadKeyTree(kTwoSkins);
  GUI::SetSkin("default_skin");
  GUI::eStaticSkinner skinner(&eDialog::LoadSkinParameters);
  std::unique_ptr<eSkinned> inside;
  {
    const GUI::eSkinSelector selector("main_menu_skin");
    EXPECT_EQ(GUI::GetSkinIndex(), 1);
    inside = std::make_unique<eSkinned>(skinner);
  }
  EXPECT_EQ(GUI::GetSkinIndex(), 0);
  eSkinned after(skinner);
  EXPECT_EQ(inside->GetSkinParameter(0)->value, static_cast<int32_t>(0xFFFF0000u));
  EXPECT_EQ(after.GetSkinParameter(0)->value, static_cast<int32_t>(0xFFFFFFFFu));
}

TEST_F(SkinTest, AReloadedKeyTreeIsReadAgainAndRemovedKeysKeepTheirValues) {
  LoadKeyTree(kTwoSkins);
  GUI::SetSkin("default_skin");
  GUI::eStaticSkinner skinner(&eDialog::LoadSkinParameters);
  eSkinned dialog(skinner);
  EXPECT_EQ(dialog.GetSkinParameter(3)->value, 5);
  EXPECT_EQ(dialog.GetSkinParameter(2)->text, "c(ff0000)");

  // The tree changes under the skinner: nothing is read until event 999.
  eRegistry::GetRoot().FindPath("interfaceskin/default_skin/dialog/frame_size")->value = "9";
  EXPECT_EQ(dialog.GetSkinParameter(3)->value, 5);

  LoadKeyTree(R"skin({registry {interfaceskin {default_skin {dialog {frame_size "0x0c"}}}}})skin");
  EXPECT_FALSE(skinner.IsLoaded());
  EXPECT_EQ(dialog.GetSkinParameter(3)->value, 12) << "a changed key gives its new value";
  EXPECT_EQ(dialog.GetSkinParameter(2)->text, "c(ff0000)") << "a removed key keeps the old one";
  EXPECT_EQ(static_cast<uint32_t>(dialog.GetSkinParameter(0)->value), 0xFFFFFFFFu);
}

TEST_F(SkinTest, IndicesNoLoaderRegisteredAndSkinsBeyondTheTablesReadEmpty) {
  LoadKeyTree(kTwoSkins);
  GUI::SetSkin("default_skin");
  GUI::eStaticSkinner skinner([](GUI::eStaticSkinner& s) {
    eDialog::LoadSkinParameters(s);
    s.AddInteger(5, "extra/number");
  });
  eSkinned first(skinner);
  GUI::SetSkin("main_menu_skin");
  eSkinned second(skinner);
  EXPECT_EQ(first.GetSkinParameter(5)->value, 16);
  for (eSkinned* dialog : {&first, &second}) {
    for (int32_t index : {4, 6, 1000, -1}) {
      const GUI::eSkinParameter* parameter = dialog->GetSkinParameter(index);
      EXPECT_EQ(parameter->value, 0) << index;
      EXPECT_EQ(parameter->text, "") << index;
    }
  }
  EXPECT_NE(first.GetSkinParameter(4), &GUI::EmptySkinParameter()) << "4 lies inside the table, reserved as {0, \"\"}";

  // No skins at all: every lookup is the shared {0, ""}.
  LoadKeyTree("{registry {editor}}");
  GUI::eStaticSkinner empty(&eDialog::LoadSkinParameters);
  eSkinned bare(empty);
  EXPECT_EQ(bare.GetSkinParameter(0), &GUI::EmptySkinParameter());
}

TEST_F(SkinTest, TheOwnSkinnerFlagAsksTheDialogsOwnSkinnerFirst) {
  LoadKeyTree(kTwoSkins);
  GUI::SetSkin("default_skin");
  GUI::eStaticSkinner skinner(&eDialog::LoadSkinParameters);
  eSkinned plain(skinner);
  plain.flags |= eDialog::kOwnSkinner;
  EXPECT_EQ(plain.GetSkinParameter(3), &GUI::EmptySkinParameter()) << "no override: {0, \"\"}";

  eRemapping remapping(skinner);
  remapping.flags |= eDialog::kOwnSkinner;
  EXPECT_EQ(remapping.GetSkinParameter(7)->text, "own");
  EXPECT_EQ(remapping.GetSkinParameter(3)->value, 5) << "its override falls back to the class skinner";
  EXPECT_TRUE(remapping.flags & eDialog::kOwnSkinner);

  // A parent lending its look: the child asks the parent's own skinner.
  eSkinned child(skinner);
  child.SetSkinner(&remapping);
  EXPECT_EQ(child.GetSkinParameter(7)->value, 77);
}

}  // namespace

}  // namespace SkinTests
