// The squad manager bar over a double of the actors' squads: two named
// squads of three actors and an automatic one. Listing, choosing, adding
// members by unit id, the commander and activating a squad row.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "dda/path.h"
#include "dda/vector_requests.h"
#include "editor/mission/squad_manager_bar.h"
#include "editor/services.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "editor/tests/dialog_boxes.h"
#include "editor/tests/history_marks.h"
#include "gui/dda/tests/dda_test_support.h"
#include "gui/dialog_factory.h"
#include "gui/event_queue.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/tree_view.h"
#include "mission/mine_services.h"
#include "render/camera.h"
#include "scene/actor_services.h"
#include "scene/id_registries.h"
#include "testsupport/core/log_capture.h"

namespace EditorTests {
namespace {

using SceneEditor::eSquadManagerBar;

// Double of an actor. Its own address, cast, is the eActor* handed to the code under test, so such
// a pointer may go only through the bound services and Record; there is no real actor behind it to
// dereference.
struct eActorDouble {
  tRef<eGameEntity> entity;
  uint16_t id = 0;
  bool destroyed = false;
};

// Double of a squad, addressed through a cast like the actor double. An empty name marks an
// automatic squad and also a dissolved one, and members may still hold destroyed actors, which the
// squadMembers service filters out.
struct eSquadDouble {
  std::string name;
  std::vector<eActor*> members;
  eActor* commander = nullptr;
};

// Valid only for pointers made from elements of actors_. The const_cast lets one helper serve the
// services that take a const actor and those that write to it.
eActorDouble& Record(const eActor* actor) { return *reinterpret_cast<eActorDouble*>(const_cast<eActor*>(actor)); }
eSquadDouble& Squad(const Actor::eSquad* squad) {
  return *reinterpret_cast<eSquadDouble*>(const_cast<Actor::eSquad*>(squad));
}
// Inverse of Squad. The handle is the element's address, so it holds as long as the element stays
// where it is in squads_.
Actor::eSquad* Handle(eSquadDouble& squad) { return reinterpret_cast<Actor::eSquad*>(&squad); }

void SendEvent(int id) {
  eEvent event;
  event.id = id;
  eEvent::Send(event);
}

// Binds the actor, squad and selection services to the containers below, so a test can set up
// squads, drive the bar and read back what it did. The services come first, then the actors, then
// the squads that point at them, and last the bar that reads them.
class SquadManagerBar : public DdaTestSupport::eDdaTest {
 protected:
  void SetUp() override {
    eDdaTest::SetUp();
    Scene::eActorCalls& scene = Scene::ActorCalls();
    scene.toEntity.Bind([](eActor* actor) -> eEntity* { return Record(actor).entity.Get(); });
    // Searches by entity pointer, since an entity has no link back to its record; an entity that
    // belongs to no record gives null.
    scene.fromEntity.Bind([this](eEntity* entity) -> eActor* {
      for (eActorDouble& record : actors_) {
        if (record.entity.Get() == entity) return reinterpret_cast<eActor*>(&record);
      }
      return nullptr;
    });
    scene.getId.Bind([](const eActor* actor) { return Record(actor).id; });
    scene.setId.Bind([](eActor* actor, uint16_t id) { Record(actor).id = id; });
    // Sent after the id services are bound and before the first actor is registered; TearDown
    // sends its counterpart after the last one is unregistered.
    SendEvent(Scene::kEventWorldSetup);

    SceneEditor::Services::eActorServices& calls = SceneEditor::Services::Actors();
    // Hands out every squad, the unnamed ones too, so leaving those out of the list is the bar's
    // own work.
    calls.squads.Bind([this] {
      std::vector<Actor::eSquad*> list;
      for (eSquadDouble& squad : squads_) list.push_back(Handle(squad));
      return list;
    });
    calls.squadName.Bind([](const Actor::eSquad* squad) { return Squad(squad).name; });
    // The squad list tells of its changes at once, in the middle of the
    // tree's request.
    calls.createSquad.Bind([this](const std::string& name) {
      // Appending to a deque leaves the existing elements in place, so handles given out earlier
      // stay valid.
      squads_.push_back({name, {}, nullptr});
      // Sent before the return, so a listener hears of the squad while the caller still has no
      // handle to it.
      SendEvent(eSquadManagerBar::kEventSquadsChanged);
      return Handle(squads_.back());
    });
    calls.renameSquad.Bind([](Actor::eSquad* squad, const std::string& name) { Squad(squad).name = name; });
    calls.dissolveSquad.Bind([](Actor::eSquad* squad) {
      // Blanks the squad in place instead of erasing it: erasing would invalidate handles and
      // shift the indices, and the tests look at squads_[0] after a delete.
      Squad(squad) = eSquadDouble();
      SendEvent(eSquadManagerBar::kEventSquadsChanged);
    });
    calls.findSquad.Bind([this](const std::string& name) -> Actor::eSquad* {
      for (eSquadDouble& squad : squads_) {
        // Without the check for an empty name, a search for "" would find the automatic squad or a
        // dissolved one.
        if (!name.empty() && squad.name == name) return Handle(squad);
      }
      return nullptr;
    });
    calls.squadMembers.Bind([](const Actor::eSquad* squad) {
      std::vector<eActor*> live;
      for (eActor* member : Squad(squad).members) {
        // A destroyed actor stays in the stored list and is left out only of the answer, so
        // setting the flag is all a test has to do.
        if (!Record(member).destroyed) live.push_back(member);
      }
      return live;
    });
    calls.addMember.Bind([this](Actor::eSquad* squad, eActor* actor) {
      // Counts the calls before the duplicate check, so adds_ also shows a call for an actor that
      // is already a member.
      ++adds_;
      std::vector<eActor*>& members = Squad(squad).members;
      if (std::find(members.begin(), members.end(), actor) == members.end()) members.push_back(actor);
    });
    calls.removeMember.Bind([](Actor::eSquad* squad, eActor* actor) {
      std::vector<eActor*>& members = Squad(squad).members;
      // An actor that is not a member changes nothing. The commander is left as it was, even when
      // he is the one removed.
      members.erase(std::remove(members.begin(), members.end(), actor), members.end());
    });
    calls.commander.Bind([](const Actor::eSquad* squad) { return Squad(squad).commander; });
    calls.setCommander.Bind([](Actor::eSquad* squad, eActor* actor) { Squad(squad).commander = actor; });
    // The first squad in list order wins. Adding an actor to a second squad does not take him out
    // of the first, so once 21 has joined "alpha" the answer for him is "alpha", not "beta".
    calls.squadOf.Bind([this](const eActor* actor) -> Actor::eSquad* {
      for (eSquadDouble& squad : squads_) {
        if (std::find(squad.members.begin(), squad.members.end(), actor) != squad.members.end()) return Handle(squad);
      }
      return nullptr;
    });
    // Only counts the call; the emptied squad stays in squads_ with its empty name.
    calls.deleteEmptyUnnamedSquads.Bind([this] { ++emptyDeletes_; });
    SceneEditor::Services::GameControl().setSelection.Bind([this](const std::vector<eEntity*>& entities) {
      selection_ = entities;
      // Tells a repeated or empty selection from no call at all, which selection_ alone could not.
      ++selections_;
    });
    // Reads active_ at each call, so a test can change the active unit after the bar exists.
    Helper::GameControlSelectionCalls().getActiveUnit.Bind([this] { return active_; });

    // Two squads of three actors, 11-13 and 21-23, "beta" commanded by 22,
    // and an automatic squad of 31 and 32 commanded by 32.
    for (uint16_t id : {11, 12, 13, 21, 22, 23, 31, 32}) MakeActor(id, Vec3(static_cast<float>(id) * 10, id, 0));
    // Actor() asks the registry, so the actors must be registered by now. The automatic squad sits
    // between the named ones, so skipping it is tested in the middle of the list.
    squads_.push_back({"alpha", {Actor(11), Actor(12), Actor(13)}, nullptr});
    squads_.push_back({"", {Actor(31), Actor(32)}, Actor(32)});
    squads_.push_back({"beta", {Actor(21), Actor(22), Actor(23)}, Actor(22)});

    // Created last, when the services and the squads it reads are in place.
    bar_ = new eSquadManagerBar();
    bar_->Resize(260, 700);
    bar_->SetParent(desktop_);
    bar_->Create();
  }
  // Takes things down in reverse: the bar goes while its services are still bound, then the actors
  // leave the registry, then the services are unbound and the records freed.
  void TearDown() override {
    if (bar_) bar_->Destroy();
    RunMs(10);
    // The registry holds the addresses of these records, so they must leave it before actors_ is
    // cleared.
    for (eActorDouble& record : actors_) Scene::RegisterActor(reinterpret_cast<eActor*>(&record), false);
    SendEvent(Scene::kEventWorldDestroyed);
    SceneEditor::Services::eActorServices& calls = SceneEditor::Services::Actors();
    Scene::eActorCalls& scene = Scene::ActorCalls();
    // Has to name every service bound in SetUp. Many of the lambdas capture this fixture, and one
    // left bound would call into a destroyed object in a later test.
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &calls.squads, &calls.squadName, &calls.createSquad, &calls.renameSquad, &calls.dissolveSquad,
             &calls.findSquad, &calls.squadMembers, &calls.addMember, &calls.removeMember, &calls.commander,
             &calls.setCommander, &calls.squadOf, &calls.deleteEmptyUnnamedSquads,
             &SceneEditor::Services::GameControl().setSelection,
             &Helper::GameControlSelectionCalls().getActiveUnit, &scene.toEntity, &scene.fromEntity, &scene.getId,
             &scene.setId}) {
      call->Unbind();
    }
    actors_.clear();
    eDdaTest::TearDown();
  }

  void MakeActor(uint16_t id, const Vec3& position) {
    tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
    entity->MoveTo(&position, nullptr);
    // The address registered next is that of the stored element, not of a temporary; the deque
    // keeps it valid while more actors are appended.
    actors_.push_back({entity, id, false});
    Scene::RegisterActor(reinterpret_cast<eActor*>(&actors_.back()), true);
  }
  // Goes by the registry and not by the destroyed flag, so a destroyed actor is still found and
  // can be compared.
  eActor* Actor(uint16_t id) { return Scene::FindActor(id); }
  eEntity* EntityOf(uint16_t id) { return Record(Actor(id)).entity.Get(); }
  // The name must exist, as the result of the search is dereferenced unchecked. The reference
  // stays valid when squads are added later.
  eSquadDouble& Named(const std::string& name) {
    return *std::find_if(squads_.begin(), squads_.end(), [&](const eSquadDouble& s) { return s.name == name; });
  }

  // Gives the paths of the tree's rows from top to bottom, so a comparison checks the order as
  // well as the names.
  std::vector<std::string> Rows(GUI::eDDAEditor* editor) const {
    std::vector<std::string> rows;
    eTreeView* tree = editor->GetTree();
    for (int32_t i = 0; i < static_cast<int32_t>(tree->ItemCount()); ++i) rows.push_back(tree->GetRow(i)->path.ToString());
    return rows;
  }
  // Calls the handler directly, with no source and no mouse or key event, so the bar has reacted
  // by the time this returns.
  void Command(int32_t command) {
    eDialog::eNotifyInfo info;
    info.command = command;
    bar_->OnNotify(info);
  }
  // Selecting the path and sending the command are separate steps; a test that sends the command
  // alone acts on the row selected before.
  void Choose(const std::string& path) {
    bar_->GetSquadTree()->GetTree()->SelectPath(DDA::ePath(path), false);
    Command(eSquadManagerBar::kCommandChoose);
  }

  // Deques, not vectors, here and for the squads: the handles are element addresses and must
  // survive growth.
  std::deque<eActorDouble> actors_;
  std::deque<eSquadDouble> squads_;
  std::vector<eEntity*> selection_;
  int selections_ = 0;
  int adds_ = 0;
  int emptyDeletes_ = 0;
  eEntity* active_ = nullptr;
  eSquadManagerBar* bar_ = nullptr;
};

TEST_F(SquadManagerBar, OnlyNamedSquadsAreListedAndChoosingOneShowsItsMembers) {
  // The automatic squad of 31 and 32 is in the service's answer but has no row.
  EXPECT_EQ(Rows(bar_->GetSquadTree()), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(bar_->GetCaption()->GetCaption(), "Properties");

  Choose("beta");
  EXPECT_EQ(bar_->GetCaption()->GetCaption(), "Properties of squad \"beta\"");
  ASSERT_EQ(bar_->GetUnits().size(), 3u);
  EXPECT_EQ(SceneEditor::UnitText(bar_->GetUnits()[0]->actor), "21 ()");
  EXPECT_EQ(bar_->GetUnits().ReadCommander(), "22");

  // A destroyed member is no longer listed; a row whose squad is gone
  // shows nothing.
  Record(Actor(23)).destroyed = true;
  // No event tells of the destroyed actor; choosing the row again reads the members anew, three
  // less one.
  Choose("beta");
  EXPECT_EQ(bar_->GetUnits().size(), 2u);
  // Renamed behind the bar's back and without an event, so the tree keeps a row "beta" that no
  // squad answers to.
  Named("beta").name = "gamma";
  // Sent without selecting anew, so it acts on the stale "beta" row.
  Command(eSquadManagerBar::kCommandChoose);
  EXPECT_EQ(bar_->GetUnits().size(), 0u);
  EXPECT_EQ(bar_->GetCaption()->GetCaption(), "Properties");
}

TEST_F(SquadManagerBar, AddingByUnitIdsAddsEachKnownActorOnceAndWarnsOncePerUnknownId) {
  Choose("alpha");
  // Removing a member through the list takes it out of the squad.
  // The units view has no names to look up: its rows go by index.
  DDA::ePath row;
  // Index 1 is the place of 12 among 11, 12 and 13.
  row.Push(SceneEditor::UnitText(Actor(12)), 1);
  row.SetGroup(false);
  ASSERT_TRUE(DDA::DeleteVectorItem(bar_->GetUnits(), row));
  EXPECT_EQ(Named("alpha").members, (std::vector<eActor*>{Actor(11), Actor(13)}));
  EXPECT_EQ(bar_->GetUnits().size(), 2u);

  const CoreTests::eWarnings warnings;
  // As the add browser's text arrives: the new item's name.
  DDA::ePath path("x");
  // Three cases in one text: 12 is new again after its removal, the second 12 is a duplicate, and
  // 99 is no registered actor. One add and one warning must come of it, with 12 now at the end.
  path.Back().SetName("12 12 99");
  path.SetGroup(false);
  ASSERT_TRUE(DDA::AddVectorItem(bar_->GetUnits(), path));
  EXPECT_EQ(Named("alpha").members, (std::vector<eActor*>{Actor(11), Actor(13), Actor(12)}));
  EXPECT_EQ(adds_, 1);
  EXPECT_EQ(bar_->GetUnits().size(), 3u);
  EXPECT_EQ(warnings.Count("Add actor to squad failed: 99 not found"), 1u);
  // Several new ones join in order; a member already listed is skipped
  // without a warning.
  path.Back().SetName("21 11 22");
  ASSERT_TRUE(DDA::AddVectorItem(bar_->GetUnits(), path));
  EXPECT_EQ(Named("alpha").members,
            (std::vector<eActor*>{Actor(11), Actor(13), Actor(12), Actor(21), Actor(22)}));
  // One add from the first text and two from this one, for 21 and 22. The 11 caused no call, so
  // the check for members is made before the service is asked.
  EXPECT_EQ(adds_, 3);
  EXPECT_EQ(bar_->GetUnits().size(), 5u);
  // Matches the start of the message whatever the id, so the 1 is the earlier warning for 99 and
  // nothing has been added to it.
  EXPECT_EQ(warnings.Count("Add actor to squad failed"), 1u);
}

TEST_F(SquadManagerBar, TheAddBrowserProposesTheActiveCommandersSquadAndRenamingLowerCases) {
  // The active unit commands "beta": its members are proposed.
  active_ = EntityOf(22);
  // The proposal is worked out when the box is created, so active_ is set first and a new box is
  // opened for the second case.
  auto* box = dynamic_cast<eInputBox*>(GUI::CreateDialogOnDesktop(SceneEditor::eUnits::kAddBrowser));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetTitle(), "Add actors to squad");
  EXPECT_NE(EditorTests::BoxText(*box).find("Mids: "), std::string::npos);
  auto* line = dynamic_cast<eInputLine*>(box->FindByPath("name"));
  ASSERT_NE(line, nullptr);
  // The ids stand in squad order with blanks between, the same form the add accepts.
  EXPECT_EQ(line->GetCaption(), "21 22 23");
  box->Destroy();
  // A plain member commands nothing: without an entity manager nothing is
  // proposed.
  active_ = EntityOf(21);
  box = dynamic_cast<eInputBox*>(GUI::CreateDialogOnDesktop(SceneEditor::eUnits::kAddBrowser));
  ASSERT_NE(box, nullptr);
  line = dynamic_cast<eInputLine*>(box->FindByPath("name"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetCaption(), "");
  box->Destroy();

  DDA::ePath alpha("alpha");
  alpha.SetGroup(false);
  ASSERT_TRUE(DDA::RenameVectorItem(bar_->GetSquads(), alpha, "Recon", false));
  EXPECT_EQ(squads_[0].name, "recon");
  // The double's rename sends no event, so the new name must reach the list through the rename
  // itself.
  EXPECT_EQ(bar_->GetSquads().ItemName(bar_->GetSquads()[0]), "recon");
}

TEST_F(SquadManagerBar, WritingTheCommanderSelectsItOrWithoutOneEveryMember) {
  Choose("beta");
  SceneEditor::eUnits& units = bar_->GetUnits();
  units.WriteCommander("23");
  EXPECT_EQ(Named("beta").commander, Actor(23));
  // The written commander alone is selected, not the rest of the squad.
  EXPECT_EQ(selection_, (std::vector<eEntity*>{EntityOf(23)}));

  units.WriteCommander("");
  EXPECT_EQ(Named("beta").commander, nullptr);
  EXPECT_EQ(selection_, (std::vector<eEntity*>{EntityOf(21), EntityOf(22), EntityOf(23)}));
  EXPECT_EQ(units.ReadCommander(), "");
  // An id of no member leaves the squad without commander too.
  units.WriteCommander("11");
  // 11 is a registered actor, but a member of "alpha" and not of the chosen "beta".
  EXPECT_EQ(Named("beta").commander, nullptr);
}

TEST_F(SquadManagerBar, ActivatingSelectsTheCommanderOrEveryMemberAndCentresOnAllOfThem) {
  eCamera& camera = eCamera::Perspective();
  // Starts away from both squads, so the targets checked below can only come from the activation.
  camera.SetPosition(Vec3(0, 0, 0));
  Choose("beta");
  Command(eSquadManagerBar::kCommandActivate);
  EXPECT_EQ(selection_, (std::vector<eEntity*>{EntityOf(22)}));
  // The actors stand at x = id * 10 and y = id, so the middle of 21, 22 and 23 is (220, 22), which
  // is also where the commander stands.
  EXPECT_FLOAT_EQ(camera.GetTarget().x, 220.0f);
  EXPECT_FLOAT_EQ(camera.GetTarget().y, 22.0f);

  Choose("alpha");
  Command(eSquadManagerBar::kCommandActivate);
  EXPECT_EQ(selection_, (std::vector<eEntity*>{EntityOf(11), EntityOf(12), EntityOf(13)}));
  // "alpha" has no commander, so this is the middle of 110, 120 and 130.
  EXPECT_FLOAT_EQ(camera.GetTarget().x, 120.0f);

  // Every member destroyed: the selection is cleared, the view stays.
  for (uint16_t id : {11, 12, 13}) Record(Actor(id)).destroyed = true;
  // Taken before the command, as an empty selection_ would not show by itself that the service was
  // called.
  const int before = selections_;
  Command(eSquadManagerBar::kCommandActivate);
  EXPECT_EQ(selections_, before + 1);
  EXPECT_TRUE(selection_.empty());
  EXPECT_FLOAT_EQ(camera.GetTarget().x, 120.0f);
}

TEST_F(SquadManagerBar, ANewSquadTakesOverTheActiveUnitsAutomaticSquad) {
  // The list's event comes in the middle of the add and is heard again once
  // the new row is in the list.
  active_ = EntityOf(31);
  DDA::ePath path("delta");
  path.SetGroup(false);
  ASSERT_TRUE(DDA::AddVectorItem(bar_->GetSquads(), path));
  // The add has returned and the squad exists, but the takeover waits for the queued event.
  EXPECT_TRUE(Named("delta").members.empty());
  GUI::FlushEvents();
  // 31 is in the automatic squad, so both its members and its commander 32 move over, though 32 is
  // not the active unit.
  EXPECT_EQ(Named("delta").members, (std::vector<eActor*>{Actor(31), Actor(32)}));
  EXPECT_EQ(Named("delta").commander, Actor(32));
  EXPECT_EQ(emptyDeletes_, 1);

  // With the active unit in a named squad, the new squad stays empty; the
  // next change lists it.
  active_ = EntityOf(11);
  path = DDA::ePath("epsilon");
  path.SetGroup(false);
  ASSERT_TRUE(DDA::AddVectorItem(bar_->GetSquads(), path));
  GUI::FlushEvents();
  EXPECT_TRUE(Named("epsilon").members.empty());
  SendEvent(eSquadManagerBar::kEventSquadsChanged);
  // The rows follow the order of squads_; the emptied automatic squad still lies between "alpha"
  // and "beta" there and has no row.
  EXPECT_EQ(Rows(bar_->GetSquadTree()), (std::vector<std::string>{"alpha", "beta", "delta", "epsilon"}));

  // Deleting dissolves the squad; the list waits for the next change.
  DDA::ePath alpha("alpha");
  alpha.SetGroup(false);
  ASSERT_TRUE(DDA::DeleteVectorItem(bar_->GetSquads(), alpha));
  // The dissolved squad keeps its place, so index 0 is still what was "alpha".
  EXPECT_TRUE(squads_[0].name.empty());
  EXPECT_TRUE(squads_[0].members.empty());
  GUI::FlushEvents();
  EXPECT_FALSE(bar_->GetSquads().deleted);
  SendEvent(eSquadManagerBar::kEventSquadsChanged);
  EXPECT_EQ(Rows(bar_->GetSquadTree()), (std::vector<std::string>{"beta", "delta", "epsilon"}));
}

// The squads are stored with the mission and no operation records their
// edits: adding, renaming and deleting a squad, its members, its commander
// and its own properties mark the mission changed; choosing a squad, a
// member already there and the same commander do not. One after another
// on the fixture's squads.
TEST_F(SquadManagerBar, SquadEditsMarkTheMission) {
  const auto squadPath = [](const char* name) {
    DDA::ePath path(name);
    path.SetGroup(false);
    return path;
  };
  // Puts the ids in the item's name, as the add browser does. The result is dropped because the
  // cases judge only the mark.
  const auto addUnits = [&](const char* ids) {
    DDA::ePath path("x");
    path.Back().SetName(ids);
    path.SetGroup(false);
    (void)DDA::AddVectorItem(bar_->GetUnits(), path);
  };
  // One edit, the call that makes it, and the text MarkedDocuments must give afterwards.
  struct eCase {
    const char* edit;
    std::function<void()> run;
    const char* marked;
  };
  // The order matters: "alpha" must be chosen before its units are edited, 12 removed before it
  // can be added, and "delta" added before it is deleted. A failed ASSERT inside a lambda leaves
  // only that lambda, and the loop goes on.
  const eCase cases[] = {
      {"a squad chosen", [&] { Choose("alpha"); }, "none"},
      {"a member removed",
       [&] {
         DDA::ePath row;
         row.Push(SceneEditor::UnitText(Actor(12)), 1);
         row.SetGroup(false);
         ASSERT_TRUE(DDA::DeleteVectorItem(bar_->GetUnits(), row));
       },
       "mission"},
      {"a member added", [&] { addUnits("12"); }, "mission"},
      {"a member added that is there", [&] { addUnits("12"); }, "none"},
      {"the commander written", [&] { bar_->GetUnits().WriteCommander("11"); }, "mission"},
      {"the same commander written", [&] { bar_->GetUnits().WriteCommander("11"); }, "none"},
      {"the squad's properties edited", [&] { bar_->GetUnitTree()->RaiseNotify(4); }, "mission"},
      {"a squad renamed",
       [&] {
         DDA::ePath beta = squadPath("beta");
         ASSERT_TRUE(DDA::RenameVectorItem(bar_->GetSquads(), beta, "Bravo", false));
       },
       "mission"},
      {"a squad added",
       [&] {
         DDA::ePath delta = squadPath("delta");
         ASSERT_TRUE(DDA::AddVectorItem(bar_->GetSquads(), delta));
         // Handles the queued event inside this case, so that whatever it marks is counted here
         // and not in the next one.
         GUI::FlushEvents();
       },
       "mission"},
      {"a squad deleted",
       [&] {
         DDA::ePath delta = squadPath("delta");
         ASSERT_TRUE(DDA::DeleteVectorItem(bar_->GetSquads(), delta));
       },
       "mission"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.edit);
    // A new scope for each case, made before the edit runs, so a mark left by one edit cannot pass
    // for the next one's.
    const eCleanHistoryScope clean;
    c.run();
    EXPECT_EQ(MarkedDocuments(), c.marked);
  }
}

}  // namespace
}  // namespace EditorTests
