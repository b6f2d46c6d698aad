// The squad manager bar "se_squad_manager": the mission's named squads in a
// property tree (added, renamed and deleted there), and below it the chosen
// squad's members, its commander and its own properties. Activating a
// squad row selects the squad in game control and centres the view on it.
//
// Squads and actors belong to the actors (the editor's "Actors, squads and
// vehicles" group, editor/services.h); the views hold them as opaque
// pointers and are filled again on every refresh and every choice, so a
// squad or an actor gone since is never reached. Unbound, there are no
// squads and the lists stay empty.
//
// The bar has no editing mode of its own: showing it makes game control's
// mode "game_manager" current (none while nobody registered it).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dda/named_vector.h"
#include "dda/templated_vector.h"
#include "editor/control/scene_control.h"
#include "editor/scene_control_bar.h"

class eActor;
class eStaticText;

namespace Actor {
class eSquad;
}
namespace GUI {
class eDDAEditor;
}

namespace SceneEditor {

// One row of the squads view: a squad, not owned.
class eSquadRow : public DDA::eServer {
 public:
  eSquadRow() = default;
  eSquadRow(Actor::eSquad* squad, std::string name) : squad(squad), name_(std::move(name)) {}
  const char* GetServerName() const override { return "squad"; }
  const std::string& GetName() const { return name_; }
  void SetName(const char* name) { name_ = name; }

  Actor::eSquad* squad = nullptr;

 private:
  std::string name_;
};

// The named squads, edited by name. Adding makes a squad (created set),
// deleting dissolves it (deleted set), renaming gives it the lower-cased
// name.
class eSquads : public DDA::eNamedVector<eSquadRow> {
 public:
  ~eSquads() override { Release(); }
  const char* GetServerName() const override { return "squads"; }

  DDA::eServer* CreateItem(const char* name) override;
  void DeleteItem(DDA::eServer* item) override;
  bool SetItemName(DDA::eServer* item, const char* name) override;

  // Forgets the rows without touching their squads.
  void Release();
  // The scene's squads that have a name, in list order.
  void Fill();
  // While a squad is made, dissolved or renamed here: the squad list's own
  // event may arrive in the middle of the tree's request, when the rows
  // must not change.
  bool IsBusy() const { return busy_ != 0; }

  uint8_t created = 0;
  uint8_t deleted = 0;

 private:
  uint8_t busy_ = 0;
};

// One row of the units view: an actor, not owned.
class eUnitRow : public DDA::eServer {
 public:
  eUnitRow() = default;
  explicit eUnitRow(eActor* actor) : actor(actor) {}
  const char* GetServerName() const override { return "unit"; }
  eActor* actor = nullptr;
};

// The members of one squad (none: an empty view).
class eUnits : public DDA::eTemplatedVector<eUnitRow> {
 public:
  static constexpr const char* kAddBrowser = "add_actors_to_squad";

  eUnits();
  ~eUnits() override { Release(); }
  const char* GetServerName() const override { return "units"; }

  // The group "actors" with "commander", the members, then the squad's own
  // properties.
  void DDA_Handle() override;
  // "%1% (%2%)": the unit id and the actor's name.
  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
  // The member leaves the squad and hears entity event 20.
  void DeleteItem(DDA::eServer* item) override;
  // The name is the add browser's text: unit ids separated by blanks. Each
  // known actor not yet a member joins the squad; an unknown id is warned
  // about and skipped.
  DDA::eServer* CreateItem(const char* name) override;
  const char* GetNameBrowser() override { return kAddBrowser; }

  void Release();
  // Bound to the squad and filled with its live members.
  void Fill(Actor::eSquad* squad);
  Actor::eSquad* GetSquad() const { return squad_; }

  // The commander's unit id, "" without one; writing makes the member of
  // that id the commander (none: no commander) and selects it, or without
  // one every member, in game control.
  std::string ReadCommander() const;
  void WriteCommander(const std::string& text);

 private:
  bool Holds(const eActor* actor) const;
  Actor::eSquad* squad_ = nullptr;
};

// The text an actor is listed by, and its unit id.
std::string UnitText(const eActor* actor);
uint16_t UnitId(const eActor* actor);

class eSquadManagerBar : public eSceneControlBar<eSceneControl> {
 public:
  static constexpr const char* kModeName = "game_manager";
  static constexpr int kEventSceneInitialised = 1011;
  static constexpr int kEventSquadsChanged = 1032;
  static constexpr int32_t kCommandChoose = 3;
  static constexpr int32_t kCommandActivate = 4;
  static constexpr int32_t kCommandRefresh = 5;
  // The unit tree changed the chosen squad (its code 4).
  static constexpr int32_t kCommandUnitsEdited = 6;

  eSquadManagerBar();
  ~eSquadManagerBar() override;

  // Maps 1011 and 1032 to command 5 and sends itself 1011.
  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // Command 5: a squad just made takes its members, a squad just deleted
  // waits, otherwise the list is filled again. Heard while the squads view
  // is busy, it comes again as a posted 1032.
  void Refresh();
  // Command 3: the units view for the chosen row's squad.
  void Choose();
  // Command 4: the chosen row's squad selected and centred.
  void Activate();

  GUI::eDDAEditor* GetSquadTree() const { return squadTree_; }
  GUI::eDDAEditor* GetUnitTree() const { return unitTree_; }
  eStaticText* GetCaption() const { return caption_; }
  eSquads& GetSquads() { return squads_; }
  eUnits& GetUnits() { return units_; }

 private:
  Actor::eSquad* ChosenSquad() const;
  void TakeMembers(eSquadRow& row);

  eSquads squads_;
  eUnits units_;
  GUI::eDDAEditor* squadTree_ = nullptr;
  eStaticText* caption_ = nullptr;
  GUI::eDDAEditor* unitTree_ = nullptr;
};

}  // namespace SceneEditor
