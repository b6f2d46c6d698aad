// The gatherers of an advanced selection group: each knows one place to look
// for candidates (mission ids, a tag, a zone's inside list, a zone's area in
// the spatial storage, a squad, one entity id, the inventories of other
// selected units) and offers what it finds, in a fixed order, to the collect
// step of the run (Collect, selection_engine.h). The base gatherer, "all",
// offers every actor of the scene but the inactive linked ones; a group
// without gatherers uses it.
//
// Nothing is reported: a missing zone, squad, actor or entity offers nothing.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "dda/templated_vector.h"
#include "mission/remapable_id.h"
#include "mission/search.h"
#include "mission/selection/selector.h"

namespace Helper::Selection {

class eGatherer : public DDA::eServer {
 public:
  const char* GetServerName() const override { return GetName(); }
  // The kind's keyword.
  virtual const char* GetName() const { return "all"; }
  // Offers the candidates to the run in force.
  virtual void Gather();
  virtual void VisitNames(eSearch& search);
  // The short text of the editor.
  virtual std::string Describe() const { return "all"; }
};

class eGatherers : public DDA::eTemplatedVector<eGatherer> {
 public:
  eGatherers();
  ~eGatherers() override { Clear(); }

  // The gatherer of the keyword (compared exactly), or null.
  static eGatherer* Create(const char* keyword);

  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
  DDA::eServer* CreateItem(const char* name) override { return Create(name); }
  void ListNewItemNames(DDA::eBrowseItems& names) override;
};

class eSG_Mids : public eGatherer {
 public:
  const char* GetName() const override { return "mids"; }
  void DDA_Handle() override;
  void Gather() override;
  void VisitNames(eSearch& search) override;
  std::string Describe() const override;

  eMids mids;
};

class eSG_Tag : public eGatherer {
 public:
  const char* GetName() const override { return "tag"; }
  void DDA_Handle() override;
  void Gather() override;
  void VisitNames(eSearch& search) override;
  std::string Describe() const override;

  eTag tag;
};

// The actors the zone's inside list held at its last refresh (at most every
// 0.25 seconds of game time).
class eSG_Zone : public eGatherer {
 public:
  const char* GetName() const override { return "zone"; }
  void DDA_Handle() override;
  void Gather() override;
  void VisitNames(eSearch& search) override;
  std::string Describe() const override;

  eRemapableId zone;
};

// Every entity whose stored bounds overlap the zone's area now, actors or not.
class eSG_ZoneEx : public eSG_Zone {
 public:
  const char* GetName() const override { return "zone_ex"; }
  void Gather() override;
};

class eSG_Squad : public eGatherer {
 public:
  const char* GetName() const override { return "squad"; }
  void DDA_Handle() override;
  void Gather() override;
  void VisitNames(eSearch& search) override;
  std::string Describe() const override;

  eTag squad;
};

class eSG_Id : public eGatherer {
 public:
  static constexpr uint16_t kNone = 0xFFFF;

  const char* GetName() const override { return "id"; }
  void DDA_Handle() override;
  void Gather() override;
  std::string Describe() const override;

  // "0x" and hexadecimal digits (any case), else decimal leading digits (0
  // without any); the empty text is none. The low 16 bits.
  static uint16_t ParseId(const std::string& text);

  uint16_t id = kNone;
};

// The item entities in the boxes of the entities the nested rule selects,
// box after box.
class eSG_InventoryItems : public eGatherer {
 public:
  eSG_InventoryItems();

  const char* GetName() const override { return "inventory_items"; }
  void DDA_Handle() override;
  void Gather() override;
  std::string Describe() const override;

  eSelector from;
};

}  // namespace Helper::Selection
