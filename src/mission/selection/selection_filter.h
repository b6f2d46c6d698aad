// The filter of an advanced selection group: include terms and exclude
// terms. A candidate passes when no exclude term matches it and every
// include term does; empty lists pass everything. Each term tests one fact
// of an entity (its zone, mission id, tag, player, relation, kind tags,
// discovery, states, inventory, damaged components, movement type, the item
// it stands for, its cover, its current order) and is created by the
// keyword of its block.
//
// Nothing is reported: a missing zone, cover, box or component makes a term
// match nothing. "Actor" terms never match an entity that is no actor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tag.h"
#include "core/tags.h"
#include "dda/templated_vector.h"
#include "mission/remapable_id.h"
#include "mission/search.h"

class eGameEntity;
class eTextBuilder;

namespace Helper::Selection {

class eFilterTerm : public DDA::eServer {
 public:
  const char* GetServerName() const override { return GetName(); }
  // The kind's keyword.
  virtual const char* GetName() const { return ""; }
  virtual bool Matches(eGameEntity* entity) const;
  virtual void VisitNames(eSearch& search);
  // The short text of the editor.
  virtual std::string Describe() const { return std::string(); }
};

class eFilterTerms : public DDA::eTemplatedVector<eFilterTerm> {
 public:
  eFilterTerms();
  ~eFilterTerms() override { Clear(); }

  // The term of the keyword (compared exactly), or null.
  static eFilterTerm* Create(const char* keyword);

  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
  DDA::eServer* CreateItem(const char* name) override { return Create(name); }
  void ListNewItemNames(DDA::eBrowseItems& names) override;
};

class eFilter {
 public:
  eFilterTerms include;
  eFilterTerms exclude;

  bool Matches(eGameEntity* entity) const;
  // "+" and each include term's text, then "-" and each exclude term's.
  void Describe(eTextBuilder& builder) const;
  void VisitNames(eSearch& search);
  // The blocks "include" and "exclude" (absent when empty).
  void DDA_Handle();
};

// --- Term kinds -------------------------------------------------------------------

class eSF_Zone : public eFilterTerm {
 public:
  const char* GetName() const override { return "zone"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  void VisitNames(eSearch& search) override;
  std::string Describe() const override;

  eRemapableId zone;
};

class eSF_Mids : public eFilterTerm {
 public:
  const char* GetName() const override { return "mids"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  void VisitNames(eSearch& search) override;
  std::string Describe() const override;

  eMids mids;
};

class eSF_Tag : public eFilterTerm {
 public:
  const char* GetName() const override { return "tag"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  void VisitNames(eSearch& search) override;
  std::string Describe() const override;

  eTag tag;
};

class eSF_Player : public eFilterTerm {
 public:
  const char* GetName() const override { return "player"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override;

  uint8_t player = 255;
};

class eSF_Relation : public eFilterTerm {
 public:
  const char* GetName() const override { return "relation"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override;

  uint8_t player = 255;
  // 0 none, 1 neutral, 2 enemy, 3 ally.
  int32_t relation = 0;
};

class eSF_Prop : public eFilterTerm {
 public:
  const char* GetName() const override { return "prop"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override;

  // The test the interface's "props" condition shares.
  static bool HasProp(const eGameEntity* entity, const eTag& prop);

  eTag prop;
};

class eSF_Discovered : public eFilterTerm {
 public:
  const char* GetName() const override { return "discovered"; }
  bool Matches(eGameEntity* entity) const override;
};

class eSF_State : public eFilterTerm {
 public:
  enum eStateId : int32_t {
    Dead = 0,
    Operatable = 1,
    Moveable = 2,
    ChassisWork = 3,
    Inhabited = 4,
    Inactive = 5,
    Linked = 6,
    UserControl = 7,
    Fallen = 8,
    Examined = 9,
    Discovered = 10,
    InSquad = 11,
    Commander = 12,
    StateCount = 13,
  };

  const char* GetName() const override { return "state"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override;

  bool Has(eStateId bit) const { return (states & (1ul << bit)) != 0; }
  void Set(eStateId bit) { states |= 1ul << bit; }

  unsigned long states = 0;
};

class eSF_WithItem : public eFilterTerm {
 public:
  enum eType : int32_t { TypeNone = -1, TypeUsing = 0, TypeExistance = 1, TypeAmount = 2 };

  const char* GetName() const override { return "with_item"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override;

  int32_t type = TypeNone;
  eTags item;
  bool filled = false;
  int32_t min = 0;
};

// The masks of the two component kinds.
class eSF_Components : public eFilterTerm {
 public:
  void DDA_Handle() override;
  std::string Describe() const override;

  std::vector<std::string> masks;

 protected:
  // Some component at least in the state (1 broken or worse, 2 destroyed)
  // has a name that some mask matches; every actor without masks.
  bool MatchesState(const eGameEntity* entity, int32_t worst) const;
};

class eSF_ComponentsBroken : public eSF_Components {
 public:
  const char* GetName() const override { return "broken_components"; }
  bool Matches(eGameEntity* entity) const override { return MatchesState(entity, 1); }
  std::string Describe() const override;
};

class eSF_ComponentsDestroyed : public eSF_Components {
 public:
  const char* GetName() const override { return "destroyed_components"; }
  bool Matches(eGameEntity* entity) const override { return MatchesState(entity, 2); }
  std::string Describe() const override;
};

class eSF_MovementType : public eFilterTerm {
 public:
  const char* GetName() const override { return "movement_type"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override;

  // 0 normal, 1 crawl, 2 squat, 3 swim, -1 none.
  int32_t movementType = -1;
};

class eSF_EntityStuff : public eFilterTerm {
 public:
  const char* GetName() const override { return "entity_stuff"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override;

  eTags stuff;
};

class eSF_Cover : public eFilterTerm {
 public:
  const char* GetName() const override { return "cover"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override { return cover.GetText(); }

  eTag cover;
};

// A team's name, kept and shown; what a team of units is has no test yet,
// so the term matches nothing.
class eSF_Team : public eFilterTerm {
 public:
  const char* GetName() const override { return "team"; }
  void DDA_Handle() override;
  std::string Describe() const override { return team; }

  std::string team;
};

class eSF_Order : public eFilterTerm {
 public:
  const char* GetName() const override { return "order"; }
  void DDA_Handle() override;
  bool Matches(eGameEntity* entity) const override;
  std::string Describe() const override { return order; }

  std::string order;
};

}  // namespace Helper::Selection
