// The breed manager: the breed tree over the collection (a double of the
// humans' breeds, kept one file per breed), the panels of the selected
// breed, the title's changed mark, OK writing only the changed breeds,
// Cancel's prompt whose "No" reads every breed again and lets the placed
// humans find theirs anew, "Update units", a breed name that would leave
// the folder, and the selected path kept in the window state.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "core/eventable.h"
#include "dda/handlers.h"
#include "dda/named_vector.h"
#include "dda/path.h"
#include "dda/vector_files.h"
#include "editor/services.h"
#include "editor/tests/shell_fixture.h"
#include "editor/units/breed_manager.h"
#include "editor/units/inventory_dialog.h"
#include "editor/units/props_dialog.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dialog_factory.h"
#include "gui/event_queue.h"
#include "gui/widgets/group.h"
#include "gui/widgets/picture_dialog.h"
#include "gui/widgets/tree_view.h"
#include "io/repository.h"
#include "items/starting_inventory.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/temp_folder.h"

namespace BreedManagerTests {

using SceneEditor::eBreedManager;
using SceneEditor::eBreedManagerWindow;

// A breed reduced to two saved values, an inventory and a changed flag. The inventory and the flag
// aren't declared in DDA_Handle, so they stay out of the file.
class eTestBreed : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  void DDA_Handle() override {
    DDA::Parameter<int>("speed", &speed);
    DDA::NonEmptyStringParameter("portrait", &portrait);
  }

  // The path below the breed folder without the extension, such as "german/scout" for
  // german/scout.set.
  std::string name;
  int speed = 0;
  std::string portrait;
  Inventory::eStartingInventory inventory;
  bool modified = false;
};

// The collection and its folder serializer in one object, so the window can be given it as a
// serializer while the tests look breeds up by name.
class eTestBreeds : public DDA::eNamedVector<eTestBreed>, public DDA::eVectorFolderSerializer {
 public:
  eTestBreeds() {
    // Ties the serializer half to the vector half of this same object; the folder and the
    // signature match the files that SetUp writes, which begin with "{breed".
    Attach(this);
    SetFolder("/set/breed/");
    SetSignature("breed");
  }
  // The breeds go while this class's overrides still answer; once this body ends, virtual calls
  // reach the base versions.
  ~eTestBreeds() override { Clear(); }
  // The static casts here and below rely on the collection holding nothing but eTestBreed items.
  void SetItemModified(DDA::eServer* item, bool value) override { static_cast<eTestBreed*>(item)->modified = value; }
  bool IsItemModified(DDA::eServer* item) override { return static_cast<eTestBreed*>(item)->modified; }
};

// Counts the saved events from its construction on, so a test must create it before pressing OK.
class eSavedEvents : public eEventable {
 public:
  eSavedEvents() { Subscribe(eBreedManager::kEventBreedsSaved); }
  void HandleEvent(eEvent& event) override {
    if (event.id == eBreedManager::kEventBreedsSaved) ++count;
  }
  int count = 0;
};

// Receives the window's closing notices and keeps their codes in order. An empty list shows that
// the window hasn't closed, and a single entry that it closed once.
class eCloser : public eDialog {
 public:
  void OnNotify(eNotifyInfo& info) override { codes.push_back(info.code); }
  std::vector<int32_t> codes;
};

// Opens the window over two breeds on the test disk, with the humans' services bound to lambdas
// that answer from the doubles or record what they were asked. Tests change a breed directly, tell
// the window through a panel's notice, press its buttons by name and then look at the files, the
// records and the closing code.
class BreedManager : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The files must exist before the folder is mounted and loaded below.
    Put("set/breed/rifle.set", "{breed {speed 3}}");
    Put("set/breed/german/scout.set", "{breed {speed 7} {portrait \"/interface/test/check_00\"}}");
    IO::Repository::Mount("resource/set/breed/", "resource/set/breed/");
    breeds_.Load();
    ASSERT_NE(breeds_.Find("german/scout"), nullptr);
    auto& humans = SceneEditor::Services::Humans();
    humans.breeds.Bind([this] { return static_cast<DDA::eVectorFolderSerializer*>(&breeds_); });
    humans.breedPortrait.Bind([](DDA::eServer* breed) { return static_cast<eTestBreed*>(breed)->portrait; });
    // Hands out the address of the breed's own inventory, which lets a test check by pointer that
    // the panel shows the right breed.
    humans.breedInventory.Bind([](DDA::eServer* breed) { return &static_cast<eTestBreed*>(breed)->inventory; });
    // The level's crate stands for a placed human of the breed "rifle".
    humans.breedOf.Bind([](const eEntity* entity) { return entity && entity == Crate() ? "rifle" : std::string(); });
    humans.resolveBreed.Bind([this](eEntity* human) { resolved_.push_back(human); });
    // Records the call and also the breed's speed at that moment, which tells whether the window
    // passed on the edited breed or the one on disk.
    humans.setBreed.Bind([this](eEntity* human, const std::string& breed, int32_t mask) {
      applied_.emplace_back(human, breed, mask);
      // What the human's breed now says.
      if (eTestBreed* found = breeds_.Find(breed.c_str())) appliedSpeed_ = found->speed;
    });
    // The window keeps its size and selected path for the next opening, the
    // next test's too: each test's first opening is the run's first.
    eBreedManagerWindow::State().ForgetForTests();
    // Comes last, because the window must find the services bound and the breeds loaded.
    Open();
  }
  // Closes the boxes while the services and the breeds still exist, then unbinds, then empties the
  // collection. In another order a closing window could reach a lambda whose fixture data is gone.
  void TearDown() override {
    for (eDialog* child : desktop_->GetChildren()) {
      if (auto* box = dynamic_cast<eDialogBox*>(child)) box->EndDialog(eDialogBox::kCancel);
    }
    RunMs(10);
    auto& humans = SceneEditor::Services::Humans();
    humans.breeds.Unbind();
    humans.breedPortrait.Unbind();
    humans.breedInventory.Unbind();
    humans.breedOf.Unbind();
    humans.resolveBreed.Unbind();
    humans.setBreed.Unbind();
    breeds_.Clear();
    ShellTest::TearDown();
    // Forgotten a second time, since a closing window stores its selected path again.
    eBreedManagerWindow::State().ForgetForTests();
  }
  void Open() {
    // The cast gives null when the name is unknown or belongs to another kind of dialog, and the
    // assertion below then stops Open.
    box_ = dynamic_cast<eBreedManagerWindow*>(GUI::CreateDialog("breed_manager", desktop_));
    ASSERT_NE(box_, nullptr);
    box_->MapNotify(&closer_, -1, 0);
  }
  void Select(const std::string& path) const { box_->SelectTreePath(path); }
  bool PanelsShown() const { return (box_->panels->flags & eDialog::kVisible) != 0; }
  // Answers the open confirm box with the given code and returns its question. The text is read
  // before EndDialog, after which the box may not be used. Without a box the returned marker makes
  // the caller's text comparison fail instead of crashing on null.
  std::string Confirm(int32_t code) {
    eConfirmBox* box = LastBox<eConfirmBox>();
    if (box == nullptr) return "<no confirm box>";
    const std::string text = BoxText(box);
    box->EndDialog(code);
    return text;
  }
  // The crate of the level.
  static eEntity* Crate() { return Scene::FindEntity(0x11); }

  eTestBreeds breeds_;
  eBreedManagerWindow* box_ = nullptr;
  eCloser closer_;
  std::vector<eEntity*> resolved_;
  std::vector<std::tuple<eEntity*, std::string, int32_t>> applied_;
  // Starts at -1, so a setBreed call that never came, or found no breed, can't be mistaken for a
  // speed of 0.
  int appliedSpeed_ = -1;
};

// Walks from no selection to a breed with a portrait, one without, back through the tree itself,
// and last to a folder, checking that the panels follow each time.
TEST_F(BreedManager, ABreedShowsInThePanelsAndAFolderHidesThem) {
  EXPECT_EQ(box_->GetSize().x, 790);
  EXPECT_FALSE(PanelsShown());

  Select("german/scout");
  ASSERT_NE(box_->current, nullptr);
  EXPECT_EQ(box_->current, breeds_.Find("german/scout"));
  EXPECT_TRUE(PanelsShown());
  EXPECT_EQ(box_->panels->GetCaption(), " german/scout ");
  EXPECT_EQ(box_->props->GetServer(), box_->current);
  EXPECT_EQ(box_->inventory->GetBreed(), &breeds_.Find("german/scout")->inventory);
  EXPECT_TRUE(box_->portrait->HasFX(0));
  EXPECT_EQ(box_->GetFileName(), "/set/breed/german/scout.set");

  // A breed without a portrait clears the picture.
  Select("rifle");
  EXPECT_FALSE(box_->portrait->HasFX(0));

  // The tree's own selection notice follows too.
  box_->tree->GetTree()->SelectPath(DDA::ePath("german/scout"), false);
  EXPECT_EQ(box_->current, breeds_.Find("german/scout"));

  // The trailing slash names the folder, not a breed, so both panels must let go of the breed they
  // showed.
  Select("german/");
  EXPECT_EQ(box_->current, nullptr);
  EXPECT_FALSE(PanelsShown());
  EXPECT_EQ(box_->props->GetServer(), nullptr);
  EXPECT_EQ(box_->inventory->GetBreed(), nullptr);
}

TEST_F(BreedManager, TheTitleShowsTheChangedMarkWithinTwoHundredMilliseconds) {
  // Gives the window time to set its plain title first, so that the mark seen later comes from the
  // edit.
  RunMs(10);
  EXPECT_EQ(box_->GetTitle(), "Breed editor");
  Select("rifle");
  // Changes the value behind the window's back; the notice below is what tells it that the
  // selected breed was edited.
  breeds_.Find("rifle")->speed = 4;
  // An edit in the properties dialog.
  box_->props->RaiseNotify(SceneEditor::ePropsDialog::kNotifyEdited);
  EXPECT_TRUE(box_->IsModified());
  // IsModified answers at once, but the title is refreshed with time, hence the wait before it is
  // read.
  RunMs(200);
  EXPECT_EQ(box_->GetTitle(), "Breed editor *");
}

TEST_F(BreedManager, OkWritesOnlyTheChangedBreedsAndSendsTheEventOnce) {
  const eSavedEvents events;
  // Kept to compare with afterwards: the untouched breed's file must hold the same text.
  const std::string scout = TestSupport::ReadFile(Disk("set/breed/german/scout.set"));
  Select("rifle");
  breeds_.Find("rifle")->speed = 9;
  // The notice comes from the inventory panel although the speed was changed. The changed mark
  // belongs to the breed as a whole, so its file is written with the new speed.
  box_->inventory->RaiseNotify(SceneEditor::eInventoryDialog::kNotifyChanged);
  box_->FindByPath("ok")->RaiseNotify(3);

  EXPECT_EQ(events.count, 1);
  EXPECT_NE(TestSupport::ReadFile(Disk("set/breed/rifle.set")).find("speed 9"), std::string::npos);
  EXPECT_EQ(TestSupport::ReadFile(Disk("set/breed/german/scout.set")), scout);
  EXPECT_FALSE(box_ != nullptr && breeds_.Find("rifle")->modified);
  EXPECT_EQ(closer_.codes, (std::vector<int32_t>{eDialogBox::kOk}));
}

// With nothing changed OK still closes with kOk; only the writing and the event are left out.
TEST_F(BreedManager, OkWithoutChangesWritesNothingAndSendsNoEvent) {
  const eSavedEvents events;
  box_->FindByPath("ok")->RaiseNotify(3);
  EXPECT_EQ(events.count, 0);
  EXPECT_EQ(closer_.codes, (std::vector<int32_t>{eDialogBox::kOk}));
}

TEST_F(BreedManager, CancelWithChangesAsksAndNoRestoresEveryBreedAndTheUnits) {
  // With a null crate breedOf would name no breed, and the check on the humans resolved again
  // would prove nothing.
  ASSERT_NE(Crate(), nullptr);
  Select("rifle");
  breeds_.Find("rifle")->speed = 42;
  box_->props->RaiseNotify(SceneEditor::ePropsDialog::kNotifyEdited);
  box_->FindByPath("cancel")->RaiseNotify(3);
  // The window is still open here, waiting for the answer to its question.
  EXPECT_TRUE(closer_.codes.empty());
  EXPECT_EQ(Confirm(eDialogBox::kNo), "Breeds was changed. Save it?");

  // The edit from 3 to 42 is undone by reading the file again, which itself was never written.
  EXPECT_EQ(breeds_.Find("rifle")->speed, 3);
  EXPECT_FALSE(DDA::IsModified(breeds_));
  // Exactly one entry: the crate is the sole entity with a breed, and it is resolved once.
  EXPECT_EQ(resolved_, std::vector<eEntity*>{Crate()});
  EXPECT_EQ(TestSupport::ReadFile(Disk("set/breed/rifle.set")), "{breed {speed 3}}");
  EXPECT_EQ(closer_.codes, (std::vector<int32_t>{eDialogBox::kCancel}));
}

TEST_F(BreedManager, CancelWithChangesAndYesSaves) {
  Select("rifle");
  breeds_.Find("rifle")->speed = 5;
  // Marks the selected breed as changed without a panel's notice.
  box_->Apply();
  box_->FindByPath("cancel")->RaiseNotify(3);
  EXPECT_EQ(Confirm(eDialogBox::kYes), "Breeds was changed. Save it?");
  EXPECT_NE(TestSupport::ReadFile(Disk("set/breed/rifle.set")).find("speed 5"), std::string::npos);
  // Answering yes ends like OK, with kOk, whereas no ends with kCancel.
  EXPECT_EQ(closer_.codes, (std::vector<int32_t>{eDialogBox::kOk}));
}

TEST_F(BreedManager, UpdateUnitsAppliesEveryPartOfTheEditedBreed) {
  ASSERT_NE(Crate(), nullptr);
  // Nothing is saved here, so the file still says 3; the 11 checked below can come only from the
  // breed in memory.
  breeds_.Find("rifle")->speed = 11;
  box_->FindByPath("update_units")->RaiseNotify(3);
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(std::get<0>(applied_[0]), Crate());
  EXPECT_EQ(std::get<1>(applied_[0]), "rifle");
  // 15 is 1 + 2 + 4 + 8, the four lowest bits of the mask all set.
  EXPECT_EQ(std::get<2>(applied_[0]), 15);
  EXPECT_EQ(appliedSpeed_, 11);
}

TEST_F(BreedManager, ReloadReadsTheSelectedBreedAgainAndKeepsItSelected) {
  Select("german/scout");
  // Goes from 7 to 1 in memory only, so getting 7 back proves that the file was read.
  breeds_.Find("german/scout")->speed = 1;
  box_->Reload();
  ASSERT_NE(box_->current, nullptr);
  // Looked up anew instead of compared with an earlier pointer, as reading again may replace the
  // breed object.
  EXPECT_EQ(box_->current, breeds_.Find("german/scout"));
  EXPECT_EQ(breeds_.Find("german/scout")->speed, 7);
  EXPECT_EQ(box_->props->GetServer(), box_->current);
}

// A breed name becomes its file's name: one that climbs out of the breed
// folder is refused by the folder's serializer, and nothing outside it is
// written.
TEST_F(BreedManager, ABreedNameLeavingTheFolderIsRefusedAndNothingOutsideIsWritten) {
  const CoreTests::eWarnings warnings;
  // Created under a harmless name and renamed directly, before it is appended, so the bad name
  // first meets a check when the folder is saved.
  auto* escaping = static_cast<eTestBreed*>(breeds_.CreateItem("x"));
  escaping->name = "../x";
  // Needed because OK passes over unchanged breeds, and the name would then never be tried.
  escaping->modified = true;
  breeds_.AppendItem(escaping);
  box_->FindByPath("ok")->RaiseNotify(3);

  EXPECT_EQ(warnings.Count("Item name \"../x\" refused"), 1u);
  // From set/breed/, "../x" leads to set/x.set. The next check rules out that the name was merely
  // trimmed to "x" and written inside the folder.
  EXPECT_FALSE(std::filesystem::exists(Disk("set/x.set")));
  EXPECT_FALSE(std::filesystem::exists(Disk("set/breed/x.set")));
  // Not saved: the window stays open and the breed still counts as changed.
  EXPECT_TRUE(closer_.codes.empty());
  EXPECT_TRUE(escaping->modified);
}

TEST_F(BreedManager, TheSelectedPathIsKeptForTheNextOpening) {
  Select("german/scout");
  box_->FindByPath("ok")->RaiseNotify(3);
  RunMs(10);
  // The window closed inside its own handler goes at the next flush.
  GUI::DestroyDeferredDialogs();
  // Read after the window is gone, so the path comes from the kept state and not from a living
  // window.
  EXPECT_EQ(eBreedManagerWindow::State().breeds, "german/scout");
  Open();
  // No Select was called after Open, so the breed was chosen from the kept path.
  EXPECT_EQ(box_->current, breeds_.Find("german/scout"));
}

}  // namespace BreedManagerTests
