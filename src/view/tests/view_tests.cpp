/*
 * Runs view texts through a reader into eView::Create and compares the resulting view's fields, or
 * the message of the error raised, with the expected ones. Two extra resource kinds registered at
 * start-up give the file cases a view and a non-view to load by extension. The bone and scene
 * services are program-wide, so a test that binds one unbinds it before it ends. The file cases
 * write their data into a game folder first and mount it afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/io.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"
#include "view/services.h"
#include "view/view.h"

namespace {

// The view a text makes: its first word is the kind word.
tRef<eView> ViewOf(const std::string& text) {
  IoTests::eTextReader reader(text);
  // Create takes the kind word from the reader's current token, so one token has to be read before
  // the call.
  reader->Next();
  return eView::Create(*reader);
}

std::string FactoryError(const std::string& text) {
  return CoreTests::FatalMessage([&text] { ViewOf(text); });
}

// Resource kinds of the tests: a view read from a binary file, and a
// resource that is no view.
tRef<eResource> MakeFileView(const eResourceName&) { return tRef<eResource>(new eView(), kAdoptRef); }
tRef<eResource> MakePlainResource(const eResourceName&) { return tRef<eResource>(new eResource(), kAdoptRef); }
const eResourceKindRegistrar g_fileViewKind({".tview", nullptr, false, &MakeFileView});
const eResourceKindRegistrar g_plainKind({".tplain", nullptr, false, &MakePlainResource});

// A bone double: the views keep it only as an address.
eBone* FakeBone() {
  // Static, so the address stays valid and is the same in each call; the handlers bound below
  // never look through it.
  static int bone = 0;
  return reinterpret_cast<eBone*>(&bone);
}

TEST(ViewFactory, RefusesUnknownWordsAndLayersAViewCannotUse) {
  // The factory lowers the word before looking it up, which is why the message shows it in lower
  // case.
  EXPECT_EQ(FactoryError("FlyingView {Visible}"), "Unknown view - flyingview");
  EXPECT_EQ(FactoryError("SpriteView {Layer shadowcaster}"), "Unknown layer");
  EXPECT_EQ(FactoryError("SpriteView {Layer nowhere}"), "Unknown layer");
}

TEST(ViewFactory, ReadsTheSharedKeywords) {
  struct Case {
    const char* text;
    uint32_t flags;
    int32_t layer;
    const char* name;
  };
  // Ground alone ends on layer 3, while an explicit alpha layer keeps its 12. The sprite and decal
  // rows start from FlagKind, the light and particle rows from 0, and Fire brings NightOnly with
  // it.
  const Case cases[] = {
      {"SpriteView \"Flash\" {Ground}", eView::FlagKind | eView::FlagGround, 3, "flash"},
      {"SpriteView {Ground} {Layer alpha}", eView::FlagKind | eView::FlagGround, 12, ""},
      {"LightView lamp {Visible}", 0, -1, "lamp"},
      {"LightView 7 {Visible 0}", eView::FlagHidden, -1, "7"},
      {"DecalView {Name \"Mark\"} {DecalTarget} {DecalTargetDynamic}",
       eView::FlagKind | eView::FlagDecalTarget | eView::FlagDecalTargetDynamic, -1, "mark"},
      {"ParticleView {Fire} {NotifyOwner}", eView::FlagFire | eView::FlagNightOnly | eView::FlagNotifyOwner, -1, ""},
      {"SpriteView {NightOnly} {NoGroupMesh} {Layer DIALOG}",
       eView::FlagKind | eView::FlagNightOnly | eView::FlagNoGroupMesh, 20, ""},
  };
  for (const Case& c : cases) {
    const tRef<eView> view = ViewOf(c.text);
    EXPECT_EQ(view->GetFlags(), c.flags) << c.text;
    EXPECT_EQ(view->GetLayer(), c.layer) << c.text;
    EXPECT_EQ(view->GetName().GetText(), c.name) << c.text;
  }
  EXPECT_EQ(ViewOf("SpriteView {Delay 0.5}")->GetDelay(), 500);
  EXPECT_EQ(ViewOf("SpriteView {Offset 0 0 1} {Visible 0}")->GetKind(), eView::KindSprite);
}

TEST(ViewFactory, AFireViewStaysDarkByDay) {
  const tRef<eView> view = ViewOf("LightView {Fire}");
  // No night handler is bound yet, and the NightOnly bit that came with Fire keeps the view
  // inactive.
  EXPECT_EQ(view->SetActive(eView::CommandActivate | eView::CommandRestartTimers) & eView::FlagActive, 0u);

  View::SceneCalls().isNight.Bind([] { return true; });
  EXPECT_NE(view->SetActive(eView::CommandActivate) & eView::FlagActive, 0u);
  EXPECT_EQ(view->SetActive(eView::CommandDeactivate) & eView::FlagActive, 0u);
  View::SceneCalls().isNight.Unbind();

  const tRef<eView> plain = ViewOf("LightView");
  EXPECT_NE(plain->SetActive(eView::CommandActivate) & eView::FlagActive, 0u);
}

TEST(ViewBase, APlacementOnACommonMeshBoneAsksForCommonCopies) {
  const tRef<eView> view = ViewOf("SpriteView {Layer alpha}");
  // There is no owner yet, so no bone parameters can be asked and the answer is 0.
  EXPECT_EQ(view->UpdatePlacement(), 0u);
  EXPECT_EQ(view->GetCopyFlags(), 2);

  View::BoneCalls().hasParameter.Bind([](const eBone*, const char* name) { return std::string(name) == "align"; });
  int updates = 0;
  View::BoneCalls().requestUpdate.Bind([&updates](eBone*) { ++updates; });
  // Attaching reaches UpdatePlacement through OnOwnerChanged; the bound handler answers true for
  // "align", which sets the common-mesh bit and moves the copy flags from 2 to 6.
  view->SetOwner(FakeBone());
  EXPECT_TRUE(view->HasFlag(eView::FlagCommonMesh));
  EXPECT_EQ(view->GetCopyFlags(), 6);
  view->SetFlag(eView::FlagBuilt, true);
  view->RequestUpdate();
  EXPECT_FALSE(view->HasFlag(eView::FlagBuilt));
  EXPECT_EQ(updates, 1);
  // The update handler holds a reference to the local counter, so it must be gone before the test
  // returns, and the ASSERT further down can return early.
  View::BoneCalls().hasParameter.Unbind();
  View::BoneCalls().requestUpdate.Unbind();

  // A copy takes the flags, layer, name and delay.
  const tRef<eResource> copy = view->Instance(eResource::CopyFlag);
  const auto* copied = dynamic_cast<const eView*>(copy.Get());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, view.Get());
  EXPECT_EQ(copied->GetFlags(), view->GetFlags());
  EXPECT_EQ(copied->GetLayer(), 12);
  // A copy hangs on no bone until SetOwner is called, even though the common-mesh bit came along
  // with the flags.
  EXPECT_EQ(copied->GetOwner(), nullptr);
}

class ViewFiles : public IoTests::GameFolderTest {
 protected:
  void Mount() {
    IO::Repository::Clear();
    IO::MountResources("", -1);
  }
};

TEST_F(ViewFiles, AViewFileHoldsOneViewWhoseWordDecidesItsKind) {
  Write("views/lamp.set", "{lamp {LightView \"Lamp\" {Layer halo}}}");
  Write("views/two.set", "{pair {LightView} {SpriteView}}");
  Mount();
  const tRef<eView> view = ViewOf("View \"/views/lamp.set\"");
  EXPECT_EQ(view->GetKind(), eView::KindLight);
  EXPECT_EQ(view->GetLayer(), 16);
  EXPECT_EQ(view->GetName().GetText(), "lamp");
  // The block end expected after the first view meets the opening brace of the second. Position 0
  // makes rfind a prefix test.
  EXPECT_EQ(FactoryError("View \"/views/two.set\"").rfind("Block terminator expected!", 0), 0u);
}

TEST_F(ViewFiles, AVolumeViewIsTheViewOfAFileReadByItsExtension) {
  Write("models/crate.tview", "VIEW");
  Write("models/crate.tplain", "DATA");
  Mount();
  // The name and the layer block after the path are loaded on top of the view made from the file.
  const tRef<eView> view = ViewOf("VolumeView \"/Models/Crate.tview\" crate {Layer alpha}");
  EXPECT_EQ(view->GetLayer(), 12);
  EXPECT_EQ(view->GetName().GetText(), "crate");
  EXPECT_EQ(FactoryError("VolumeView \"/models/crate.tplain\""), "Not a view file - /models/crate.tplain");
  // Names from data stay inside the game tree.
  EXPECT_EQ(FactoryError("VolumeView \"/../../outside.tview\""),
            "Resource name leaves its root folder - /../../outside.tview");
}

TEST_F(ViewFiles, ViewFilesNestEightDeepAtMost) {
  // Each file points to the next; v8 is then rewritten to hold a sprite, which ends the chain.
  for (int i = 1; i <= 9; ++i) {
    Write("views/v" + std::to_string(i) + ".set", "{v {View \"/views/v" + std::to_string(i + 1) + ".set\"}}");
  }
  Write("views/v8.set", "{v {SpriteView {Layer alpha}}}");
  Write("views/loop.set", "{v {View \"/views/loop.set\"}}");
  Mount();
  EXPECT_EQ(ViewOf("View \"/views/v1.set\"")->GetLayer(), 12);  // eight files deep
  EXPECT_EQ(FactoryError("View \"/views/loop.set\""), "View file nesting too deep - /views/loop.set");
  // The depth is tested before a file is opened, so getting this message also shows that the
  // failed loop above brought the depth back under the limit.
  EXPECT_EQ(FactoryError("View \"/views/v0.set\""), "File not found - resource/views/v0.set");
}

}  // namespace
