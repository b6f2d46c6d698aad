// The deterministic back end: an output with no device and no thread, mixed
// only when the caller asks, so that what the library plays can be measured
// exactly. It belongs to the thread that renders (tests run on one).
#include <algorithm>

#include "platform/sound/sound_library.h"

namespace Platform::Sound {
namespace {

// One state serves the whole process, so the settings and the last opened rate and layout outlive
// the output objects, which the library makes and drops.
struct eDeterministicState {
  eDeterministicSettings settings;
  int32_t openedRate = 0;
  int32_t openedSpec = 0;
  eMixFunction mix = nullptr;
  void* context = nullptr;
};

eDeterministicState& Deterministic() {
  static eDeterministicState state;
  return state;
}

class eDeterministicOutput final : public eOutput {
 public:
  ~eDeterministicOutput() override { Close(); }

  bool Open(int32_t rate, int32_t spec, eMixFunction mix, void* context, std::string& error) override {
    eDeterministicState& state = Deterministic();
    // Counts down one per attempt: with failOpens at 2, the next two opens fail and the third goes
    // on to the layout check.
    if (state.settings.failOpens > 0) {
      --state.settings.failOpens;
      error = "the deterministic output was told to fail this open";
      return false;
    }
    const std::vector<int32_t>& refused = state.settings.refusedSpecs;
    if (std::find(refused.begin(), refused.end(), spec) != refused.end()) {
      error = "speaker layout " + std::to_string(spec) + " is not offered";
      return false;
    }
    // Reached by successful opens only; a refused one leaves the earlier rate, layout and mixer in
    // place.
    state.openedRate = rate;
    state.openedSpec = spec;
    state.mix = mix;
    state.context = context;
    open_ = true;
    return true;
  }

  void Close() override {
    // An output that did not open, or is already closed, must not clear the mixer, which may
    // belong to another output. The destructor relies on this when Close has run before.
    if (!open_) return;
    open_ = false;
    Deterministic().mix = nullptr;
    Deterministic().context = nullptr;
  }

  int32_t MaxSamples() const override { return Deterministic().settings.maxSamples; }
  std::string Describe() const override { return "Deterministic output (no device)"; }
  bool HasDevice() const override { return !Deterministic().settings.noDevice; }

 private:
  bool open_ = false;
};

std::unique_ptr<eOutput> MakeDeterministicOutput(std::string&) { return std::make_unique<eDeterministicOutput>(); }

}  // namespace

// Affects the outputs made from now on, so it has to run before the library starts or opens a
// driver on this back end. The mixer of an output already open is left alone.
void UseDeterministicOutput(const eDeterministicSettings& settings) {
  Deterministic().settings = settings;
  Deterministic().openedRate = 0;
  Deterministic().openedSpec = 0;
  UseOutputFactory(&MakeDeterministicOutput);
}

eDeterministicSettings& DeterministicSettings() { return Deterministic().settings; }
int32_t DeterministicOpenedRate() { return Deterministic().openedRate; }
int32_t DeterministicOpenedSpec() { return Deterministic().openedSpec; }

std::vector<int16_t> DeterministicRender(uint32_t frames) {
  // Two interleaved values per frame, so 256 frames give 512 values. They stay zero, which is
  // silence, when no output is open.
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
  const eDeterministicState& state = Deterministic();
  if (state.mix) state.mix(out.data(), frames, state.context);
  return out;
}

}  // namespace Platform::Sound
