// The shield extender ("shield"): switches the shield of a gun or a vehicle
// on and off. The owner's hit volumes whose names begin with "shield" are
// solid (contact, contact with the ground, bullets, blasts unless the shield
// takes none, visible) and their bones shown while the shield is on, and
// lose those flags with their bones hidden while it is off. On an owner
// with a volume named "cut_parts", an interaction rule raising the effect
// "cut_parts" (the shield shot away, say) makes the extender apply the
// shield's state again; other owners apply it only when refreshed.
//
//   {Extender "shield" {on} {no_blast}}
//
// Each block holds one word: "on", "off" or "no_blast"; the last of "on" and
// "off" wins. A scene entity writes {on} while the shield is on, nothing
// otherwise; "no_blast" comes only from descriptions. The property "on" is
// saved with the entity while it is true, and setting it applies the shield
// at once.
//
// It lives with the actors beside the cannon extender, whose guns carry it.
//
// Quant step only.
#pragma once

#include <cstdint>

#include "entity/extenders/extender.h"

class eGameEntity;

namespace Interaction {
class eEntityHandler;
}

namespace Entity {

class eShieldExtender : public eExtender {
 public:
  static constexpr uint8_t kNoHandler = 255;
  // The flags a shield volume gets while the shield is on.
  static constexpr uint16_t kShieldFlags = 0x10 | 0x20 | 0x2 | 0x40 | 0x1;

  // Hears the refresh (also at spawn); saved and listed.
  eShieldExtender();
  ~eShieldExtender() override = default;

  // The entity's extender named "shield", or null.
  static eShieldExtender* Of(const eGameEntity* entity);

  // --- The extender -------------------------------------------------------------
  const char* GetServerName() const override { return "shield"; }
  void DDA_Handle() override;
  void Read(int32_t phase, eSDLReader& reader) override;
  using eExtender::Write;
  void Write(eSDLWriter& writer, const eExtender* reference) override;
  void HandleEvent(const eExtenderEvent& event) override;
  // The "cut_parts" handler ran: the shield is applied again.
  void OnInteraction(int32_t handler, const Interaction::eInfo& info) override;
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The shield -----------------------------------------------------------------
  bool IsOn() const { return on_; }
  // Stores the state and applies it to an owner.
  void SetOn(bool on);
  bool HasNoBlast() const { return noBlast_; }
  // The owner's handler of "cut_parts", kNoHandler when it has no volume of
  // that name or its rules no handler.
  uint8_t GetCutPartsHandler() const { return cutParts_; }
  // Every owner volume whose name's first six characters are "shield" (a
  // shorter name never is) gets or loses the shield's flags, and its bone
  // is shown or hidden.
  void Apply();
  // Whether a volume of that name follows the shield.
  static bool IsShieldName(const char* name);

 private:
  uint8_t cutParts_ = kNoHandler;
  bool on_ = false;
  bool noBlast_ = false;
  // The owner's interaction state this extender is bound to.
  Interaction::eEntityHandler* bound_ = nullptr;
};

}  // namespace Entity
