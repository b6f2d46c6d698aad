// The light extender ("light"): the lamps of a game entity (street lights,
// searchlights, lamps on vehicles and buildings). A lamp named N is a group
// of the entity's bones, views and one hit volume named with fixed prefixes:
//
//   "lamp" N              the hit volume, and the lamp's property group
//   "lamp_glass" N        the glass bone (hidden once broken; the break effect starts there)
//   "lamp_light_point" N  the bone of its point lights ("<lightfx>_plafond" views)
//   "lamp_light_spot" N   the bone of its directional lights ("<lightfx>_dir" views)
//   "light" N             the name of the lamp's own light views
//
// and the entity's common light ("<lightfx>_point" and "_spot" on the bones
// "light_point" and "light_spot", named "light_view") shines while any lamp
// does, when the "shadow" views hide. A lamp shines while it is on, whole,
// the environment is at night and, with "check_operatable", its actor can be
// operated. Bullets that hit a lamp's volume break it (once the rules bind
// "bullet_hit"); the named events "light_on", "light_off" and "light_break"
// act on every lamp; an applied environment preset (engine event 1060)
// lights or darkens them.
//
//   {Extender "light" {lightfx "lampfx"} {breakfx "glass_break"} {lamp "1"} {lamp "2" off}}
//
// A scene block names only the lamps it changes ({lamp "2" broken}); a
// lamp's words are "on", "off", "work" and "broken".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/tag.h"
#include "entity/extenders/extender.h"

namespace Entity {

class eLightExtender : public eExtender, public eEventable {
 public:
  static constexpr uint8_t kNoHandler = 255;
  // The engine event of an applied environment preset.
  static constexpr int kEnvironmentApplied = 1060;

  struct eLamp {
    bool on = true;
    bool broken = false;
    std::string name;
  };

  // Grouped, hearing the refresh, saved and listed.
  eLightExtender();
  ~eLightExtender() override;

  // --- The extender -----------------------------------------------------------------
  void DDA_Handle() override;
  void HandleEvent(const eExtenderEvent& event) override;
  void OnInteraction(int32_t handler, const Interaction::eInfo& info) override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // Engine event 1060: the lamp states again.
  void HandleEvent(eEvent& event) override;

  // --- Its own operations -------------------------------------------------------------
  // Each lamp's bones, views and volume as its state and the night say,
  // then the common views.
  void ApplyLampStates();
  // The common light and the "shadow" views.
  void ApplyCommonViews();
  // Broken and off, the break effect at its glass; nothing when broken
  // already.
  void BreakLamp(eLamp& lamp);
  // False only for an actor that cannot be operated while the lamps check.
  bool IsOperational() const;

  const std::vector<eLamp>& GetLamps() const { return lamps_; }
  std::vector<eLamp>& GetLamps() { return lamps_; }
  const std::string& GetLightEffect() const { return lightEffect_; }
  const std::string& GetBreakEffect() const { return breakEffect_; }
  bool GetCheckOperatable() const { return checkOperatable_; }
  // The handlers bound at the last refresh, in the order hit, break, on,
  // off, operatable on, operatable off.
  const std::array<uint8_t, 6>& GetHandlers() const { return handlers_; }

 private:
  enum eHandlerRole : int32_t { RoleHit, RoleBreak, RoleOn, RoleOff, RoleOperatableOn, RoleOperatableOff };
  struct eBare {};
  // A new one with an empty mask (the copy's AssignBase gives it the
  // source's).
  explicit eLightExtender(eBare) {}

  void Refresh();
  void CreateLightViews();
  void ReadLamp(eSDLReader& reader);
  eLamp& FindOrAddLamp(const std::string& name);

  std::array<uint8_t, 6> handlers_{kNoHandler, kNoHandler, kNoHandler, kNoHandler, kNoHandler, kNoHandler};
  std::vector<eLamp> lamps_;
  std::string breakEffect_;
  std::string lightEffect_;
  bool checkOperatable_ = false;
};

}  // namespace Entity
