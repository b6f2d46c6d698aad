// The sound library: the digital driver, 2D and 3D samples, streams and file
// callbacks, as the engine's sound and media managers were written to call
// them (the `AIL_` functions), over one core that owns every rule of the
// library (handle checks, statuses, loop counts, positions, levels, the 3D
// model, the mixer, stream decoding) and a thin output back end, chosen once
// before AIL_startup:
// - the OpenAL back end (OpenAL Soft) plays the mixed output on the system's
//   audio device; a service thread mixes and queues buffers, and so decodes
//   streams and calls the file callbacks;
// - the deterministic back end has no device and no thread: the caller mixes
//   by hand (eDeterministicOutput::Render), so statuses, positions and levels
//   are exact. Tests use it; a driver open can be made to fail there.
// Both back ends run the same core, so the test back end is exactly as strict
// as the program's.
//
// The model the core keeps:
// - Statuses: kStatusDone (2) for a sample or stream that ended or never
//   started, kStatusPlaying (4), kStatusStopped (8) for one that was paused,
//   kStatusFree (1) for a handle freed meanwhile.
// - Loop counts: 0 plays endlessly, n plays n times (1 is the default).
// - Positions count sample frames (one frame is one sample of every
//   channel), as the frame count of the sound information does; the
//   millisecond positions derive from them at the sound's own rate.
// - Volume levels are given per side (left, right), 0 to 1.
// - 3D: a sample becomes 3D once it is given a 3D position or distances. Its
//   gain is inverse distance clamped: distance d between the listener and
//   the sample, both scaled by the driver's distance factor, clamped to
//   [minimum, maximum], gain = minimum / (minimum + rolloff * (d - minimum));
//   it is panned by the side of the listener it is on, the listener's
//   right being up x forward (the right of the renderer's screen).
// - Sound information (AIL_WAV_info) reads RIFF/WAVE files of 8-bit or
//   16-bit PCM, mono or stereo, with the plain or the extensible format
//   header; everything else is refused, with the reason
//   in AIL_last_error. Streams play ".wav" and, where the program was built
//   with mpg123, ".mp3" files, read through the file callbacks when they are
//   set (else straight from the disk).
// - Every call with a handle the library did not give out, or gave back
//   already, does nothing and says why in AIL_last_error.
//
// All functions are safe from any thread: one lock guards the core, which the
// OpenAL back end's service thread takes to mix. AIL_open_stream opens its
// file (the open callback, the header's reads) without it, so that the mixing
// goes on while a file opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Sound {

struct eDriver;
struct eSample;
struct eStream;

inline constexpr int32_t kStatusFree = 1;
inline constexpr int32_t kStatusDone = 2;
inline constexpr int32_t kStatusPlaying = 4;
inline constexpr int32_t kStatusStopped = 8;

// Speaker layouts a driver opens with.
inline constexpr int32_t kSpecStereo = 2;
inline constexpr int32_t kSpecSystem = 16;
inline constexpr int32_t kSpecHeadphones = 32;
inline constexpr int32_t kSpecQuad = 80;
inline constexpr int32_t kSpec51 = 96;
inline constexpr int32_t kSpec61 = 112;
inline constexpr int32_t kSpec71 = 128;
inline constexpr int32_t kSpec81 = 144;
inline constexpr int32_t kSpecDirectSound3D = 160;
inline constexpr int32_t kSpecEax = 192;

// The driver property that tells how many samples it mixes at most.
inline constexpr const char* kMaximumSamplesProperty = "Maximum supported samples";

// Seek origins of the file callbacks.
inline constexpr uint32_t kSeekBegin = 0;
inline constexpr uint32_t kSeekCurrent = 1;
inline constexpr uint32_t kSeekEnd = 2;

inline constexpr int32_t kFormatPcm = 1;

// What AIL_WAV_info finds in a file image: the sample data points into the
// image it was given, which must outlive every sample that plays it.
struct eSoundInfo {
  int32_t format = 0;
  const void* data = nullptr;
  uint32_t dataLength = 0;  // bytes
  int32_t rate = 0;         // frames per second
  int32_t bits = 0;
  int32_t channels = 0;
  uint32_t samples = 0;  // frames
  uint32_t blockSize = 0;
  const void* initialData = nullptr;
};

// File callbacks: every file the library opens by name. A callback must not
// throw (it is called from the service thread); open answers 1 and stores a
// handle, or 0 for a file it cannot open.
using eFileOpenCallback = uint32_t (*)(const char* name, uintptr_t* handle);
using eFileCloseCallback = void (*)(uintptr_t handle);
// Moves by the offset from the origin (kSeekBegin, kSeekCurrent, kSeekEnd);
// answers the new absolute position.
using eFileSeekCallback = int32_t (*)(uintptr_t handle, int32_t offset, uint32_t origin);
// Reads at most `bytes` bytes; answers how many it read.
using eFileReadCallback = uint32_t (*)(uintptr_t handle, void* buffer, uint32_t bytes);

// --- Back ends -------------------------------------------------------------------

// Mixes frames of interleaved 16-bit stereo output; the back end calls it.
using eMixFunction = void (*)(int16_t* frames, uint32_t count, void* context);

// An output device: the only part of the library a back end supplies.
class eOutput {
 public:
  virtual ~eOutput() = default;
  // Opens the device at the rate for the speaker layout; false with
  // the reason when it cannot. While open, the device may call `mix` (from
  // any thread) for the frames it plays.
  [[nodiscard]] virtual bool Open(int32_t rate, int32_t spec, eMixFunction mix, void* context, std::string& error) = 0;
  // Stops calling `mix`; when it returns, no call runs any more.
  virtual void Close() = 0;
  // How many samples the device mixes at most.
  virtual int32_t MaxSamples() const = 0;
  virtual std::string Describe() const = 0;
  // False when no device plays the output: it is mixed at a device's pace
  // into nothing.
  virtual bool HasDevice() const { return true; }
};

// Makes the output of each driver opened from now on; the back end's choice.
using eOutputFactory = std::unique_ptr<eOutput> (*)(std::string& error);

// The OpenAL back end's output; null with the reason when the program was
// built without OpenAL.
std::unique_ptr<eOutput> MakeOpenAlOutput(std::string& error);
// Whether the program was built with the OpenAL back end.
bool HasOpenAl();

// The back end from the next AIL_startup on (the OpenAL one unless said
// otherwise).
void UseOutputFactory(eOutputFactory factory);

// The deterministic back end's settings and its one output.
struct eDeterministicSettings {
  int32_t maxSamples = 64;
  // The next this many driver opens fail.
  int32_t failOpens = 0;
  // Speaker layouts this output refuses (the stereo retry may then succeed).
  std::vector<int32_t> refusedSpecs;
  // The output plays into nothing, as on a machine without an audio device.
  bool noDevice = false;
};

// Chooses the deterministic back end from the next AIL_startup on. Its
// output mixes only when asked: Render(count) mixes `count` frames of the
// open driver (silence when none is open) as interleaved stereo.
void UseDeterministicOutput(const eDeterministicSettings& settings = {});
eDeterministicSettings& DeterministicSettings();
// What the last deterministic driver was opened with (0 before any).
int32_t DeterministicOpenedRate();
int32_t DeterministicOpenedSpec();
std::vector<int16_t> DeterministicRender(uint32_t frames);

// --- The functions the engine calls ----------------------------------------------

// Starts the library; 0 when no back end can be had (AIL_last_error says
// why). Starting twice is harmless.
[[nodiscard]] int32_t AIL_startup();
// Closes every driver and stops the library.
void AIL_shutdown();
// The reason of the last failure ("" before any).
const char* AIL_last_error();
// Stores the folder the library would load its helpers from; the one before.
const char* AIL_set_redist_directory(const char* directory);

// A driver at the rate, bits (8 or 16) and speaker layout; flags must
// be 0. Null on failure.
[[nodiscard]] eDriver* AIL_open_digital_driver(uint32_t rate, int32_t bits, int32_t spec, uint32_t flags);
void AIL_close_digital_driver(eDriver* driver);
// The output rate, the format (1 mono, 2 stereo, 16-bit) and a text of at
// most 255 characters naming the device; null outputs are not written.
void AIL_digital_configuration(eDriver* driver, int32_t* rate, int32_t* format, char* text);
// Whether the driver's output reaches an audio device (false on a machine
// without one, where it plays into nothing); false for no driver.
[[nodiscard]] bool PlaysOnDevice(eDriver* driver);
// Reads (before) and writes (value) a driver property; 0 for an unknown one.
// "Maximum supported samples" is read only.
[[nodiscard]] int32_t AIL_output_filter_driver_property(eDriver* driver, const char* name, void* before,
                                                        const void* value, void* after);
// The window the device's output follows (kept, otherwise unused here).
void AIL_set_DirectSound_HWND(eDriver* driver, void* window);
void AIL_set_file_callbacks(eFileOpenCallback open, eFileCloseCallback close, eFileSeekCallback seek,
                            eFileReadCallback read);

// The 3D model of the driver: positions and distances are multiplied by the
// factor; the rolloff scales the attenuation beyond the minimum distance.
void AIL_set_3D_distance_factor(eDriver* driver, float factor);
void AIL_set_3D_rolloff_factor(eDriver* driver, float rolloff);
void AIL_set_listener_3D_position(eDriver* driver, float x, float y, float z);
void AIL_set_listener_3D_orientation(eDriver* driver, float forwardX, float forwardY, float forwardZ, float upX,
                                     float upY, float upZ);

// Sound information of a file image of `size` bytes; 0, the record zeroed and
// the reason in AIL_last_error when the file is refused.
[[nodiscard]] int32_t AIL_WAV_info(const void* image, size_t size, eSoundInfo* info);

// Samples: null when the driver mixes no more of them.
[[nodiscard]] eSample* AIL_allocate_sample_handle(eDriver* driver);
void AIL_release_sample_handle(eSample* sample);
// Gives the sample the sound (its data stays the caller's) and rewinds it:
// status done, loop count 1, 2D, playback rate the sound's own.
[[nodiscard]] int32_t AIL_set_sample_info(eSample* sample, const eSoundInfo* info);
void AIL_set_sample_playback_rate(eSample* sample, int32_t rate);
void AIL_set_sample_loop_count(eSample* sample, int32_t count);
void AIL_set_sample_volume_levels(eSample* sample, float left, float right);
void AIL_set_sample_3D_position(eSample* sample, float x, float y, float z);
// Maximum and minimum distance; `autoWet` is kept (the mixer has no reverb).
void AIL_set_sample_3D_distances(eSample* sample, float maximum, float minimum, int32_t autoWet);
void AIL_start_sample(eSample* sample);
// Stops the sample for good: status done.
void AIL_end_sample(eSample* sample);
[[nodiscard]] int32_t AIL_sample_status(eSample* sample);
// Frames played of the current pass.
[[nodiscard]] int32_t AIL_sample_position(eSample* sample);
// Length and position of the current pass in milliseconds; null outputs are
// not written.
void AIL_sample_ms_position(eSample* sample, int32_t* total, int32_t* current);

// Streams: a file by name (".wav", or ".mp3" with mpg123), read through the
// file callbacks. `memory` must be 0. Null when the file cannot be opened or
// decoded.
[[nodiscard]] eStream* AIL_open_stream(eDriver* driver, const char* name, int32_t memory);
void AIL_close_stream(eStream* stream);
void AIL_start_stream(eStream* stream);
// 1 pauses, 0 resumes.
void AIL_pause_stream(eStream* stream, int32_t pause);
void AIL_set_stream_loop_count(eStream* stream, int32_t count);
// Position in frames of the stream's sound.
void AIL_set_stream_position(eStream* stream, int32_t frame);
[[nodiscard]] int32_t AIL_stream_position(eStream* stream);
[[nodiscard]] int32_t AIL_stream_status(eStream* stream);
// The sample whose volume levels the stream plays at.
[[nodiscard]] eSample* AIL_stream_sample_handle(eStream* stream);

}  // namespace Platform::Sound
