/*
 * Plays .mp3 and .wav files found by resource name, in a table of slots where an open file has one
 * slot and plays on a volume channel. The free functions Play and Stop check the console switch
 * and pass the request to the single manager, which turns the name into a file and the file into a
 * slot. Events drive the rest: streams are updated before a quant, stopped at scene teardown and
 * resumed when the scene is ready. Loaded streams wait, suspended, for that last event.
 */
#include "device/sound/media_manager.h"

#include <cmath>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "dda/parameter_accessor.h"
#include "device/services.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "startup/services.h"

namespace Device::Media {
namespace {

Core::eConsoleVariable s_mediaDisabled("s_mediaDisabled", 0);

const int kMediaEvents[] = {eManager::kEventSceneDestroyed, eManager::kEventSceneTeardown, eManager::kEventBeforeQuant,
                            eManager::kEventSceneReady};

// A loaded stream without a fade fades in over two seconds.
constexpr float kLoadedFadeIn = 1.0f / 2000.0f;

bool IsMediaFile(const std::string& name) {
  const std::string extension = eResourceName::GetPartOf(name, eResourceName::PartExtension);
  return extension == ".mp3" || extension == ".wav";
}

// Reports a play request that got no slot as a stream-ended event with data -1, a value no slot
// index can have.
void SendPlayFailed() {
  eEvent failed{.id = kEventStreamEnded, .data = -1};
  eEvent::Send(failed);
}

}  // namespace

eManager& Manager() {
  // Never destroyed: the event tables it is subscribed in may go first at exit.
  static eManager* manager = new eManager();
  return *manager;
}

bool IsDisabled() { return s_mediaDisabled.GetInt() != 0; }

// With media disabled the request still sends the failure event and returns -1, just as for a file
// that is not found.
int32_t Play(const std::string& name, int32_t channel, float fadeIn, bool loop) {
  if (!IsDisabled()) {
    const int32_t slot = Manager().Play(name, channel, fadeIn, loop);
    if (slot >= 0) return slot;
  }
  SendPlayFailed();
  return -1;
}

void Stop(const std::string& name, float fadeOut) {
  if (IsDisabled()) return;
  Manager().Stop(name, fadeOut);
  // An empty name means everything, so the interface media player has to stop too; a fadeOut of
  // exactly 0 becomes its immediate stop.
  if (name.empty()) Services::Gui().stopAllMedia(fadeOut == 0.0f);
}

void eManager::Init() {
  if (IsDisabled()) return;
  for (int id : kMediaEvents) Subscribe(id);
  ReadVolumes();
}

void eManager::Shutdown() {
  // Unsubscribing comes first, so no event reaches the manager once its streams are closed.
  for (int id : kMediaEvents) Subscribe(id, false);
  for (eStream& stream : streams_) stream.Close();
}

void eManager::HandleEvent(eEvent& event) {
  switch (event.id) {
    case kEventSceneDestroyed:
      if (Services::GameControl().gameRunning()) CloseIdle();
      break;
    case kEventSceneReady:
      ResumeAll();
      break;
    case kEventSceneTeardown:
      // Calls the free function rather than the member, because only that one also stops the
      // interface media player.
      Media::Stop("", 0.0f);
      break;
    case kEventBeforeQuant:
      Update();
      break;
    default:
      break;
  }
}

int32_t eManager::Play(const std::string& name, int32_t channel, float fadeIn, bool loop) {
  const std::string file = FindFile(name);
  if (file.empty()) return -1;
  // A file that already holds a slot is started again in it instead of taking a second one.
  int32_t slot = FindSlot(file);
  if (slot < 0) slot = OpenSlot(file);
  if (slot < 0) return -1;
  eStream& stream = streams_[static_cast<size_t>(slot)];
  if (!stream.name.empty()) stream.Start(channel, loop, fadeIn);
  return slot;
}

void eManager::Stop(const std::string& name, float fadeOut) {
  if (streams_.empty()) return;
  if (name.empty()) {
    for (eStream& stream : streams_) {
      // A stream can be fading without being marked as playing; it is included so that the new
      // fadeOut reaches it as well.
      if (stream.playing || stream.IsFading()) stream.FadeOut(fadeOut);
    }
    return;
  }
  // A name that finds no file stops nothing (FindFile has said so): it must
  // not silence every stream as the empty name does.
  const std::string file = FindFile(name);
  if (file.empty()) return;
  if (const int32_t slot = FindSlot(file); slot >= 0) streams_[static_cast<size_t>(slot)].FadeOut(fadeOut);
}

std::string eManager::FindFile(const std::string& name) const {
  if (name.empty()) return {};
  const eResourceName prefix(name);
  std::string exact;
  std::string longer;
  for (IO::Repository::eIterator it(prefix, ""); it.IsValid(); it.Next()) {
    const std::string& candidate = it.GetName().str();
    if (!IsMediaFile(candidate)) continue;
    // "battle" plays "battle.mp3", never "battle_end.mp3" beside it.
    if (eResourceName::GetPartOf(candidate, eResourceName::PartNoExtension) == prefix.str()) {
      exact = candidate;
    } else {
      // Used only when no exact match exists. A name given with its extension also ends up here:
      // "battle.mp3" is compared with "battle" and differs.
      longer = candidate;
    }
  }
  if (!exact.empty()) return exact;
  if (!longer.empty()) return longer;
  ERROR_WARNING_FMT(::eFormat("Media file \"%1%\" not found") << name);
  return {};
}

// Free slots are the ones with an empty name, so an empty file would match one of them; Play and
// Stop turn it away before calling.
int32_t eManager::FindSlot(const std::string& file) const {
  for (const eStream& stream : streams_) {
    if (stream.name == file) return stream.index;
  }
  return -1;
}

// Takes the first free slot, or appends one. Slots are never erased, so an index stays equal to
// the position in streams_ and callers can use it directly. A file that fails to open gives -1,
// but an appended slot stays in the table.
int32_t eManager::OpenSlot(const std::string& file) {
  eStream* slot = nullptr;
  for (eStream& stream : streams_) {
    if (stream.name.empty()) {
      slot = &stream;
      break;
    }
  }
  if (!slot) {
    slot = &streams_.emplace_back();
    slot->index = static_cast<int32_t>(streams_.size() - 1);
  }
  return slot->Open(file) ? slot->index : -1;
}

void eManager::Update() {
  // Counts down by index (2, 1, 0 for three slots), so a slot appended during an update does not
  // upset the loop and is first visited in the next round.
  for (size_t i = streams_.size(); i-- > 0;) {
    if (!streams_[i].name.empty()) streams_[i].Update();
  }
}

void eManager::CloseIdle() {
  for (eStream& stream : streams_) {
    // A stream that is fading but not marked as playing counts as idle here, unlike in Stop and
    // Save.
    if (!stream.playing) stream.Close();
  }
}

void eManager::SuspendAll() {
  for (eStream& stream : streams_) stream.Suspend();
}

void eManager::ResumeAll() {
  for (eStream& stream : streams_) stream.Resume();
}

void eManager::ReadVolumes() {
  auto& current = Startup::Menus().currentOptions;
  DDA::eServer* options = current.IsBound() ? current() : nullptr;
  if (!options) return;  // no user options: the volumes stay as they are
  // The options are scaled by a hundredth: 80 becomes a channel volume of 0.8.
  SetChannelVolume(1, DDA::eParameter<float>(options, "sound/volume/narrator").Get() * 0.01f);
  SetChannelVolume(0, DDA::eParameter<float>(options, "sound/volume/game_music").Get() * 0.01f);
  SetChannelVolume(2, DDA::eParameter<float>(options, "sound/volume/interface").Get() * 0.01f);
}

void eManager::SetChannelVolume(int32_t channel, float volume) {
  if (channel < 0 || channel >= kChannelCount) return;
  channelVolumes_[channel] = volume;
  for (eStream& stream : streams_) {
    // The level itself does not change; setting it again makes a playing stream take up the new
    // channel volume.
    if (stream.playing && stream.channel == channel) stream.SetLevel(stream.level);
  }
}

float eManager::ChannelVolume(int32_t channel) const {
  return channel >= 0 && channel < kChannelCount ? channelVolumes_[channel] : 0.0f;
}

// The order of the fields (name, loop, channel, level, fade speed, position) is the one Load
// reads, so both must change together.
void eManager::Save(eSDLWriter& writer) const {
  for (const eStream& stream : streams_) {
    if (stream.name.empty() || !(stream.playing || stream.IsFading())) continue;
    eSDLWriter::eWriteStream& out = writer.Stream();
    out.WriteToken(eSDLToken::BlockStart);
    writer.WriteString(stream.name);
    out.WriteInt(stream.loop ? 1 : 0);
    out.WriteInt(stream.channel);
    out.WriteFloat(stream.level);
    out.WriteFloat(stream.fadeSpeed);
    // A suspended slot may be open already (a loaded game's, until the scene
    // is ready): its place is the saved one.
    const bool open = stream.handle && !stream.suspended;
    out.WriteInt(open ? Platform::Sound::AIL_stream_position(stream.handle) : stream.savedPosition);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
}

void eManager::Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string file = reader.GetString();
    // A file has one slot: a stream of it that the session still holds
    // gives way to the saved one.
    if (const int32_t held = FindSlot(file); held >= 0) streams_[static_cast<size_t>(held)].Close();
    const int32_t slot = OpenSlot(file);
    if (slot < 0) {
      (void)reader.SkipBlock(false);
      // The rest of the block is skipped, so one file that cannot be opened does not cost the
      // records after it.
      continue;
    }
    eStream& stream = streams_[static_cast<size_t>(slot)];
    // A record that is refused leaves no slot behind.
    try {
      stream.loop = reader.GetBool();
      const int32_t channel = reader.GetInt();
      if (channel < 0 || channel >= kChannelCount) {
        ERROR_REPORT("Media channel must be 0, 1 or 2");
      }
      stream.channel = channel;
      (void)reader.GetFloat();  // the level: a loaded stream comes back from silence
      stream.fadeSpeed = reader.GetFloat();
      const int32_t position = reader.GetInt();
      if (position < 0) {
        ERROR_REPORT("Media position must not be negative");
      }
      stream.level = 0.0f;
      stream.savedPosition = position;
      // ResumeAll picks the stream up from this state when the scene is ready.
      stream.suspended = true;
      stream.resumePlays = true;
      // With a speed of about 0 the stream would stay at level 0, so it gets 0.0005 per
      // millisecond: 0.25 after 500 ms, 1 after 2000.
      if (std::fabs(stream.fadeSpeed) < 0.00001f) stream.fadeSpeed = kLoadedFadeIn;
      reader.ExpectBlockEnd();
    } catch (...) {
      // Only this record's slot is closed; streams from earlier records stay loaded when the
      // exception passes on.
      stream.Close();
      throw;
    }
  }
}

}  // namespace Device::Media

namespace Device::Media {
namespace {

// The lambdas put off the call to Manager() until start-up runs the service, so binding alone does
// not create the manager.
const Core::tBinding g_initMedia(Startup::Devices().initMedia, [] { Manager().Init(); });
const Core::tBinding g_shutdownMedia(Startup::Devices().shutdownMedia, [] { Manager().Shutdown(); });

}  // namespace
}  // namespace Device::Media
