/*
 * Keeps the sound library's global state and turns each open driver's samples and streams into
 * 16-bit stereo. Calls from the program check their handles against the lists in the library and
 * change state under one lock; the back end calls the mixer, which takes the same lock, so a block
 * is mixed from a settled state. Failures leave a text for AIL_last_error. The library must be
 * started before a driver is opened, and outputs are closed outside the lock. The last part works
 * out how loud a positioned sample is on each side.
 */
#include "platform/sound/sound_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Platform::Sound {
namespace {

constexpr uint32_t kMinDriverRate = 8000;
constexpr uint32_t kMaxDriverRate = 192000;
constexpr size_t kConfigurationText = 256;

bool IsKnownSpec(int32_t spec) {
  static constexpr int32_t kSpecs[] = {kSpecStereo, kSpecSystem, kSpecHeadphones, kSpecQuad,          kSpec51,
                                       kSpec61,     kSpec71,     kSpec81,         kSpecDirectSound3D, kSpecEax};
  return std::find(std::begin(kSpecs), std::end(kSpecs), spec) != std::end(kSpecs);
}

// A factory set through UseOutputFactory wins over OpenAL. Null means that no output could be
// made, with the reason in error.
std::unique_ptr<eOutput> MakeOutput(std::string& error) {
  eLibrary& library = Library();
  return library.factory ? library.factory(error) : MakeOpenAlOutput(error);
}

// Called by the back end for every block of frames it plays.
void MixDriver(int16_t* frames, uint32_t count, void* context) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  auto* driver = static_cast<eDriver*>(context);
  // The context is only compared as an address until it is found in the list. A driver being
  // closed leaves the list before its output stops, so a late mix gets silence instead of reading
  // a driver that is going away.
  const bool live = std::any_of(library.drivers.begin(), library.drivers.end(),
                                [driver](const std::unique_ptr<eDriver>& open) { return open.get() == driver; });
  if (!live) {
    std::fill(frames, frames + static_cast<size_t>(count) * 2, int16_t{0});
    return;
  }
  // Voices add up as floats and are clipped once at the end: two at 20000 make 40000, which
  // becomes 32767 and does not wrap round to a negative value.
  driver->mix.assign(static_cast<size_t>(count) * 2, 0.0f);
  for (const std::unique_ptr<eSample>& sample : driver->samples) {
    // A sample that has a stream is left out here, as streams have their own pass below.
    if (!sample->stream) MixSample(*driver, *sample, driver->mix.data(), count);
  }
  for (const std::unique_ptr<eStream>& stream : driver->streams) MixStream(*driver, *stream, driver->mix.data(), count);
  for (size_t i = 0; i < driver->mix.size(); ++i) {
    const float value = std::clamp(std::nearbyint(driver->mix[i]), -32768.0f, 32767.0f);
    frames[i] = static_cast<int16_t>(value);
  }
}

}  // namespace

eLibrary& Library() {
  static eLibrary* library = new eLibrary();  // never destroyed: a service thread may still ask late
  return *library;
}

// Takes no lock itself: the callers here already hold it.
void Fail(const std::string& reason) { Library().lastError = reason; }

// Compares addresses without following the pointer, so null or a driver already closed is refused
// with an error text. The caller must hold the lock, and keep it for as long as it uses the
// driver.
eDriver* CheckDriver(eDriver* driver, const char* call) {
  for (const std::unique_ptr<eDriver>& open : Library().drivers) {
    if (open.get() == driver) return driver;
  }
  Fail(std::string(call) + ": not an open driver");
  return nullptr;
}

// Searches the samples of all drivers, since a sample is passed in without its driver.
eSample* CheckSample(eSample* sample, const char* call) {
  for (const std::unique_ptr<eDriver>& driver : Library().drivers) {
    for (const std::unique_ptr<eSample>& live : driver->samples) {
      if (live.get() == sample) return sample;
    }
  }
  Fail(std::string(call) + ": not an allocated sample");
  return nullptr;
}

eStream* CheckStream(eStream* stream, const char* call) {
  for (const std::unique_ptr<eDriver>& driver : Library().drivers) {
    for (const std::unique_ptr<eStream>& live : driver->streams) {
      if (live.get() == stream) return stream;
    }
  }
  Fail(std::string(call) + ": not an open stream");
  return nullptr;
}

void UseOutputFactory(eOutputFactory factory) {
  std::lock_guard guard(Library().lock);
  Library().factory = factory;
}

int32_t AIL_startup() {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (library.started) return 1;
  std::string error;
  // This output is made only to learn whether the back end is there, and is dropped at once
  // without being opened. Each driver makes its own later.
  if (!MakeOutput(error)) {
    Fail(error);
    return 0;
  }
  library.started = true;
  return 1;
}

void AIL_shutdown() {
  std::vector<std::unique_ptr<eDriver>> closing;
  {
    eLibrary& library = Library();
    std::lock_guard guard(library.lock);
    // Once the lists are swapped, handles from before the shutdown fail their checks. The drivers
    // themselves live until the function returns, after their outputs have closed.
    closing.swap(library.drivers);
    library.started = false;
    library.callbacks = {};
  }
  // Outside the lock: closing waits for the back end's last mix, which takes it.
  for (const std::unique_ptr<eDriver>& driver : closing) driver->output->Close();
}

const char* AIL_last_error() {
  // A copy per thread: the text stays valid until this thread asks again.
  static thread_local std::string copy;
  std::lock_guard guard(Library().lock);
  copy = Library().lastError;
  return copy.c_str();
}

const char* AIL_set_redist_directory(const char* directory) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  // The returned text is this thread's copy and stays valid until the same thread calls again.
  static thread_local std::string previous;
  previous = library.redistDirectory;
  library.redistDirectory = directory ? directory : "";
  return previous.c_str();
}

eDriver* AIL_open_digital_driver(uint32_t rate, int32_t bits, int32_t spec, uint32_t flags) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!library.started) {
    Fail("AIL_open_digital_driver: the library is not started");
    return nullptr;
  }
  if (rate < kMinDriverRate || rate > kMaxDriverRate) {
    Fail("AIL_open_digital_driver: rate " + std::to_string(rate) + " Hz is out of range");
    return nullptr;
  }
  if (bits != 8 && bits != 16) {
    Fail("AIL_open_digital_driver: " + std::to_string(bits) + " bits per sample (8 or 16)");
    return nullptr;
  }
  if (!IsKnownSpec(spec)) {
    Fail("AIL_open_digital_driver: unknown speaker layout " + std::to_string(spec));
    return nullptr;
  }
  if (flags != 0) {
    Fail("AIL_open_digital_driver: no flags are taken");
    return nullptr;
  }
  std::string error;
  auto driver = std::make_unique<eDriver>();
  // Made before the driver is listed, so that a listed driver has an output.
  driver->output = MakeOutput(error);
  if (!driver->output) {
    Fail(error);
    return nullptr;
  }
  driver->rate = static_cast<int32_t>(rate);
  driver->bits = bits;
  driver->spec = spec;
  eDriver* raw = driver.get();
  // Listed before the output opens, so that its first mix finds it.
  library.drivers.push_back(std::move(driver));
  // An output may call the mixer from within Open, as the OpenAL one does to fill its first
  // buffers. That happens on this thread with the lock held, so the lock has to be one its holder
  // can take again.
  if (!raw->output->Open(raw->rate, spec, &MixDriver, raw, error)) {
    Fail("AIL_open_digital_driver: " + error);
    // The lock has been held since the push, so the last entry is still this driver.
    library.drivers.pop_back();
    return nullptr;
  }
  return raw;
}

void AIL_close_digital_driver(eDriver* driver) {
  // Declared outside the locked block, so that the driver is closed and destroyed after the lock
  // is released. Closing may join a service thread that is itself waiting for the lock in
  // MixDriver; doing so under the lock would hang both.
  std::unique_ptr<eDriver> closing;
  {
    eLibrary& library = Library();
    std::lock_guard guard(library.lock);
    if (!driver) return;  // closing no driver is allowed
    if (!CheckDriver(driver, "AIL_close_digital_driver")) return;
    auto at = std::find_if(library.drivers.begin(), library.drivers.end(),
                           [driver](const std::unique_ptr<eDriver>& open) { return open.get() == driver; });
    closing = std::move(*at);
    library.drivers.erase(at);
  }
  closing->output->Close();
}

// Each result pointer may be null. The text buffer needs room for kConfigurationText bytes: a
// longer description is cut to 255 characters and the closing zero.
void AIL_digital_configuration(eDriver* driver, int32_t* rate, int32_t* format, char* text) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckDriver(driver, "AIL_digital_configuration")) return;
  if (rate) *rate = driver->rate;
  if (format) *format = 2;
  if (text) {
    const std::string description = driver->output->Describe();
    const size_t n = std::min(description.size(), kConfigurationText - 1);
    std::memcpy(text, description.data(), n);
    text[n] = '\0';
  }
}

bool PlaysOnDevice(eDriver* driver) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  // Null gives false without recording an error; an unknown driver records one.
  if (!driver || !CheckDriver(driver, "PlaysOnDevice")) return false;
  return driver->output->HasDevice();
}

int32_t AIL_output_filter_driver_property(eDriver* driver, const char* name, void* before, const void* value,
                                          void* after) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckDriver(driver, "AIL_output_filter_driver_property")) return 0;
  if (!name || std::strcmp(name, kMaximumSamplesProperty) != 0) {
    Fail(std::string("AIL_output_filter_driver_property: unknown property \"") + (name ? name : "") + "\"");
    return 0;
  }
  if (value) {
    Fail("AIL_output_filter_driver_property: \"Maximum supported samples\" is read only");
    return 0;
  }
  const int32_t maximum = driver->output->MaxSamples();
  // The property cannot change, so the values before and after are the same. The bytes are copied
  // because the caller's pointers are untyped.
  if (before) std::memcpy(before, &maximum, sizeof maximum);
  if (after) std::memcpy(after, &maximum, sizeof maximum);
  return 1;
}

void AIL_set_DirectSound_HWND(eDriver* driver, void* window) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (CheckDriver(driver, "AIL_set_DirectSound_HWND")) driver->window = window;
}

void AIL_set_file_callbacks(eFileOpenCallback open, eFileCloseCallback close, eFileSeekCallback seek,
                            eFileReadCallback read) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  // The four callbacks are replaced together under the lock, so no holder of the lock sees a
  // mixture of two sets.
  library.callbacks = {open, close, seek, read};
}

void AIL_set_3D_distance_factor(eDriver* driver, float factor) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckDriver(driver, "AIL_set_3D_distance_factor")) return;
  // Written as a negated comparison so that NaN fails it too; isfinite then refuses infinity.
  if (!(factor > 0.0f) || !std::isfinite(factor)) {
    Fail("AIL_set_3D_distance_factor: the factor must be above 0");
    return;
  }
  driver->distanceFactor = factor;
}

void AIL_set_3D_rolloff_factor(eDriver* driver, float rolloff) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckDriver(driver, "AIL_set_3D_rolloff_factor")) return;
  // Zero is allowed and turns off the fall with distance: the gain in SpatialGains is then 1
  // everywhere.
  if (!(rolloff >= 0.0f) || !std::isfinite(rolloff)) {
    Fail("AIL_set_3D_rolloff_factor: the rolloff must be 0 or more");
    return;
  }
  driver->rolloff = rolloff;
}

void AIL_set_listener_3D_position(eDriver* driver, float x, float y, float z) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckDriver(driver, "AIL_set_listener_3D_position")) return;
  driver->listener[0] = x;
  driver->listener[1] = y;
  driver->listener[2] = z;
}

void AIL_set_listener_3D_orientation(eDriver* driver, float forwardX, float forwardY, float forwardZ, float upX,
                                     float upY, float upZ) {
  eLibrary& library = Library();
  std::lock_guard guard(library.lock);
  if (!CheckDriver(driver, "AIL_set_listener_3D_orientation")) return;
  // Stored as given, without scaling to unit length; SpatialGains divides by the length of the
  // side vector itself.
  const float forward[3] = {forwardX, forwardY, forwardZ};
  const float up[3] = {upX, upY, upZ};
  std::copy(forward, forward + 3, driver->forward);
  std::copy(up, up + 3, driver->up);
}

// Starts from the sample's own left and right levels and, for a 3D sample, scales them by distance
// and direction. It takes no lock, so the caller must keep driver and sample from changing.
void SpatialGains(const eDriver& driver, const eSample& sample, float& left, float& right) {
  left = sample.left;
  right = sample.right;
  if (!sample.threeD) return;
  const float factor = driver.distanceFactor;
  float relative[3];
  for (int i = 0; i < 3; ++i) relative[i] = (sample.position[i] - driver.listener[i]) * factor;
  const float distance = std::sqrt(relative[0] * relative[0] + relative[1] * relative[1] + relative[2] * relative[2]);
  // The small floor keeps the division for the gain away from 0 / 0 when the sample's minimum is
  // 0.
  const float minimum = std::max(sample.minimum * factor, 1e-6f);
  // A huge maximum stands as it is, since scaling could overflow: 1e37 times 100 does not fit a
  // float. It is also raised to at least the minimum, because clamp needs its bounds in order.
  const float maximum = std::max(sample.maximum >= 1e37f ? sample.maximum : sample.maximum * factor, minimum);
  const float clamped = std::clamp(distance, minimum, maximum);
  // Full volume up to the minimum, then falling: with minimum 1 and rolloff 1, a distance of 4
  // gives 1 / (1 + 3) = 0.25. Past the maximum the gain stops falling but does not drop to 0.
  const float gain = minimum / (minimum + driver.rolloff * (clamped - minimum));
  // The side: the direction to the sample along the listener's right,
  // -1 fully left to 1 fully right. The right is up x forward, as the
  // renderer's cameras take the right of the screen, so that a sound on the
  // right of the picture is heard on the right.
  const float* f = driver.forward;
  const float* u = driver.up;
  // With up (0, 1, 0) and forward (0, 0, 1) this gives (1, 0, 0), so positive x is on the right.
  float side[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
  const float sideLength = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
  float pan = 0.0f;
  // Without a direction the sound stays in the middle: when the sample is at the listener, or when
  // forward and up are parallel or zero.
  if (sideLength > 0.0f && distance > 0.0f) {
    pan = (relative[0] * side[0] + relative[1] * side[1] + relative[2] * side[2]) / (sideLength * distance);
  }
  // Panning only lowers the far side. At pan 0.5 the left is halved and the right keeps its full
  // level; at 0 both are full, and at 1 the left is silent.
  left *= gain * std::min(1.0f, 1.0f - pan);
  right *= gain * std::min(1.0f, 1.0f + pan);
}

}  // namespace Platform::Sound
