/*
 * Gives an entity a voice: a sound started at the owner's position that plays once, loops, or
 * repeats after a drawn wait. Refresh starts it, chosen signals silence it, and shutdown stops it.
 * Starts go through Restart, which stops the held sound first, while the quant event watches
 * nextStart_, the one timer shared by the repeat, the recovery after a signal and a wait read from
 * a save. The same settings are read and written as keyword blocks and edited as properties, where
 * a change restarts the sound.
 */
#include "entity/extenders/speaker.h"

#include <string>
#include <typeinfo>

#include "core/game_time.h"
#include "core/random.h"
#include "core/shared_buffer.h"
#include "dda/dispatcher.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_packing.h"
#include "dda/value_text.h"
#include "device/sound/sound_front_end.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/char_table.h"

namespace {

using Entity::eSpeakerExtender;

// The words stand in written data and in the property editor, the numbers are the types a signal
// carries; the null name ends the table.
const DDA::eEnumEntry kSignalTypes[] = {{"movement", 1}, {"shot", 2},      {"hit", 3},
                                        {"injure", 4},   {"explosion", 5}, {"mandie", 6},
                                        {"sound", 7},    {"ally_info", 8}, {nullptr, 0}};

// Each keyword below is built on this list, and Read and Write push it so that their ids are
// understood only while a speaker is handled.
eSDLKeyword* g_speakerKeywords = nullptr;
const eSDLKeyword g_speakerOn(g_speakerKeywords, "On", eSpeakerExtender::kOn);
const eSDLKeyword g_speakerLoop(g_speakerKeywords, "Loop", eSpeakerExtender::kLoop);
const eSDLKeyword g_speakerCycleTime(g_speakerKeywords, "CycleTime", eSpeakerExtender::kCycleTime);
const eSDLKeyword g_speakerRecoveryTime(g_speakerKeywords, "RecoveryTime", eSpeakerExtender::kRecoveryTime);
const eSDLKeyword g_speakerSoundName(g_speakerKeywords, "SoundName", eSpeakerExtender::kSoundName);
const eSDLKeyword g_speakerSignalDepend(g_speakerKeywords, "SignalDepend", eSpeakerExtender::kSignalDepend);
const eSDLKeyword g_speakerNextStart(g_speakerKeywords, "NextStart", eSpeakerExtender::kNextStart);

// The scene writer's save option that adds the instance state.

const Entity::eExtenderRegistrar g_speakerKind("speaker", &Entity::MakeExtender<eSpeakerExtender>);
DDA::tFunctionRegistration<Entity::eFunctionOn> g_speakerSwitchFunction("speaker/Switch");

// The position is the mode's value: 0 is off and 1 is on, as the Switch function tests it, so the
// order matters.
const char* const kSwitchModes[] = {"off", "on", nullptr};

const DDA::eParamHints& SwitchModeHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    made.SetEditor(DDA::eParamHints::EditorCombo)
        .SetListMode(DDA::eParamHints::ListIndex)
        .SetStringTable(kSwitchModes)
        .SetFlag(DDA::eParamHints::FlagBound, true)
        .SetFlag(DDA::eParamHints::FlagFreeText, false);
    return made;
  }();
  return hints;
}

const DDA::eParamHints& SignalHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    made.SetEditor(DDA::eParamHints::EditorSet).SetListCallback(&DDA::EnumListCallback<Entity::eSignalType>, 0);
    return made;
  }();
  return hints;
}

void WriteCentreAndSpread(eSDLWriter& writer, int32_t keyword, const eRandomParameter& value) {
  writer.OpenBlock(keyword);
  value.Save(writer);
  writer << eSDLWriter::EndBlock;
}

void WriteInt(eSDLWriter& writer, int32_t keyword, int32_t value) {
  writer.OpenBlock(keyword);
  writer.Stream().WriteInt(value);
  writer << eSDLWriter::EndBlock;
}

void WriteString(eSDLWriter& writer, int32_t keyword, const std::string& value) {
  writer.OpenBlock(keyword);
  writer.WriteString(value);
  writer << eSDLWriter::EndBlock;
}

}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Entity::eSignalType>::Get() {
  static const eEnumeration enumeration{kSignalTypes, nullptr};
  return enumeration;
}

// --- The random parameter as a property -----------------------------------------------

void DDA::eValueTraits<eRandomParameter>::Store(eValue& value, const eRandomParameter& field) {
  value.PackStr(field.ToString().c_str(), &typeid(eRandomParameter));
}

void DDA::eValueTraits<eRandomParameter>::Take(const eValue& value, eRandomParameter& field) {
  // A value of another type leaves the field as it was.
  if (CheckType("UnpackStr", value.GetType(), &typeid(eRandomParameter))) {
    field.FromString(value.UnpackStr(&typeid(eRandomParameter)));
  }
}

void DDA::eValueTraits<eRandomParameter>::Read(eSDLReader& reader, eRandomParameter& field, const eParamHints&) {
  field.Load(reader);
}

void DDA::eValueTraits<eRandomParameter>::Write(eSDLWriter& writer, const eRandomParameter& field,
                                                const eParamHints& hints) {
  PackString(writer, field.ToString(), hints);
}

void DDA::eValueTraits<eRandomParameter>::Text(const eRandomParameter& field, SharedBuffer* slot,
                                               const eParamHints& hints) {
  StringToText(field.ToString().c_str(), slot, hints);
}

namespace Entity {

// --- The random parameter --------------------------------------------------------------

int32_t DrawMs(const eRandomParameter& value) {
  // With a center of 5 and a spread of 2, a draw of 0.5 gives 6 seconds, returned in milliseconds.
  // Without a spread no random number is used up. A spread wider than the center can give a
  // negative wait, which the next quant treats as already over.
  const float seconds = value.spread != 0.0f ? value.center + value.spread * Core::RandomSigned() : value.center;
  return Core::SecondsToMs(seconds);
}

// --- The speaker ---------------------------------------------------------------------------

eSpeakerExtender::eSpeakerExtender() {
  // Named through eExtender because eEventable, the other base, has a Subscribe of its own, used
  // for the editor's event.
  eExtender::Subscribe(4, true);
  eExtender::Subscribe(EventRefresh, true);
  eExtender::Subscribe(EventShutdown, true);
  eExtender::Subscribe(2, true);
  eExtender::Subscribe(3, true);
  eExtender::Subscribe(EventQuant, true);
  eExtender::Subscribe(EventSignal, true);
}

eSpeakerExtender::~eSpeakerExtender() {
  // A handle of -1 means that no sound is held.
  if (handle_ != -1) Device::Sound::Stop(handle_);
}

// Makes spellings of one sound equal, so that Write can compare names plainly: "Sounds\Horn"
// becomes "sounds/horn". The cast to unsigned char keeps characters above 127 from turning into
// negative table indices.
std::string eSpeakerExtender::NormalizeSoundName(std::string name) {
  for (char& c : name) {
    c = static_cast<char>(Platform::ToLowerChar(static_cast<unsigned char>(c)));
    if (c == '\\') c = '/';
  }
  return name;
}

void eSpeakerExtender::HandleEvent(const eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
      eEventable::Subscribe(kEventEditorPage);
      if (eGameEntity* owner = GetOwner()) owner->SetFlag(eGameEntity::FlagHearsSignals, signals_.Get() != 0);
      // A wait read from a save outlives the first refresh after it: Restart would play at once
      // and could replace nextStart_. Later refreshes restart as usual.
      if (resumed_) {
        resumed_ = false;
      } else {
        Restart();
      }
      UpdateShown();
      break;
    case EventShutdown:
      Stop();
      break;
    case EventSignal: {
      const auto* signal = reinterpret_cast<const eSignal*>(event.argument);
      // An event without a signal, or with a type not in the mask, leaves the sound playing.
      if (!signal || !signals_.Test(static_cast<eSignalType>(signal->type))) break;
      // Stop comes before the new wait is set, since it may clear nextStart_. With no recovery
      // time the sound stays silent until something else restarts it, even when it has a cycle.
      Stop();
      if (recovery_.center > 0.0f) nextStart_ = Core::GetTime() + DrawMs(recovery_);
      break;
    }
    case EventQuant:
      if (nextStart_ != 0 && Core::GetTime() >= nextStart_) {
        // Zero means that nothing is waited for. It is cleared before Restart, which may set the
        // next repeat in the same field.
        nextStart_ = 0;
        Restart();
      }
      break;
    default:
      break;
  }
}

void eSpeakerExtender::HandleEvent(eEvent& event) {
  if (event.id == kEventEditorPage) {
    UpdateShown();
    return;
  }
  eEventable::HandleEvent(event);
}

void eSpeakerExtender::Stop() {
  if (handle_ != -1) Device::Sound::Stop(handle_);
  handle_ = -1;
  // Only an unlooped speaker with a cycle drops its wait here. Otherwise a recovery wait stays,
  // and when it ends Restart still checks whether the speaker is on.
  if (!loop_ && cycle_.center > 0.0f) nextStart_ = 0;
}

void eSpeakerExtender::Restart() {
  Stop();
  // Tested after Stop, so switching off or clearing the name also silences what was playing.
  if (!on_ || soundName_.empty()) return;
  eGameEntity* owner = GetOwner();
  const Vec3 position = owner ? owner->GetPosition() : Vec3();
  handle_ =
      loop_ ? Device::Sound::PlayLoop(soundName_, position, owner) : Device::Sound::Play(soundName_, position, owner);
  if (loop_) return;
  // The cycle runs from the start of the sound, not from its end: started at 2000 ms with a cycle
  // of 5 and no spread, it starts again at 7000.
  if (cycle_.center > 0.0f) nextStart_ = Core::GetTime() + DrawMs(cycle_);
}

void eSpeakerExtender::Switch(bool on) {
  // Switching on a speaker that is already on must not start its sound over.
  if (on == on_) return;
  on_ = on;
  Restart();
}

void eSpeakerExtender::UpdateShown() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // The owner is shown only while an editing layer is set, and is reactivated only when that
  // changes.
  const bool shown = SceneCalls().getEditingLayer() != 0;
  if (shown == owner->HasState(eEntity::StateShown)) return;
  owner->SetState(eEntity::StateShown, shown);
  owner->Reactivate();
}

// --- Data --------------------------------------------------------------------------------

void eSpeakerExtender::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eExtender::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_speakerKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // The list is popped before the base class reads, so that it sees the keywords that were in
    // force before; every path out pops exactly once.
    reader.PopKeywordList();
    eExtender::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kOn:
      on_ = reader.GetBool();
      break;
    case kLoop:
      loop_ = reader.GetBool();
      break;
    case kCycleTime:
      cycle_.Load(reader);
      break;
    case kRecoveryTime:
      recovery_.Load(reader);
      break;
    case kSoundName:
      soundName_ = NormalizeSoundName(reader.GetString());
      break;
    case kSignalDepend:
      signals_.Set(
          static_cast<uint32_t>(DDA::BitsetFromText(kSignalTypes, reader.GetString().c_str(), eSignalMask::kBits)));
      // The owner may not be set yet while reading; the refresh event sets the flag again from the
      // same mask.
      if (eGameEntity* owner = GetOwner()) owner->SetFlag(eGameEntity::FlagHearsSignals, signals_.Get() != 0);
      break;
    case kNextStart:
      // The file holds the time left, not a moment of the clock: 3000 read at time 500 waits until
      // 3500. The unsigned sum wraps where a signed one would overflow.
      nextStart_ =
          static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) + static_cast<uint32_t>(reader.GetInt()));
      resumed_ = nextStart_ != 0;
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

void eSpeakerExtender::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  const auto* base = dynamic_cast<const eSpeakerExtender*>(reference);
  writer.PushKeywordList(g_speakerKeywords);
  // Only what differs from the reference is written; without a reference, or with one that is no
  // speaker, every setting is.
  if (!base || base->on_ != on_) WriteInt(writer, kOn, on_ ? 1 : 0);
  if (!base || base->loop_ != loop_) WriteInt(writer, kLoop, loop_ ? 1 : 0);
  if (!base || !(base->cycle_ == cycle_)) WriteCentreAndSpread(writer, kCycleTime, cycle_);
  if (!base || !(base->recovery_ == recovery_)) WriteCentreAndSpread(writer, kRecoveryTime, recovery_);
  if (!base || base->soundName_ != soundName_) WriteString(writer, kSoundName, soundName_);
  if (!base || base->signals_.Get() != signals_.Get()) {
    WriteString(writer, kSignalDepend, DDA::BitsetToText(kSignalTypes, signals_.Get(), eSignalMask::kBits));
  }
  // Only a game saved during play: the editor's undo records and clipboard
  // ask for the instance state too, and a speaker read back from them is
  // to start its sound at once as it always did.
  if (nextStart_ != 0 && (SceneCalls().getSaveOptions() & Entity::eSceneCalls::kSaveInstanceState) &&
      SceneCalls().isPlayRunning()) {
    // Written as time left because the clock may stand elsewhere on loading: a start due at 15000,
    // saved at 12000, is written as 3000.
    WriteInt(writer, kNextStart,
             static_cast<int32_t>(static_cast<uint32_t>(nextStart_) - static_cast<uint32_t>(Core::GetTime())));
  }
  writer.PopKeywordList();
}

tRef<eResource> eSpeakerExtender::New() const { return tRef<eResource>(new eSpeakerExtender(), kAdoptRef); }

// Copies the settings but not the handle or the wait: two speakers holding one handle would stop
// each other's sound.
eResource* eSpeakerExtender::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eSpeakerExtender*>(&source)) {
    on_ = other->on_;
    loop_ = other->loop_;
    soundName_ = other->soundName_;
    cycle_ = other->cycle_;
    recovery_ = other->recovery_;
    signals_ = other->signals_;
  }
  return this;
}

void eSpeakerExtender::DDA_Handle() {
  bool changed = DDA::Parameter<bool>("on", &on_);
  DDA::eParamHints nameHints;
  DDA::MakeBrowserHints(nameHints, "sound_browser");
  nameHints.SetFlag(DDA::eParamHints::FlagWrite, !soundName_.empty());
  eResourceName name(soundName_);
  if (DDA::Parameter<eResourceName>("name", &name, &nameHints)) {
    soundName_ = NormalizeSoundName(name.c_str());
    changed = true;
  }
  // The call stands before "|| changed" on purpose: the other way round, an earlier change would
  // skip it and the property would not be declared.
  changed = DDA::Parameter<bool>("loop", &loop_) || changed;
  changed = DDA::Parameter<eRandomParameter>("cycle", &cycle_) || changed;
  changed = DDA::Parameter<eRandomParameter>("recovery", &recovery_) || changed;
  changed = DDA::Parameter<eSignalMask>("signals", &signals_, &SignalHints()) || changed;
  // One restart after all the properties, so that the sound starts with the complete new settings.
  if (changed) Restart();

  switch (DDA::DeclareFunction("Switch", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      int32_t mode = on_ ? 1 : 0;
      DDA::Parameter<int32_t>("mode", &mode, &SwitchModeHints());
      // The mode begins as the present state, and Switch runs only when EndFunction returns true.
      if (DDA::EndFunction()) Switch(mode != 0);
      break;
    }
    case DDA::FunctionExecute:
      Switch(DDA::FunctionObject<eFunctionOn>()->mode != 0);
      break;
    default:
      break;
  }
}

// The same name and hints as in DDA_Handle, so that the argument is described alike in both
// places.
void eFunctionOn::DeclareArguments() { DDA::Parameter<int32_t>("mode", &mode, &SwitchModeHints()); }

}  // namespace Entity
