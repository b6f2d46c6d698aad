#include "perception/sensor.h"

#include <memory>

#include "actor/actor.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/service.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "perception/unmask.h"

namespace Actor {

namespace {

constexpr float kMetre = 20.0f;
// How soon a sensor that is woken looks and informs again (ms).
constexpr int32_t kWakeDelay = 100;
// How long a sensor stays alert after it was woken (ms).
constexpr int32_t kAlertTime = 3000;

enum eSensorKeyword : int32_t {
  kVisor = 122,
  kRememberTime = 123,
  kRecognizeTime = 124,
  kThreatZone = 125,
  kAttackZone = 126,
  kInformRange = 127,
  kOperatableRequired = 128,
  kSubject = 129,
  kExternal = 130,
  kUnmaskProfile = 131,
};

eSDLKeyword* g_sensorKeywords = nullptr;
const eSDLKeyword g_kwVisor(g_sensorKeywords, "visor", kVisor);
const eSDLKeyword g_kwRememberTime(g_sensorKeywords, "RememberTime", kRememberTime);
const eSDLKeyword g_kwRecognizeTime(g_sensorKeywords, "RecognizeTime", kRecognizeTime);
const eSDLKeyword g_kwThreatZone(g_sensorKeywords, "ThreatZone", kThreatZone);
const eSDLKeyword g_kwAttackZone(g_sensorKeywords, "AttackZone", kAttackZone);
const eSDLKeyword g_kwInformRange(g_sensorKeywords, "InformRange", kInformRange);
const eSDLKeyword g_kwOperatableRequired(g_sensorKeywords, "OperatableRequired", kOperatableRequired);
const eSDLKeyword g_kwSubject(g_sensorKeywords, "Subject", kSubject);
const eSDLKeyword g_kwExternal(g_sensorKeywords, "External", kExternal);
const eSDLKeyword g_kwUnmaskProfile(g_sensorKeywords, "UnmaskProfile", kUnmaskProfile);

// A saved memory record: two words, two ids, the position with its
// uncertainty, four times and the weapon's tags. Read so that the block
// reads on; the memory it describes is not kept yet.
void PassOverSubject(eSDLReader& reader) {
  for (int i = 0; i < 4; ++i) (void)reader.GetInt();
  for (int i = 0; i < 4; ++i) (void)reader.GetFloat();
  for (int i = 0; i < 4; ++i) (void)reader.GetInt();
  (void)reader.GetString();
  Core::NoteStandIn("Perception: sensors keep no memory yet: saved subjects are passed over");
}

}  // namespace

eSensor::eSensor() = default;

eSensor::~eSensor() {
  Visors::Clear(visors_);
  Reset();
}

void eSensor::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_sensorKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  ReadItem(keyword, reader);
  reader.PopKeywordList();
}

void eSensor::ReadItem(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kVisor:
      ReadVisor(reader);
      break;
    case kRememberTime:
      rememberTime_ = reader.GetFloat();
      break;
    case kRecognizeTime:
      recognizeTime_ = reader.GetFloat();
      break;
    case kThreatZone:
      threatZone_ = reader.GetFloat() * kMetre;
      break;
    case kAttackZone:
      attackZone_ = reader.GetFloat() * kMetre;
      break;
    case kInformRange:
      informRange_ = reader.GetFloat() * kMetre;
      break;
    case kOperatableRequired:
      operatableRequired_ = reader.Peek(eSDLToken::Int) ? (reader.GetInt() != 0 ? 1 : 0) : 1;
      break;
    case kSubject:
      PassOverSubject(reader);
      break;
    case kExternal:
      // The unit of that id is not remembered: no external entry.
      (void)reader.GetInt();
      break;
    case kUnmaskProfile:
      // Kept by name: a name no profile has gives none.
      unmaskProfile_ = reader.GetString();
      break;
    default:
      break;
  }
}

void eSensor::ReadVisor(eSDLReader& reader) {
  const eTag name(reader.GetString());
  eVisor* visor = Visors::Find(visors_, name);
  if (!visor) {
    visors_.push_back(std::make_unique<eVisor>());
    visor = visors_.back().get();
    visor->SetName(name);
  }
  // The visor's own keywords, not the sensor's, while it reads its blocks.
  reader.PopKeywordList();
  visor->Read(reader);
  reader.PushKeywordList(g_sensorKeywords);
}

void eSensor::Write(eSDLWriter& writer, uint32_t context) {
  eResource::Write(writer, context);
  if (!GetUnmaskProfile()) return;
  writer.PushKeywordList(g_sensorKeywords);
  writer.OpenBlock(kUnmaskProfile).WriteString(unmaskProfile_) << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

bool eSensor::WantsCopy(uint32_t) const { return true; }

tRef<eResource> eSensor::New() const { return tRef<eResource>(new eSensor(), kAdoptRef); }

eResource* eSensor::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto* from = dynamic_cast<const eSensor*>(&source);
  if (!from) return this;
  operatableRequired_ = from->operatableRequired_;
  Visors::Copy(visors_, from->visors_);
  attackZone_ = from->attackZone_;
  threatZone_ = from->threatZone_;
  nextInformTime_ = from->nextInformTime_;
  informRange_ = from->informRange_;
  recognizeTime_ = from->recognizeTime_;
  rememberTime_ = from->rememberTime_ * (0.8f + 0.4f * Core::RandomUnit());
  return this;
}

void eSensor::Attach(eActor* owner) {
  owner_ = owner;
  AttachVisors();
  calm_ = 0;
  BringLooksForward();
}

void eSensor::AttachVisors() {
  if (owner_) Visors::ResolveBones(visors_, owner_);
}

void eSensor::Reset() { lastInjuryTime_ = 0; }

bool eSensor::IsWorking() const {
  if (!owner_ || disabled_) return false;
  return !operatableRequired_ || owner_->HasActorState(eActor::StateOperatable);
}

eVisor* eSensor::FindVisor(const eTag& name) const {
  if (!owner_ || name.IsEmpty()) return nullptr;
  return Visors::Find(visors_, name);
}

void eSensor::BringLooksForward() {
  const int32_t soon = Core::GetTime() + kWakeDelay;
  nextLookTime_ = soon;
  nextInformTime_ = soon;
}

void eSensor::SetCalm(bool calm) {
  const bool woken = calm_ && !calm;
  calm_ = calm ? 1 : 0;
  if (woken) BringLooksForward();
  calmAt_ = calm ? 0 : Core::GetTime() + kAlertTime;
}

float eSensor::GetSecondsSinceInjury() const { return Core::MsToSeconds(Core::GetTime() - lastInjuryTime_); }

Unmasking::eProfile* eSensor::GetUnmaskProfile() const {
  return unmaskProfile_.empty() ? nullptr : Unmask::FindProfile(unmaskProfile_);
}

void eSensor::SetUnmaskProfile(const Unmasking::eProfile* profile) {
  unmaskProfile_ = profile ? profile->name : std::string();
}

eSensor* AsSensor(eResource* resource) { return dynamic_cast<eSensor*>(resource); }

const eSensor* AsSensor(const eResource* resource) { return dynamic_cast<const eSensor*>(resource); }

}  // namespace Actor
