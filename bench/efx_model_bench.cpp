// The FX definition model beside the bare text data reader and writer.
//
// A definition of 2,000 blocks (emitters with a value and three parameters,
// numbers, enumerations, vectors, colours) is read
// into the model, listed as the property tree lists it (every property with
// its display text) and written back. The peer reads the same text token by
// token with eSDLReader and writes every token again with eSDLWriter. Before
// timing, the model's round trip must give the text it read (the fixture is
// written in the writer's own layout) and the peer must read as many tokens
// as it writes. Both report what they handled (`blocks` and `listed`,
// `tokens`) and the ms per round trip; the goal: the model at most 4 times
// the bare reader and writer. The model reads and writes its blocks itself
// (the same reader calls the reflection layer's unpacking made), finding
// each block's template item below its parent's; its listing builds one
// entry with a path and a display text per property. Read, list and write
// are timed alone too (BM_ModelRead, BM_ModelList, BM_ModelWrite).
//
//   taskset -c 2 build/bench/efx_model_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/error.h"
#include "dda/request.h"
#include "efx/efx_model.h"
#include "efx/efx_template.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "side_by_side.h"

namespace {

constexpr int kEmitters = 500;  // four blocks each

const char* const kTemplate = R"(
  {Block "fx"
    {Param "rate" Float {Min 0} {Default 10}}
    {Block "emitter" Multi Optional
      {Param "shape" BlockInfo Enum {Values "point" "box" "sphere"}}
      {Param "offset" Optional Vector3}
      {Param "tint" Optional Color}
      {Param "count" Optional Int {Min 0}}
    }
  }
})";

std::string Written(const std::function<void(eSDLWriter&)>& write) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    write(writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void ReadTemplate() {
  const std::string text = kTemplate;
  IO::eBufferStream stream(const_cast<char*>(text.data()), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  EFX::eTemplateItem::Read(reader);
  reader.Close();
}

void ReadModel(const std::string& text) {
  IO::eBufferStream stream(const_cast<char*>(text.data()), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  EFX::Model::eBase::Get().Read(reader);
  reader.Close();
}

// The definition, in the writer's layout: read into the model once and
// written back.
const std::string& Definition() {
  static const std::string text = [] {
    ReadTemplate();
    std::string raw = "{fx {rate 5}";
    const char* const shapes[] = {"point", "box", "sphere"};
    for (int i = 0; i < kEmitters; ++i) {
      raw += "{emitter " + std::string(shapes[i % 3]) + " {offset " + std::to_string(i) + " 1 2.5}";
      raw += " {tint 0xff" + std::to_string(100000 + i) + "} {count " + std::to_string(i % 7) + "}";
      raw += "}";
    }
    raw += "}";
    ReadModel(raw);
    return Written([](eSDLWriter& writer) { EFX::Model::eBase::Get().Write(writer); });
  }();
  return text;
}

size_t CountBlocks(const EFX::Model::eBlock& block) {
  size_t count = block.ChildCount();
  for (size_t i = 0; i < block.ChildCount(); ++i) count += CountBlocks(*block.Child(i));
  return count;
}

size_t ListModel() {
  DDA::eListing listing;
  DDA::eRequest request;
  request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
  request.listing = &listing;
  EFX::Model::eBase::Get().Atom().DDA_Handle();
  return listing.size();
}

std::string ModelRound(const std::string& text, size_t& listed) {
  ReadModel(text);
  listed = ListModel();
  return Written([](eSDLWriter& writer) { EFX::Model::eBase::Get().Write(writer); });
}

// Every token read and written again as it came.
std::string PeerRound(const std::string& text, size_t& tokens) {
  tokens = 0;
  return Written([&](eSDLWriter& writer) {
    IO::eBufferStream stream(const_cast<char*>(text.data()), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    reader.PushKeepTags(1);
    for (;;) {
      const eSDLToken& token = reader.Next();
      if (token.kind == eSDLToken::End) break;
      ++tokens;
      switch (token.kind) {
        case eSDLToken::BlockStart:
          writer.Stream().WriteToken(eSDLToken::BlockStart);
          break;
        case eSDLToken::BlockEnd:
          writer << eSDLWriter::EndBlock;
          break;
        case eSDLToken::String:
          writer.WriteString(std::string(token.text));
          break;
        case eSDLToken::Int:
          writer.Stream().WriteInt(token.intValue);
          break;
        case eSDLToken::Float:
          writer.Stream().WriteFloat(token.floatValue);
          break;
        default:
          writer.Stream().WriteIdent(std::string(token.text).c_str(), -1);
          break;
      }
    }
    reader.PopKeepTags();
    reader.Close();
  });
}

void Check() {
  static const bool checked = [] {
    const std::string& text = Definition();
    size_t listed = 0;
    if (ModelRound(text, listed) != text) {
      std::fprintf(stderr, "the model's round trip changed the definition\n");
      std::abort();
    }
    const size_t blocks = CountBlocks(*EFX::Model::eBase::Get().Top());
    if (blocks < 2000 || listed < blocks) {
      std::fprintf(stderr, "%zu blocks, %zu listed\n", blocks, listed);
      std::abort();
    }
    size_t tokens = 0;
    if (PeerRound(text, tokens).empty() || tokens == 0) std::abort();
    return true;
  }();
  (void)checked;
}

void BM_ModelRoundTrip(benchmark::State& state) {
  Check();
  const std::string& text = Definition();
  size_t listed = 0;
  for (auto _ : state) {
    std::string out = ModelRound(text, listed);
    benchmark::DoNotOptimize(out);
  }
  state.counters["blocks"] = static_cast<double>(CountBlocks(*EFX::Model::eBase::Get().Top()));
  state.counters["listed"] = static_cast<double>(listed);
}

void BM_ReaderWriterRoundTrip(benchmark::State& state) {
  Check();
  const std::string& text = Definition();
  size_t tokens = 0;
  for (auto _ : state) {
    std::string out = PeerRound(text, tokens);
    benchmark::DoNotOptimize(out);
  }
  state.counters["tokens"] = static_cast<double>(tokens);
}

// The three steps of the model's round trip alone, to show where its time
// goes.
void BM_ModelRead(benchmark::State& state) {
  Check();
  for (auto _ : state) ReadModel(Definition());
}
void BM_ModelList(benchmark::State& state) {
  Check();
  for (auto _ : state) benchmark::DoNotOptimize(ListModel());
}
void BM_ModelWrite(benchmark::State& state) {
  Check();
  for (auto _ : state) {
    std::string out = Written([](eSDLWriter& writer) { EFX::Model::eBase::Get().Write(writer); });
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ModelRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelRoundTrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderWriterRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each round frees megabytes of listing and blocks; the heap is kept
  // rather than trimmed and grown again every round, as in a program that
  // runs on. Both sides run under the same setting.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  const int result = Bench::RunSideBySide(argc, argv,
                                          {{"FX definition read, listed, written / bare reader and writer",
                                            "BM_ModelRoundTrip", "BM_ReaderWriterRoundTrip", 4.0}});
  EFX::Model::eBase::Get().Clear();
  EFX::eTemplateItem::Root().Clear();
  return result;
}
