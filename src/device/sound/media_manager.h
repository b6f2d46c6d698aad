// The media manager: long audio files (music, narration, the interface's
// media) played as streams of the sound library, addressed by file name,
// with fade-in and fade-out, on three volume channels (0 game music, 1
// narrator, 2 interface). A stream's end, or a play request that could not
// start anything, is announced by event 114 (the slot index, or -1).
//
// Streams live in slots that are reused by file name: a file played again
// finds its slot. They survive a restart of the sound library (suspended
// and resumed around it) and are saved with a game and resumed, from
// silence, once the loaded scene is ready (1011). Each quant (1024) steps
// the fades; a scene teardown (1013) stops every stream at once, and after
// a game's scene (1010) the idle slots are closed.
//
// One global instance (Manager()); the start-up calls Init and Shutdown.
// `s_mediaDisabled` turns it all off. Main thread only; the library decodes
// on its own thread behind the AIL_ calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "platform/sound/sound_library.h"

class eSDLReader;
class eSDLWriter;

namespace Device::Media {

inline constexpr int kEventStreamEnded = 114;
inline constexpr int32_t kChannelCount = 3;

// One slot: a file's stream and its fade.
class eStream {
 public:
  // Opens the repository file as a stream; false when it is missing,
  // neither ".mp3" nor ".wav" (the name kept), or the library cannot open it
  // (said in a warning; the slot stays free).
  [[nodiscard]] bool Open(const std::string& file);
  // Frees the slot.
  void Close();
  // Plays on the channel, fading in over the seconds (0: at once); a one-shot
  // starts again from its beginning, a loop that plays goes on.
  void Start(int32_t channel, bool loop, float fadeIn);
  void SetLevel(float level);
  // Fades out over the seconds; 0 pauses at once, silent.
  void FadeOut(float seconds);
  void Rewind();
  // One quant: the end of a one-shot and the fade's step.
  void Update();
  // Closes the library's stream, remembering where it was (a slot
  // suspended already keeps the place it has).
  void Suspend();
  // Opens it again where it was; it plays again when it played (or faded)
  // when it was suspended.
  void Resume();

  [[nodiscard]] bool IsFading() const { return fadeSpeed != 0.0f; }

  int32_t index = 0;
  Platform::Sound::eStream* handle = nullptr;
  int32_t savedPosition = 0;
  bool suspended = false;
  std::string name;  // empty: a free slot
  float level = 0.0f;
  float fadeSpeed = 0.0f;  // level per millisecond: above 0 fades in, below fades out
  bool loop = false;
  bool playing = false;
  int32_t channel = 0;
  // Whether Resume starts the stream again.
  bool resumePlays = false;
};

class eManager : public eEventable {
 public:
  static constexpr int kEventSceneDestroyed = 1010;
  static constexpr int kEventSceneReady = 1011;
  static constexpr int kEventSceneTeardown = 1013;
  static constexpr int kEventBeforeQuant = 1024;

  eManager() = default;
  ~eManager() override = default;
  eManager(const eManager&) = delete;
  eManager& operator=(const eManager&) = delete;

  void Init();
  void Shutdown();
  void HandleEvent(eEvent& event) override;

  // The slot that plays the file of the name, or -1.
  int32_t Play(const std::string& name, int32_t channel, float fadeIn, bool loop);
  // Fades out the stream of the name's file; with the empty name every
  // stream that plays or fades.
  void Stop(const std::string& name, float fadeOut);

  // The ".mp3" or ".wav" file of the name: the name itself with either
  // extension when it exists, else the last file in name order that begins
  // with the name. Empty (with the warning 'Media file "<name>" not found'
  // for a non-empty name) when there is none.
  std::string FindFile(const std::string& name) const;
  int32_t FindSlot(const std::string& file) const;
  int32_t OpenSlot(const std::string& file);
  void Update();
  void CloseIdle();
  void SuspendAll();
  void ResumeAll();
  // The channels' volumes from the options "sound/volume/game_music",
  // "narrator" and "interface" (0 to 100).
  void ReadVolumes();
  void SetChannelVolume(int32_t channel, float volume);
  // 0 for a channel that does not exist.
  [[nodiscard]] float ChannelVolume(int32_t channel) const;

  // Saved games: one block per stream that plays or fades {file, loop,
  // channel, level, fade speed, position}. Loading opens them suspended at
  // level 0, to fade back in when the scene is ready; a slot that holds the
  // same file already is closed first.
  void Save(eSDLWriter& writer) const;
  void Load(eSDLReader& reader);

  std::vector<eStream>& Streams() { return streams_; }

 private:
  std::vector<eStream> streams_;  // never shrunk: slot indexes stay valid
  float channelVolumes_[kChannelCount] = {0.5f, 0.5f, 0.5f};
};

eManager& Manager();

// The calls the rest of the program makes. Play gives the slot, or sends
// event 114 with -1 and gives -1; Stop with the empty name also stops the
// interface media player.
int32_t Play(const std::string& name, int32_t channel, float fadeIn, bool loop);
void Stop(const std::string& name, float fadeOut);

// `s_mediaDisabled`.
[[nodiscard]] bool IsDisabled();

}  // namespace Device::Media
