// The texture picker "texture_browser": one item per base name over several
// image files, materials chosen by a ".mtl" value, presets and bitmaps
// carried across through the alias table, the name filter, the preview's
// information lines, a missing picture logged and shown as none, the scene
// filter, and the window's size kept between openings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/value.h"
#include "editor/browser/texture_browser.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "render/image/bitmap_manager.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/memory_storage.h"

namespace TextureBrowserTests {

using SceneEditor::eTextureBrowserBox;
using SceneEditor::eTextureBrowserWindow;

constexpr char kBitmapExtensions[] = ".ebm .tex .bmp .tga .dds .jpg";

class TextureBrowser : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    for (const char* name : {"tex/grass.tga", "tex/grass.dds", "tex/grass.ebm", "tex/rock.jpg", "tex/grass.old.tga",
                             "tex/sand.mtl", "tex/sub/gravel.tga"}) {
      IoTests::PutMemoryFile(std::string("resource/") + name, "x");
    }
    IoTests::PutMemoryFile("resource/set/textures.set",
                           R"({set {"ground" {"summer" {add "/tex/grass" "meadow"} {add "/tex/rock" "stone"}}}})");
    Bitmap::LoadTextureAliases();
    eTextureBrowserBox::LastFilter().clear();
    eTextureBrowserBox::PreviousType() = eTextureBrowserBox::kBitmaps;
    // The window keeps its place and size for the next opening, the next
    // test's too: each test's first opening is the run's first.
    eTextureBrowserWindow::State().ForgetForTests();
  }
  void TearDown() override {
    Bitmap::ClearTextureAliases();
    eTextureBrowserBox::LastFilter().clear();
    eDdaTest::TearDown();
    eTextureBrowserWindow::State().ForgetForTests();
  }
  static void Write(eDialog& box, const char* property, const std::string& text, const std::type_info* type) {
    DDA::eValue value;
    value.PackStr(text.c_str(), type);
    EXPECT_TRUE(DDA::Set(box, DDA::ePath(property), value, nullptr)) << property;
  }
  static std::string Read(eDialog& box, const char* property) {
    DDA::eValue value;
    EXPECT_TRUE(DDA::Get(box, DDA::ePath(property), value, &typeid(eResourceName))) << property;
    return value.UnpackStr(&typeid(eResourceName));
  }
  // The picker by name, written as an opener writes it, filled on its
  // timer.
  eTextureBrowserBox* Open(const std::string& root, const std::string& value, const std::string& exts) {
    auto* box = dynamic_cast<eTextureBrowserBox*>(GUI::CreateDialogOnDesktop("texture_browser"));
    EXPECT_NE(box, nullptr);
    if (!box) return nullptr;
    Write(*box, "root_folder", root, &typeid(eResourceName));
    Write(*box, "exts", exts, &typeid(std::string));
    Write(*box, "value", value, &typeid(eResourceName));
    RunMs(10);
    return box;
  }
  static std::vector<std::string> Rows(const eTextureBrowserBox& box) {
    std::vector<std::string> rows;
    for (eListboxItem* item : box.tree->GetItems()) {
      const auto* row = static_cast<eTreeViewItem*>(item);
      if (!row->path.IsEmpty()) rows.push_back(eTextureBrowserBox::NameOf(row->path));
    }
    return rows;
  }
  void ChooseType(eTextureBrowserBox& box, int type) {
    box.typeList->SetSelection(type);
    RunMs(10);
  }
  void Filter(eTextureBrowserBox& box, const std::string& text) {
    box.filterLine->SetText(text);
    box.filterLine->RaiseNotify(3);
    RunMs(10);
  }
};

TEST_F(TextureBrowser, ImagesOfOneBaseNameListOnceWithoutExtensionAndMaterialsKeepTheirs) {
  eTextureBrowserBox* box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetSize(), (tPoint2<int>{348, 330}));
  EXPECT_EQ(Rows(*box), (std::vector<std::string>{"sub/", "grass", "rock"})) << "grass.old keeps an extension";
  {
    // The files hold no picture: the preview logs that and shows none.
    CoreTests::eConsoleLines errors({"con_errors"});
    box->tree->SelectPath(eTextureBrowserBox::TreePath("grass"), false);
    EXPECT_EQ(Read(*box, "value"), "/tex/grass");
    EXPECT_EQ(errors.Count("eBrowserFile: "), 1u);
    EXPECT_FALSE(box->preview->HasFX(0));
  }

  // A material value switches the listing to materials.
  box = Open("/tex/", "/tex/sand.mtl", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetType(), eTextureBrowserBox::kMaterials);
  EXPECT_EQ(box->exts, ".mtl");
  EXPECT_EQ(Rows(*box), (std::vector<std::string>{"sand.mtl"}));
  EXPECT_EQ(Read(*box, "value"), "/tex/sand.mtl");
}

TEST_F(TextureBrowser, PresetsAndBitmapsCarryTheValueAcrossThroughTheAliasTable) {
  eTextureBrowserBox* box = Open("/", "/tex/grass", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  ChooseType(*box, eTextureBrowserBox::kPresets);
  EXPECT_EQ(box->exts, "");
  EXPECT_EQ(Read(*box, "value"), "#/ground/summer/meadow");
  // The folder of the preset shown, its own row first.
  EXPECT_EQ(Rows(*box), (std::vector<std::string>{"ground/summer/", "ground/summer/meadow", "ground/summer/stone"}));
  ChooseType(*box, eTextureBrowserBox::kBitmaps);
  EXPECT_EQ(Read(*box, "value"), "/tex/grass");

  // A bitmap no preset uses has no preset to carry over to.
  box = Open("/", "/tex/sub/gravel", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  ChooseType(*box, eTextureBrowserBox::kPresets);
  EXPECT_EQ(Read(*box, "value"), "") << "no bare \"#/\" either";

  // A written preset opens on the presets.
  box = Open("/", "#/ground/summer/stone", "");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetType(), eTextureBrowserBox::kPresets);
  EXPECT_EQ(Read(*box, "value"), "#/ground/summer/stone");
  ChooseType(*box, eTextureBrowserBox::kBitmaps);
  EXPECT_EQ(Read(*box, "value"), "/tex/rock");
}

// The type a value is converted from is the type the picker shows it in,
// whatever an earlier picker was left on: a picker opened on a preset gives
// the preset's bitmap on Bitmaps, and one opened on a material after a
// picker closed on Presets keeps its value.
TEST_F(TextureBrowser, ATypeChangeConvertsFromTheTypeThisPickerShows) {
  struct eCase {
    eTextureBrowserBox::eType left;  // by an earlier picker
    const char* written;
    eTextureBrowserBox::eType switchedTo;
    const char* value;
  };
  const eCase cases[] = {
      {eTextureBrowserBox::kBitmaps, "#/ground/summer/stone", eTextureBrowserBox::kBitmaps, "/tex/rock"},
      {eTextureBrowserBox::kMaterials, "#/ground/summer/meadow", eTextureBrowserBox::kBitmaps, "/tex/grass"},
      {eTextureBrowserBox::kPresets, "/tex/sand.mtl", eTextureBrowserBox::kMaterials, "/tex/sand.mtl"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.written);
    eTextureBrowserBox::PreviousType() = c.left;
    eTextureBrowserBox* box = Open("/", c.written, kBitmapExtensions);
    ASSERT_NE(box, nullptr);
    if (box->GetType() != c.switchedTo) ChooseType(*box, c.switchedTo);
    EXPECT_EQ(box->GetType(), c.switchedTo);
    EXPECT_EQ(Read(*box, "value"), c.value);
    box->EndDialog(eDialogBox::kCancel);
    RunMs(10);
  }
}

TEST_F(TextureBrowser, TheFilterMatchesBaseNamesAndCarriesOverToTheNextOpening) {
  struct eCase {
    const char* typed;
    const char* mask;
    std::vector<std::string> rows;
  };
  const std::vector<eCase> cases = {
      {"gr", "gr*", {"sub/", "grass"}},
      {"r*", "r*", {"rock"}},
      {"*ss", "*ss*", {"grass"}},
      {"", "", {"sub/", "grass", "rock"}},
  };
  eTextureBrowserBox* box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  for (const eCase& c : cases) {
    Filter(*box, c.typed);
    EXPECT_EQ(box->filterMask, c.mask) << c.typed;
    EXPECT_EQ(Rows(*box), c.rows) << c.typed;
  }
  Filter(*box, "ro");
  box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->filterLine->GetCaption(), "ro");
  EXPECT_EQ(Rows(*box), (std::vector<std::string>{"rock"}));
}

TEST_F(TextureBrowser, ThePreviewShowsTheTextureAndItsFileSizeAndFramesUnlessOne) {
  GuiTests::PutStrip("/pic/", "one", 1, 16, 8, [](int, int, int) { return 0xFF336699u; });
  GuiTests::PutStrip("/pic/", "three", 3, 4, 4, [](int, int, int) { return 0xFF336699u; });
  eTextureBrowserBox* box = Open("/pic/", "", ".ebm");
  ASSERT_NE(box, nullptr);
  struct eCase {
    const char* row;
    const char* info;
  };
  const eCase cases[] = {
      {"one", "File<x(70)>: /pic/one\nSize<x(70)>: 16x8\n"},
      {"three", "File<x(70)>: /pic/three\nSize<x(70)>: 4x4\nFrames<x(70)>: 3"},
  };
  for (const eCase& c : cases) {
    box->tree->SelectPath(eTextureBrowserBox::TreePath(c.row), false);
    EXPECT_EQ(box->info->GetCaption(), c.info) << c.row;
    EXPECT_TRUE(box->preview->HasFX(0)) << c.row;
  }
  // Nothing selected: no picture, no lines.
  box->tree->SelectPath(DDA::ePath(), false);
  box->SendNotify(eTextureBrowserBox::kCommandFolderSelected, nullptr);
  EXPECT_FALSE(box->preview->HasFX(0));
  EXPECT_EQ(box->info->GetCaption(), "");
}

TEST_F(TextureBrowser, AMissingPictureIsLoggedAndShowsNoPictureWhileThePickerGoesOn) {
  GuiTests::PutStrip("/pic/", "one", 1, 16, 8, [](int, int, int) { return 0xFF336699u; });
  eTextureBrowserBox* box = Open("/pic/", "/pic/one", ".ebm");
  ASSERT_NE(box, nullptr);
  box->UpdatePreview();
  ASSERT_TRUE(box->preview->HasFX(0));
  CoreTests::eConsoleLines errors({"con_errors"});
  box->value = "/pic/missing";
  box->UpdatePreview();
  EXPECT_EQ(errors.Count("Bitmap \"/pic/missing\" not found"), 1u);
  EXPECT_EQ(errors.Count("eBrowserFile"), 1u);
  EXPECT_FALSE(box->preview->HasFX(0));
  EXPECT_EQ(Read(*box, "value"), "/pic/missing") << "the value stays";
}

TEST_F(TextureBrowser, FromSceneListsOnlyTheScenesTexturesAndLocksTheType) {
  eTextureBrowserBox* box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  DDA::eValue on;
  on.Set(true);
  ASSERT_TRUE(DDA::Set(*box, DDA::ePath("from_scene"), on, nullptr));
  EXPECT_FALSE(box->typeList->flags & eDialog::kEnabled);
  RunMs(10);
  EXPECT_TRUE(Rows(*box).empty()) << "no scene, no textures";
  // As collected from a scene: names without their leading '/'.
  box->sceneTextures = {"tex/rock"};
  box->tree->RebuildBrowse();
  EXPECT_EQ(Rows(*box), (std::vector<std::string>{"rock"}));
}

TEST_F(TextureBrowser, TheWindowKeepsItsSizeForTheNextOpening) {
  eTextureBrowserBox* box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  auto* window = dynamic_cast<eTextureBrowserWindow*>(box);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->resizer, nullptr);
  window->SetSize(448, 400);
  window->resizer->RaiseNotify(5);
  const int32_t previewWidth = box->preview->GetSize().x;
  EXPECT_GT(previewWidth, 128) << "the preview stretches";
  box->SendNotify(eDialogBox::kCancel, nullptr);
  GUI::DestroyDeferredDialogs();
  EXPECT_EQ(eTextureBrowserWindow::State().size, (tPoint2<int>{448, 400}));
  box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetSize(), (tPoint2<int>{448, 400}));
  EXPECT_EQ(box->preview->GetSize().x, previewWidth);
}

// A picker takes the room of the last one's listed names, never the names:
// before its own fill it has listed nothing, and it lists what the last one
// did.
TEST_F(TextureBrowser, APickerOpenedAgainListsAfreshWhatTheLastOneListed) {
  eTextureBrowserBox* box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  const std::vector<std::string> first = Rows(*box);
  EXPECT_EQ(box->MakeRelative("/tex/grass.jpg", ""), "") << "listed by the fill";
  box->SendNotify(eDialogBox::kCancel, nullptr);
  GUI::DestroyDeferredDialogs();
  auto* unfilled = dynamic_cast<eTextureBrowserBox*>(GUI::CreateDialogOnDesktop("texture_browser"));
  ASSERT_NE(unfilled, nullptr);
  unfilled->rootFolder = "/tex/";
  EXPECT_EQ(unfilled->MakeRelative("/tex/grass.jpg", ""), "grass");
  EXPECT_EQ(unfilled->MakeRelative("/tex/grass.tga", ""), "");
  unfilled->SendNotify(eDialogBox::kCancel, nullptr);
  GUI::DestroyDeferredDialogs();
  box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(Rows(*box), first);
}

// The listed name of a repository name as the picker made it from the whole
// name normalised, the root trimmed, and the parts cut by GetPartOf.
std::string ReferenceListedName(const std::string& name, const std::string& folder, const eTextureBrowserBox& box,
                                std::set<std::string>& listed) {
  eResourceName trimmed(name);
  trimmed.TrimRoot(box.GetRoot().str());
  const std::string relative = trimmed.str();
  if (!relative.starts_with(folder) || relative.empty()) return {};
  if (!box.filterMask.empty() &&
      !eResourceName::MatchMaskOf(eResourceName::GetPartOf(relative, eResourceName::PartBase), box.filterMask)) {
    return {};
  }
  const std::string stripped = eResourceName::GetPartOf(relative, eResourceName::PartNoExtension);
  if (box.fromScene) {
    std::string whole = box.GetRoot().str() + stripped;
    if (whole.starts_with('/')) whole.erase(0, 1);
    if (!box.sceneTextures.contains(whole)) return {};
  } else if (!eResourceName::GetPartOf(stripped, eResourceName::PartExtension).empty()) {
    return {};
  }
  if (!listed.insert(stripped).second) return {};
  return stripped;
}

TEST_F(TextureBrowser, ListedNamesAreCutAsFromTheWholeNormalisedName) {
  eTextureBrowserBox* box = Open("/tex/", "", kBitmapExtensions);
  ASSERT_NE(box, nullptr);
  // Names in and out of the root, in other cases and with '\\', dots in
  // folders, no extension or several; none that the fill listed already.
  const char* const pieces[] = {"/",    "/tex/", "/TEX/", "\\tex\\", "/te", "/texx/", "a",  "A",
                                "b.c/", "B.C/", "d.tga", "D.TGA",   ".e",  "f.",     "\\", "x.y.z"};
  const char* const roots[] = {"/tex/", "/", "/tex/b.c/"};
  const char* const folders[] = {"", "a/", "b.c/", "/"};
  const char* const filters[] = {"", "a*", "*c*", "d*", "*"};
  std::set<std::string> listed;
  std::mt19937 random(92);
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) name += pieces[random() % std::size(pieces)];
    const std::string folder = folders[random() % std::size(folders)];
    box->rootFolder = roots[random() % std::size(roots)];
    box->filterMask = filters[random() % std::size(filters)];
    box->fromScene = random() % 4 == 0;
    box->sceneTextures = {"tex/a", "a", "tex/d", "tex/b.c/d"};
    const std::string expected = ReferenceListedName(name, folder, *box, listed);
    EXPECT_EQ(box->MakeRelative(name, folder), expected) << name << " in " << folder;
  }
}

}  // namespace TextureBrowserTests
