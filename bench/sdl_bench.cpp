// Reading and writing a large text data file (a scene of 40,000 placed
// entities, about 8 MB), beside the same work on an equivalent JSON text
// through RapidJSON (when it is installed): a DOM parse walked into the same
// records, and a compact write of them (about the size of the text data);
// and the same JSON read through simdjson (when it is installed), parsed
// into its DOM and walked into the same records, and read on demand into
// them. Each benchmark counts the bytes of its text; bytes_per_second is the
// throughput.
//
// The SDL side runs the way loaders and savers do: keyword lists, typed
// getters, transforms read and written in their block form (rounded to three
// decimals, angles decomposed). The JSON side does the same arithmetic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "io/keyword_list.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_transform.h"
#include "io/sdl_writer.h"
#include "math/mat34.h"
#include "math/rotation_scale.h"

#ifdef KESTRAND_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#ifdef KESTRAND_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

// The read benchmarks check their record counts against this. Its highest index, 39999, fits the
// five digits of the generated names.
constexpr int kEntities = 40000;

// Passed to each keyword's constructor below, then pushed by both WriteScene and ReadScene, so the
// two sides share one set of words and ids.
eSDLKeyword* g_keywords = nullptr;
// Numbered upward from 1 to 7. The writer opens blocks by these ids and ReadScene switches on
// them, so a new field needs an id here, a keyword below and a case in the reader.
enum : int32_t { kScene = 1, kEntity, kId, kColor, kHealth, kPlacement, kTags };
eSDLKeyword g_scene(g_keywords, "scene", kScene);
eSDLKeyword g_entity(g_keywords, "entity", kEntity);
eSDLKeyword g_id(g_keywords, "id", kId);
eSDLKeyword g_color(g_keywords, "color", kColor);
eSDLKeyword g_health(g_keywords, "health", kHealth);
eSDLKeyword g_placement(g_keywords, "placement", kPlacement);
eSDLKeyword g_tags(g_keywords, "tags", kTags);

// The common record: the writers of both formats take their values from it and the readers fill
// it, so each format does the same amount of string and matrix work per entity.
struct eEntity {
  std::string name;
  std::string kind;
  int32_t id = 0;
  uint32_t color = 0;
  float health = 0.0f;
  Mat34 placement{};
  std::vector<std::string> tags;
};

// Built on the first call and kept for the whole run, so every writer sees the same entities.
const std::vector<eEntity>& Scene() {
  static const std::vector<eEntity> scene = [] {
    static const char* const kKinds[] = {"soldier", "tank", "house", "crate", "tree"};
    // The last tag contains quotes, so the text cannot carry it as plain characters and string
    // escaping is part of the measured work.
    static const char* const kTagNames[] = {"squad_a", "hidden", "destructible", "objective \"north\""};
    // The seed is fixed, and each field takes its draws from this one generator in turn. Adding or
    // moving a draw changes every later value and with it the size of the texts.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> angle(-3.1f, 3.1f);
    std::uniform_real_distribution<float> coordinate(-2000.0f, 2000.0f);
    std::vector<eEntity> result(kEntities);
    char name[32];
    for (int i = 0; i < kEntities; ++i) {
      eEntity& e = result[static_cast<size_t>(i)];
      std::snprintf(name, sizeof name, "unit_%05d", i);
      e.name = name;
      e.kind = kKinds[random() % 5];
      e.id = static_cast<int32_t>(random() % 100000);
      e.color = static_cast<uint32_t>(random());
      // Gives 0.00 to 99.99 in hundredths, for example a draw of 1234 becomes 12.34, so rounding
      // to three decimals loses nothing that was drawn.
      e.health = static_cast<float>(random() % 10000) / 100.0f;
      // The second angle is halved to stay within 1.55 either way, just short of a quarter turn
      // (about 1.571). The scale is 1, which the JSON readers rely on because the JSON text does
      // not carry it.
      e.placement.SetRotationScale({angle(random), angle(random) * 0.5f, angle(random), 1.0f});
      e.placement.T = Vec3(coordinate(random), coordinate(random), coordinate(random) * 0.05f);
      // The count is drawn once, from 0 to 3, then each tag is drawn separately, so an entity can
      // hold the same tag twice and about one in four has none.
      for (uint32_t t = random() % 4; t > 0; --t) e.tags.push_back(kTagNames[random() % 4]);
    }
    return result;
  }();
  return scene;
}

// --- the text data language ----------------------------------------------

void WriteScene(eSDLWriter& writer) {
  // Blocks are opened by id alone, so the list has to be in place before the first OpenBlock; the
  // pop at the end balances it.
  writer.PushKeywordList(g_keywords);
  writer.OpenBlock(kScene) << eSDLWriter::NewLine;
  for (const eEntity& e : Scene()) {
    // The name goes out as a string and the kind as a bare identifier. ReadScene takes them in
    // this order with GetString and GetIdent, before any inner block.
    writer.OpenBlock(kEntity).WriteString(e.name).Stream().WriteIdent(e.kind.c_str(), -1);
    writer << eSDLWriter::NewLine;
    writer.OpenBlock(kId).Stream().WriteInt(e.id);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    // The hex setting has to come just before the number it applies to. The cast to int32_t keeps
    // all 32 bits and ReadScene casts back: 4278190080 (0xFF000000) passes through as -16777216.
    writer.OpenBlock(kColor).SetHexNext();
    writer.Stream().WriteInt(static_cast<int32_t>(e.color));
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    writer.OpenBlock(kHealth).Stream().WriteFloat(e.health);
    writer << eSDLWriter::EndBlock;
    writer.OpenBlock(kPlacement);
    WriteTransform(writer, e.placement);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    writer.OpenBlock(kTags).MarkOptional();
    for (const std::string& tag : e.tags) writer.WriteString(tag);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  writer.PopKeywordList();
}

const std::string& SceneText() {
  static const std::string text = [] {
    IO::eMemoryStream memory;
    {
      // The inner scope destroys the writer before the buffer and length are read, so whatever it
      // still holds at that point has gone into the stream.
      eSDLWriter writer(memory);
      WriteScene(writer);
    }
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
  }();
  return text;
}

// Reads in one forward pass, peeking for a block start to decide whether another entity or field
// follows. Fields may come in any order, and one that is absent keeps its default from eEntity.
std::vector<eEntity> ReadScene(IO::eStream& stream) {
  std::vector<eEntity> scene;
  eSDLReader reader(stream);
  reader.PushKeywordList(g_keywords);
  reader.ExpectBlockKeyword(kScene);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockKeyword(kEntity);
    // The reference holds only until the next emplace_back, which may move the vector's storage;
    // each entity is therefore finished before another is added.
    eEntity& e = scene.emplace_back();
    e.name = reader.GetString();
    e.kind = reader.GetIdent();
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      // Each case must consume its block's contents but leave the closing token, because the
      // shared ExpectBlockEnd after the switch takes it. That goes for the skipped unknown block
      // too.
      switch (reader.GetKeywordId()) {
        case kId:
          e.id = reader.GetInt();
          break;
        case kColor:
          e.color = static_cast<uint32_t>(reader.GetInt());
          break;
        case kHealth:
          e.health = reader.GetFloat();
          break;
        case kPlacement:
          ReadTransform(reader, e.placement);
          break;
        // Takes zero or more strings, so an empty tags block and a missing one both leave the
        // vector empty.
        case kTags:
          while (reader.Peek(eSDLToken::String)) e.tags.push_back(reader.GetString());
          break;
        default:
          reader.SkipBlock(true);
          break;
      }
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
  reader.ExpectBlockEnd();
  reader.PopKeywordList();
  reader.Close();
  return scene;
}

// Takes the size of one pass and must be called after the timed loop, when the iteration count is
// final: 10 passes over 8,000,000 bytes are reported as 80,000,000 processed.
void Count(benchmark::State& state, size_t bytes) {
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["entities"] = kEntities;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_SDLWriteScene(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    // A new stream for each pass, so the growth of its buffer is part of the measured time, as it
    // is for the JSON writer's buffer.
    IO::eMemoryStream memory;
    {
      eSDLWriter writer(memory);
      WriteScene(writer);
    }
    bytes = static_cast<size_t>(memory.GetLength());
    benchmark::DoNotOptimize(memory.GetBuffer());
  }
  // Compares the last pass with the cached text by length only, not by content, and outside the
  // timed loop.
  if (bytes != SceneText().size()) state.SkipWithError("the text differs between writes");
  Count(state, bytes);
}
BENCHMARK(BM_SDLWriteScene)->Unit(benchmark::kMillisecond);

void BM_SDLReadScene(benchmark::State& state) {
  const std::string& text = SceneText();
  IO::eMemoryStream memory;
  memory.Write(text.data(), static_cast<int32_t>(text.size()));
  for (auto _ : state) {
    // The stream is filled once, before timing, and only rewound here. This depends on the
    // reader's Close leaving the stream usable for the next pass.
    memory.Seek(0);
    // The records are local to the loop body, so freeing them is timed along with the parse; the
    // other read benchmarks do the same.
    const std::vector<eEntity> scene = ReadScene(memory);
    if (scene.size() != static_cast<size_t>(kEntities)) state.SkipWithError("entities missing");
    benchmark::DoNotOptimize(scene.data());
  }
  Count(state, text.size());
}
BENCHMARK(BM_SDLReadScene)->Unit(benchmark::kMillisecond);

#ifdef KESTRAND_HAVE_RAPIDJSON

// --- the same scene as JSON ------------------------------------------------

// Rounded to three decimals as the text data writer rounds, kept in double so
// that RapidJSON prints the short decimal text rather than the float's
// expansion.
double Rounded(float value) {
  const double x = static_cast<double>(value) * 1000.0;
  // Halves go away from zero on both sides: 0.0625 becomes 62.5, then 63, then 0.063, and -0.0625
  // gives -0.063. A plain floor(x + 0.5) would turn the negative one into -0.062.
  return (x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5)) / 1000.0;
}

// Sends the scene to the writer as a stream of events without building a document first. Inside an
// object each Key must be followed by exactly one value.
template <class Writer>
void WriteJsonScene(Writer& json) {
  json.StartObject();
  json.Key("scene");
  json.StartArray();
  for (const eEntity& e : Scene()) {
    json.StartObject();
    json.Key("name");
    json.String(e.name.c_str(), static_cast<rapidjson::SizeType>(e.name.size()));
    json.Key("kind");
    json.String(e.kind.c_str(), static_cast<rapidjson::SizeType>(e.kind.size()));
    json.Key("id");
    json.Int(e.id);
    json.Key("color");
    json.Uint(e.color);
    json.Key("health");
    json.Double(Rounded(e.health));
    json.Key("placement");
    json.StartObject();
    json.Key("pos");
    json.StartArray();
    json.Double(Rounded(e.placement.T.x));
    json.Double(Rounded(e.placement.T.y));
    json.Double(Rounded(e.placement.T.z));
    json.EndArray();
    RotationScale r;
    Mat3::GetRotationScale(e.placement, r);
    json.Key("xform");
    json.StartArray();
    // The second angle is stored first. The JSON readers swap the first two back when they call
    // SetRotationScale, so this order and theirs have to change together.
    json.Double(Rounded(r.angle2));
    json.Double(Rounded(r.angle1));
    json.Double(Rounded(r.angle3));
    json.EndArray();
    json.EndObject();
    // An entity without tags gets no "tags" member at all, so the readers must treat its absence
    // as normal.
    if (!e.tags.empty()) {
      json.Key("tags");
      json.StartArray();
      for (const std::string& tag : e.tags) json.String(tag.c_str(), static_cast<rapidjson::SizeType>(tag.size()));
      json.EndArray();
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

using eJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// Made once and used as input by the RapidJSON and simdjson readers alike, so their throughputs
// refer to the same bytes.
const std::string& JsonText() {
  static const std::string text = [] {
    rapidjson::StringBuffer buffer;
    eJsonWriter json(buffer);
    WriteJsonScene(json);
    return std::string(buffer.GetString(), buffer.GetSize());
  }();
  return text;
}

std::vector<eEntity> ReadJsonScene(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  std::vector<eEntity> scene;
  // A failed parse returns no records, which the caller's count check turns into a benchmark
  // error.
  if (document.HasParseError()) return scene;
  // Lookups with [] expect the member to exist, since RapidJSON asserts on a missing one; only the
  // optional tags go through FindMember.
  for (const auto& item : document["scene"].GetArray()) {
    eEntity& e = scene.emplace_back();
    e.name = item["name"].GetString();
    e.kind = item["kind"].GetString();
    e.id = item["id"].GetInt();
    e.color = item["color"].GetUint();
    e.health = item["health"].GetFloat();
    const auto& placement = item["placement"];
    const auto& pos = placement["pos"];
    e.placement.T = Vec3(pos[0].GetFloat(), pos[1].GetFloat(), pos[2].GetFloat());
    const auto& xform = placement["xform"];
    e.placement.SetRotationScale({xform[1].GetFloat(), xform[0].GetFloat(), xform[2].GetFloat(), 1.0f});
    if (const auto tags = item.FindMember("tags"); tags != item.MemberEnd()) {
      for (const auto& tag : tags->value.GetArray()) e.tags.emplace_back(tag.GetString(), tag.GetStringLength());
    }
  }
  return scene;
}

void BM_JsonWriteScene(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    eJsonWriter json(buffer);
    WriteJsonScene(json);
    bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  Count(state, bytes);
}
BENCHMARK(BM_JsonWriteScene)->Unit(benchmark::kMillisecond);

void BM_JsonReadScene(benchmark::State& state) {
  // Fetched before the loop, so generating the text is not timed.
  const std::string& text = JsonText();
  for (auto _ : state) {
    const std::vector<eEntity> scene = ReadJsonScene(text);
    if (scene.size() != static_cast<size_t>(kEntities)) state.SkipWithError("entities missing");
    benchmark::DoNotOptimize(scene.data());
  }
  Count(state, text.size());
}
BENCHMARK(BM_JsonReadScene)->Unit(benchmark::kMillisecond);

#ifdef KESTRAND_HAVE_SIMDJSON

// The JSON text of the same scene through simdjson's DOM parser, walked into
// the same records.
std::vector<eEntity> ReadSimdjsonScene(simdjson::dom::parser& parser, const simdjson::padded_string& text) {
  std::vector<eEntity> scene;
  simdjson::dom::element document;
  // get() returns an error code, and nonzero means failure. The parsed document lives inside the
  // parser and is valid only until its next parse, so the records must copy what they keep.
  if (parser.parse(text).get(document)) return scene;
  // The DOM stores a number without a decimal point as an integer, which the first branch takes. A
  // value that is not a number gives 0 instead of an exception.
  const auto value = [](simdjson::dom::element element) {
    double number = 0.0;
    if (element.is_int64()) return static_cast<float>(int64_t(element));
    if (element.get_double().get(number)) return 0.0f;
    return static_cast<float>(number);
  };
  for (simdjson::dom::element item : document["scene"].get_array()) {
    eEntity& e = scene.emplace_back();
    // Direct conversions like this one throw simdjson_error on a missing field or a wrong type,
    // unlike the get() calls. The view points into the parser's storage and the assignment copies
    // it.
    e.name = std::string_view(item["name"]);
    e.kind = std::string_view(item["kind"]);
    e.id = static_cast<int32_t>(int64_t(item["id"]));
    e.color = static_cast<uint32_t>(uint64_t(item["color"]));
    e.health = value(item["health"]);
    simdjson::dom::element placement = item["placement"];
    simdjson::dom::array pos = placement["pos"];
    e.placement.T = Vec3(value(pos.at(0)), value(pos.at(1)), value(pos.at(2)));
    simdjson::dom::array xform = placement["xform"];
    e.placement.SetRotationScale({value(xform.at(1)), value(xform.at(0)), value(xform.at(2)), 1.0f});
    simdjson::dom::array tags;
    // A missing "tags" member comes back as an error code here, and the entity simply keeps no
    // tags.
    if (!item["tags"].get_array().get(tags)) {
      for (simdjson::dom::element tag : tags) e.tags.emplace_back(std::string_view(tag));
    }
  }
  return scene;
}

void BM_SimdjsonReadScene(benchmark::State& state) {
  // simdjson may read a little past the end of its input, so the text is copied once, before
  // timing, into a string with the padding it needs.
  const simdjson::padded_string text(JsonText());
  // Kept across passes, so its working buffers are reused instead of being allocated for every
  // parse.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    const std::vector<eEntity> scene = ReadSimdjsonScene(parser, text);
    if (scene.size() != static_cast<size_t>(kEntities)) state.SkipWithError("entities missing");
    benchmark::DoNotOptimize(scene.data());
  }
  Count(state, text.size());
}
BENCHMARK(BM_SimdjsonReadScene)->Unit(benchmark::kMillisecond);

// The same JSON text through simdjson's on-demand parser, which reads each
// value where the walk asks for it, into the same records.
std::vector<eEntity> ReadOnDemandScene(simdjson::ondemand::parser& parser, const simdjson::padded_string& text) {
  std::vector<eEntity> scene;
  simdjson::ondemand::document document;
  if (parser.iterate(text).get(document)) return scene;
  // get_double also accepts integer text here, so no separate integer branch is needed; any error
  // gives 0.
  const auto number = [](simdjson::ondemand::value value) {
    double result = 0.0;
    if (value.get_double().get(result)) return 0.0f;
    return static_cast<float>(result);
  };
  simdjson::ondemand::array items;
  if (document["scene"].get_array().get(items)) return scene;
  for (simdjson::ondemand::object item : items) {
    eEntity& e = scene.emplace_back();
    // Follows the fields in the order they stand in the text instead of looking them up by name,
    // which suits a parser that moves forward only. Unknown keys are passed over.
    for (simdjson::ondemand::field field : item) {
      // An on-demand key can be unescaped only once, so it is held in a local for the comparisons
      // below.
      const std::string_view key = field.unescaped_key();
      simdjson::ondemand::value value = field.value();
      if (key == "name") {
        e.name = std::string_view(value.get_string());
      } else if (key == "kind") {
        e.kind = std::string_view(value.get_string());
      } else if (key == "id") {
        e.id = static_cast<int32_t>(int64_t(value.get_int64()));
      } else if (key == "color") {
        e.color = static_cast<uint32_t>(uint64_t(value.get_uint64()));
      } else if (key == "health") {
        e.health = number(value);
      } else if (key == "placement") {
        float pos[3] = {};
        float xform[3] = {};
        for (simdjson::ondemand::field part : value.get_object()) {
          // Any key other than "pos" fills xform, which is enough because WriteJsonScene puts just
          // these two in a placement.
          float* target = part.unescaped_key().value() == "pos" ? pos : xform;
          int i = 0;
          for (simdjson::ondemand::value n : part.value().get_array()) {
            // Numbers beyond the third are ignored and missing ones stay 0 from the initializers.
            if (i < 3) target[i++] = number(n);
          }
        }
        // Applied after both arrays are read, so their order within the placement does not matter.
        e.placement.T = Vec3(pos[0], pos[1], pos[2]);
        e.placement.SetRotationScale({xform[1], xform[0], xform[2], 1.0f});
      } else if (key == "tags") {
        for (simdjson::ondemand::value tag : value.get_array()) e.tags.emplace_back(std::string_view(tag.get_string()));
      }
    }
  }
  return scene;
}

void BM_SimdjsonOnDemandReadScene(benchmark::State& state) {
  const simdjson::padded_string text(JsonText());
  // Reused for every pass like the DOM parser, so the two simdjson results compare parsing styles
  // and not allocation.
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    const std::vector<eEntity> scene = ReadOnDemandScene(parser, text);
    if (scene.size() != static_cast<size_t>(kEntities)) state.SkipWithError("entities missing");
    benchmark::DoNotOptimize(scene.data());
  }
  Count(state, text.size());
}
BENCHMARK(BM_SimdjsonOnDemandReadScene)->Unit(benchmark::kMillisecond);

#endif

#endif

}  // namespace

// Which benchmarks run depends on the build: the two SDL ones need neither JSON library, while the
// simdjson ones also need RapidJSON, whose writer makes their input text.
BENCHMARK_MAIN();
