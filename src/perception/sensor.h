// The sensor: an actor's perception. It owns the actor's visors, keeps the
// parameters its description's sensor block gives (how long it takes to
// recognise a unit and to forget one, its threat, attack and inform zones,
// whether it needs its owner to be operatable), the unmasking profile it
// sees through disguises with, and whether it is switched off, calm or
// working. Actors hold it as a part: read from the description, copied for
// each actor, attached once the actor is loaded, reset when the actor's
// player changes and when the scene goes.
//
// The memory of the units it saw, with its looks and signals, is not part
// of this class yet: a saved game's `Subject` and `External` blocks are read
// and passed over.
//
// Units: world units (20 to the metre), game time in ms; the block gives
// metres and seconds. Quant thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/tag.h"
#include "io/resource.h"
#include "perception/visor.h"
#include "platform/counted_ref.h"

class eActor;
class eSDLReader;
class eSDLWriter;

namespace Unmasking {
class eProfile;
}  // namespace Unmasking

namespace Actor {

class eSensor : public eResource {
 public:
  // Bit 0x100 of the actor flags: the actor can act on its own side.
  static constexpr uint32_t kOperatableFlag = 0x100;

  eSensor();
  ~eSensor() override;

  // --- The resource ------------------------------------------------------------------------
  void Read(int32_t phase, eSDLReader& reader) override;
  // The profile's name, the only item that is not the description's.
  void Write(eSDLWriter& writer, uint32_t context) override;
  // Every actor gets a copy of its description's sensor.
  [[nodiscard]] bool WantsCopy(uint32_t flags) const override;
  tRef<eResource> New() const override;
  // The parameters and the visors (shared profiles, no aiming records);
  // the remember time varies by 0.8 to 1.2 with one draw of the current
  // generator. Neither the profile nor the owner is copied.
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // --- The life cycle ----------------------------------------------------------------------
  // After the owner is loaded: the visors find their bones, the sensor is
  // not calm and looks and informs 0.1 s from now.
  void Attach(eActor* owner);
  // The visors find their bones again (the owner's skeleton changed).
  void AttachVisors();
  // Forgets what the sensor gathered (today: when its owner was hurt).
  void Reset();

  // --- Queries and switches ----------------------------------------------------------------
  eActor* GetOwner() const { return owner_; }
  // An owner, not switched off, and operatable when it has to be.
  bool IsWorking() const;
  // The visor of the name, or null (no owner, or the empty name).
  eVisor* FindVisor(const eTag& name) const;
  const eVisorList& GetVisors() const { return visors_; }
  // Not calm again brings the next look and inform forward to 0.1 s from
  // now; calm clears the time at which the sensor would turn calm, not calm
  // sets it 3 s ahead.
  void SetCalm(bool calm);
  bool IsCalm() const { return calm_ != 0; }
  int32_t GetCalmAt() const { return calmAt_; }
  // The placer's mode: 1 switches the sensor off, 0 on.
  void SetMode(int32_t mode) { disabled_ = mode == 1 ? 1 : 0; }
  void SetDisabled(bool disabled) { disabled_ = disabled ? 1 : 0; }
  bool IsDisabled() const { return disabled_ != 0; }
  bool IsOperatableRequired() const { return operatableRequired_ != 0; }
  int32_t GetNextLookTime() const { return nextLookTime_; }
  int32_t GetNextInformTime() const { return nextInformTime_; }
  float GetRecognizeTime() const { return recognizeTime_; }
  float GetRememberTime() const { return rememberTime_; }
  float GetThreatZone() const { return threatZone_; }
  float GetAttackZone() const { return attackZone_; }
  float GetInformRange() const { return informRange_; }
  // Seconds since the sensor's owner was last hurt.
  float GetSecondsSinceInjury() const;

  // The profile by its name: resolved on every use, so that a profile the
  // scene released is never read ("" or an unknown name: none).
  Unmasking::eProfile* GetUnmaskProfile() const;
  const std::string& GetUnmaskProfileName() const { return unmaskProfile_; }
  void SetUnmaskProfile(const Unmasking::eProfile* profile);
  void SetUnmaskProfileName(const std::string& name) { unmaskProfile_ = name; }

 private:
  void ReadItem(int32_t keyword, eSDLReader& reader);
  void ReadVisor(eSDLReader& reader);
  void BringLooksForward();

  uint8_t disabled_ = 0;
  uint8_t operatableRequired_ = 1;
  uint8_t calm_ = 0;
  int32_t nextLookTime_ = 0;
  eActor* owner_ = nullptr;
  eVisorList visors_;
  int32_t lastInjuryTime_ = 0;
  float recognizeTime_ = 2.0f;  // s
  float rememberTime_ = 120.0f;  // s
  float threatZone_ = 300.0f;
  float attackZone_ = 100.0f;
  std::string unmaskProfile_;
  int32_t nextInformTime_ = 0;
  float informRange_ = 400.0f;
  int32_t calmAt_ = 0;
};

// The sensor of a resource an actor holds, or null.
eSensor* AsSensor(eResource* resource);
const eSensor* AsSensor(const eResource* resource);

}  // namespace Actor
