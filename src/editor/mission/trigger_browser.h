// The trigger picker "trigger_browser": property editors open it for a
// property naming a trigger. It lists a pseudo-trigger "???" (no trigger)
// and then every trigger of the mission; its property "value" is the chosen
// trigger's name, lower-cased and interned, "???" reading as the empty
// name, and writing a name (the empty one choosing "???") selects its row.
//
// The list holds the mission's triggers without owning them and hears none
// of the collection's events: closing the picker frees only the pseudo-
// trigger.
//
// Main thread only.
#pragma once

#include <memory>

#include "core/tag.h"
#include "dda/templated_vector.h"
#include "gui/dda/server_box.h"
#include "mission/objects/trigger.h"


namespace SceneEditor {

class eTriggerBrowserBox : public GUI::eDDAServerBox {
 public:
  static constexpr const char* kNoTrigger = "???";

  // "???" first, then the mission's triggers, by name; nothing may be
  // added, renamed or deleted here.
  class eFakeTriggers : public DDA::eTemplatedVector<Helper::eTrigger> {
   public:
    eFakeTriggers();
    ~eFakeTriggers() override;
    void Fill();
    void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
    DDA::eServer* CreateItem(const char* name) override;
    void DeleteItem(DDA::eServer* item) override { (void)item; }

   private:
    std::unique_ptr<Helper::eTrigger> none_;
  };

  eTriggerBrowserBox();
  ~eTriggerBrowserBox() override;

  void Create() override;
  // "value" (eTag).
  void DDA_Handle() override;

  eTag GetValue() const;
  void SetValue(const eTag& name);

  eFakeTriggers& GetTriggers() { return triggers_; }

 private:
  eFakeTriggers triggers_;
};

}  // namespace SceneEditor
