/*
 * Keeps recent timing samples in a fixed ring, and a separate list of the graph kinds used to show
 * them. Posting, copying out and clearing the samples each hold the ring's lock, while the graph
 * list is outside it. Posting may discard a sample instead of storing it, depending on what the
 * ring already holds.
 */
#include "core/profiling.h"

#include <array>
#include <mutex>

#include "core/console.h"

namespace Core {
namespace {

Core::eConsoleVariable pro_graphQuantGather("pro_graphQuantGather", 1);

// write: the slot of the newest sample; read: the slot just before the
// oldest. Empty when both are equal.
struct eSampleRing {
  std::mutex lock;
  std::array<eProfileSample, kProfileRingSize> slots{};
  int write = 0;
  int read = 0;
};

eSampleRing& Ring() {
  static eSampleRing ring;
  return ring;
}

// Adding the ring size first keeps the result from going negative: slot 0 gives 1023 % 1024 =
// 1023.
int Previous(int slot) { return (slot + kProfileRingSize - 1) % kProfileRingSize; }
int Next(int slot) { return (slot + 1) % kProfileRingSize; }

// True when three samples of the kind already sit after the last quant
// sample of the same game time.
bool IsGatheredAway(const eSampleRing& ring, const eProfileSample& sample) {
  if (ring.write == ring.read) return false;
  const eProfileSample& newest = ring.slots[ring.write];
  if (newest.time != sample.time || newest.kind == eProfileSample::Quant) return false;
  int count = 0;
  for (int slot = ring.write; slot != ring.read; slot = Previous(slot)) {
    const eProfileSample& seen = ring.slots[slot];
    if (seen.kind == eProfileSample::Quant) break;
    // The fourth render sample in a row finds three and is dropped. A quant sample is never
    // dropped, since the scan ends at the first one it meets.
    if (seen.kind == sample.kind && ++count >= 3) return true;
  }
  return false;
}

std::vector<eProfileGraph>& Graphs() {
  // Being a function static, the list is constructed in time for g_standardGraphs to register into
  // it.
  static std::vector<eProfileGraph> graphs;
  return graphs;
}

struct eStandardGraphs {
  eStandardGraphs() {
    RegisterProfileGraph(eProfileSample::Quant, "quant", eRGBAColor(0xffff));
    RegisterProfileGraph(eProfileSample::Render, "render", eRGBAColor(0xffff00));
  }
} g_standardGraphs;

}  // namespace

void PostProfileSample(const eProfileSample& sample) {
  eSampleRing& ring = Ring();
  std::lock_guard guard(ring.lock);
  if (pro_graphQuantGather.GetInt() != 0 && IsGatheredAway(ring, sample)) return;
  ring.write = Next(ring.write);
  ring.slots[ring.write] = sample;
  // Equal indices mean empty, so when write catches up, read moves on and the oldest sample is
  // given up.
  if (ring.write == ring.read) ring.read = Next(ring.read);
}

std::vector<eProfileSample> GetProfileSamples() {
  eSampleRing& ring = Ring();
  std::lock_guard guard(ring.lock);
  std::vector<eProfileSample> samples;
  // The condition only keeps an empty ring out of the loop; otherwise the break after the newest
  // slot ends it.
  for (int slot = Next(ring.read); ring.read != ring.write; slot = Next(slot)) {
    samples.push_back(ring.slots[slot]);
    if (slot == ring.write) break;
  }
  return samples;
}

void ClearProfileSamples() {
  eSampleRing& ring = Ring();
  std::lock_guard guard(ring.lock);
  ring.write = ring.read = 0;
}

void RegisterProfileGraph(int32_t kind, const std::string& name, eRGBAColor colour) {
  colour.SetValue(colour.GetValue() | 0xff000000u);
  Graphs().push_back(eProfileGraph{kind, name, colour, true});
}

eProfileGraph* FindProfileGraph(int32_t kind) {
  for (eProfileGraph& graph : Graphs()) {
    if (graph.kind == kind) return &graph;
  }
  return nullptr;
}

}  // namespace Core
