// Modifier files (".mod"): data files that change units of the mission
// without touching their descriptions. A file holds modifiers; each has a
// unit filter and a list of parameters (armour multiplier, maximum health,
// weapon accuracy, weapon aim range) applied to every game entity the filter
// accepts. The mission keeps only the list of file names (the "modifiers"
// block of the helper block: one "file" entry per file with its "name", the
// disabled mark on disabled files).
//
// The files are loaded when the scene is initialised and whenever the
// editor changes a name; then every game entity is reset to its
// description's values and the modifiers are applied again, so applying is
// never incremental: running UpdateAll twice gives the same result.
//
//   {modifiers
//       {modifier {name "veterans"}
//           {filter {include {tag {tag "guard"}}}}
//           {parameters {armor {scale 2}} {health {value "150"}}
//                       {aim_range {place "gun*"} {scale 1.5}}}
//       }
//   }
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "dda/templated_vector.h"
#include "mission/helpers.h"
#include "mission/selection/selection_filter.h"

class eGameEntity;

namespace Actor {
class eWeapon;
}

namespace Helper {

class eModifierParamater : public DDA::eServer {
 public:
  const char* GetServerName() const override { return GetKindName(); }
  virtual const char* GetKindName() const { return "generic"; }
  virtual void ApplyTo(eGameEntity* entity) const;
  // Weapon kinds only.
  virtual void ApplyToWeapon(Actor::eWeapon* weapon) const;
};

class eModifierParamaterArmor : public eModifierParamater {
 public:
  const char* GetKindName() const override { return "armor"; }
  void DDA_Handle() override;
  void ApplyTo(eGameEntity* entity) const override;

  float scale = 1.0f;
};

class eModifierParamaterHealth : public eModifierParamater {
 public:
  const char* GetKindName() const override { return "health"; }
  void DDA_Handle() override;
  void ApplyTo(eGameEntity* entity) const override;

  std::string value;
};

class eModifierParamaterWeapon : public eModifierParamater {
 public:
  void DDA_Handle() override;
  // Every weapon of an actor whose place name matches the mask.
  void ApplyTo(eGameEntity* entity) const override;

  std::string place;
  float scale = 1.0f;
};

class eModifierParamaterAccuracy : public eModifierParamaterWeapon {
 public:
  const char* GetKindName() const override { return "accuracy"; }
  void ApplyToWeapon(Actor::eWeapon* weapon) const override;
};

class eModifierParamaterAimRange : public eModifierParamaterWeapon {
 public:
  const char* GetKindName() const override { return "aim_range"; }
  void ApplyToWeapon(Actor::eWeapon* weapon) const override;
};

class eModifierParamaters : public DDA::eTemplatedVector<eModifierParamater> {
 public:
  ~eModifierParamaters() override { Clear(); }
  // The parameter of the kind name, or null for any other name.
  static eModifierParamater* Create(const char* kind);

  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
  DDA::eServer* CreateItem(const char* name) override { return Create(name); }
  void ListNewItemNames(DDA::eBrowseItems& names) override;
};

class eModifier : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "modifier"; }
  void DDA_Handle() override;
  // When the filter accepts the entity, every parameter in order.
  void ApplyTo(eGameEntity* entity) const;

  std::string name;
  Selection::eFilter filter;
  eModifierParamaters parameters;
};

class eModifiers : public DDA::eTemplatedVector<eModifier> {
 public:
  ~eModifiers() override { Clear(); }
  void GetItemName(DDA::eValueBuffer& name, DDA::eServer*) override;
  DDA::eServer* CreateItem(const char*) override { return new eModifier(); }
};

class eModifierFile : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "file"; }
  void DDA_Handle() override;

  // A name with a folder part as it is; otherwise "/map/", the map name, a
  // "/" when that does not end in one, and the name.
  static std::string FullPath(const std::string& name, const std::string& mapName);
  // The path of the stored name on the current level's map.
  std::string FullPath() const;
  // Stores the name, relative to the current level's map folder when it
  // lies in it (the editor's file browser hands full paths).
  void SetName(const std::string& text);
  const std::string& GetName() const { return name_; }

  // Drops the loaded modifiers and reads the file again: nothing for an
  // empty name; a name that leaves its folder is refused with a warning, a
  // missing file warned "File \"%s\" not found".
  void Load();

  bool disabled = false;
  eModifiers modifiers;

 private:
  std::string name_;
};

class eModifierFiles : public eHelpers, public DDA::eTemplatedVector<eModifierFile> {
 public:
  // Subscribes to the scene's tear-down.
  eModifierFiles();
  ~eModifierFiles() override { Clear(); }

  const char* GetServerName() const override { return "modifiers"; }
  const char* GetName() const override;
  // 1010: every file deleted.
  void HandleEvent(eEvent& event) override;

  void GetItemName(DDA::eValueBuffer& name, DDA::eServer*) override;
  DDA::eServer* CreateItem(const char*) override { return new eModifierFile(); }
  void SetItemEnabled(DDA::eServer* item, bool enabled) override;
  bool IsItemEnabled(DDA::eServer* item) override;

  void LoadAll();
  // ApplyTo on every game entity of the current scene.
  void UpdateAll() const;
  // Resets the entity, then applies every modifier of every enabled file, in
  // list order, whose filter accepts it.
  void ApplyTo(eGameEntity* entity) const;
  // The armour multiplier back to 1; outside the world's loading an actor's
  // maximum health back to its description's; every weapon's accuracy
  // factor to 1 and its aim ranges back to the prototype's.
  static void ResetEntity(eGameEntity* entity);
};

// The one list.
eModifierFiles& ModifierFiles();

// The vitality's set-maximum operation: the current health scales by new
// over old maximum, an old maximum below 1 counting as 1.
void SetMaximumHealth(eGameEntity* actor, float maximum);

}  // namespace Helper
