// The life of a scene's game entities: 10,000 spawned from one description
// (a body, an obstacle and an area zone each, tags, two extenders), written
// as scene blocks with the mission save's options (0xF), and read back into
// copies of the description; entities per second for each step. Beside it,
// the same entities as a JSON document written and parsed through RapidJSON
// (when it is installed): name, id, position, angles, the two extenders'
// values, the discovered flag and the disabled zones.
//
// The round trip is checked once before timing: the entities read back write
// the same text again, and the JSON walk finds as many entities.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "entity/extenders/extender.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/spatial_storage.h"
#include "io/buffer_stream.h"
#include "io/keyword_list.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/rotation_scale.h"

#ifdef KESTRAND_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

// Drives one set of entities through spawning, text output and reload, so that the steps can be
// timed against each other. World() installs the engine callbacks and parses the prototype that
// SpawnAll() spawns from and ReadAll() copies, so it has to exist before either does its work.
// Spawned(), SceneText() and JsonText() build their result on first use and keep it, which gives
// the benchmarks the same input. The two extender classes supply per-entity data whose text form
// depends on a comparison with a reference extender.
constexpr int kEntities = 10000;
constexpr uint32_t kMissionSave = 0xF;

// --- Two extender kinds ------------------------------------------------------

eSDLKeyword* g_beaconKeywords = nullptr;
// The list head is constant-initialised to null before this constructor runs at start-up. The id 1
// given here is the one Write passes to OpenBlock.
const eSDLKeyword g_beaconRange(g_beaconKeywords, "Range", 1);

// Keys of its own, written where they differ from the description's.
class eBeacon : public Entity::eExtender {
 public:
  eBeacon() { Subscribe(2, true); }
  bool IsFixed() const override { return false; }
  void Read(int32_t phase, eSDLReader& reader) override {
    // Other phases return before the keyword list is pushed, so pushes and pops stay balanced and
    // the reader is not advanced.
    if (phase != PhaseBlock) return;
    reader.PushKeywordList(g_beaconKeywords);
    (void)reader.GetKeywordId();
    range = reader.GetInt();
    reader.PopKeywordList();
  }
  void Write(eSDLWriter& writer, const Entity::eExtender* reference) override {
    // The cast gives null for a missing reference or one of another kind, and the value is then
    // written regardless.
    const auto* other = dynamic_cast<const eBeacon*>(reference);
    if (other && other->range == range) return;
    writer.PushKeywordList(g_beaconKeywords);
    writer.OpenBlock(1);
    writer.Stream().WriteInt(range);
    writer << eSDLWriter::EndBlock;
    writer.PopKeywordList();
  }
  tRef<eResource> New() const override { return tRef<eResource>(new eBeacon(), kAdoptRef); }
  eResource* CopyFrom(const eResource& source, uint32_t flags) override {
    eExtender::CopyFrom(source, flags);
    // The cast is unchecked, so the source must be an eBeacon.
    range = static_cast<const eBeacon&>(source).range;
    return this;
  }

  int32_t range = 0;
};

eSDLKeyword* g_labelKeywords = nullptr;
const eSDLKeyword g_labelText(g_labelKeywords, "Text", 1);

class eLabel : public Entity::eExtender {
 public:
  eLabel() { Subscribe(2, true); }
  bool IsFixed() const override { return false; }
  void Read(int32_t phase, eSDLReader& reader) override {
    if (phase != PhaseBlock) return;
    reader.PushKeywordList(g_labelKeywords);
    (void)reader.GetKeywordId();
    text = reader.GetString();
    reader.PopKeywordList();
  }
  void Write(eSDLWriter& writer, const Entity::eExtender* reference) override {
    const auto* other = dynamic_cast<const eLabel*>(reference);
    // Equal text leaves no block at all. A reader then keeps whatever the copied prototype held,
    // so the prototype must carry the same default.
    if (other && other->text == text) return;
    writer.PushKeywordList(g_labelKeywords);
    writer.OpenBlock(1).WriteString(text);
    writer << eSDLWriter::EndBlock;
    writer.PopKeywordList();
  }
  tRef<eResource> New() const override { return tRef<eResource>(new eLabel(), kAdoptRef); }
  eResource* CopyFrom(const eResource& source, uint32_t flags) override {
    eExtender::CopyFrom(source, flags);
    text = static_cast<const eLabel&>(source).text;
    return this;
  }

  std::string text;
};

// The names registered here must match the Extender entries in kDescription and the tags that
// SpawnAll and WriteJson look up. Registration happens during static initialisation, before main
// can reach World().
const Entity::eExtenderRegistrar g_beaconKind("beacon", &Entity::MakeExtender<eBeacon>);
const Entity::eExtenderRegistrar g_labelKind("label", &Entity::MakeExtender<eLabel>);

// --- The scene they stand in ------------------------------------------------

eSDLKeyword* g_sceneKeywords = nullptr;
// WriteAll and ReadAll both use these ids, so the two sides must keep the same nesting: one scene
// block with entity blocks inside.
enum : int32_t { kScene = 1, kEntity = 2 };
const eSDLKeyword g_sceneScene(g_sceneKeywords, "scene", kScene);
const eSDLKeyword g_sceneEntity(g_sceneKeywords, "entity", kEntity);

// The defaults decide what the extenders write. Against a reference with Range 10, a beacon with i
// % 50 == 10 writes nothing, which is 200 of the 10,000 entities, while labels such as
// "unit_00010" always differ from "none".
constexpr const char* kDescription =
    "{crate game_entity {Tag \"crate supply\"} {Props \"wood\"} {ObstacleId \"building\"}"
    " {Body {Proper Body Sensible}}"
    " {Obstacle \"door\" {Circle2 {Center 0 0} {Radius 2}}}"
    " {Area \"yard\" {Sphere3 {Center 0 0 1} {Radius 6}} {Rotate}}"
    " {Extender \"beacon\" {Range 10}} {Extender \"label\" {Text \"none\"}}}";

struct eWorld {
  eWorld() {
    // The box must hold the spawn grid, which runs from -2500 to 2450 on both axes.
    const Box3 map(Vec3(-3000, -3000, -100), Vec3(3000, 3000, 100));
    areas.Init(map);
    obstacles.Init(map);
    Entity::eSceneCalls& scene = Entity::SceneCalls();
    scene.getSaveOptions.Bind([] { return kMissionSave; });
    scene.getState.Bind([] { return 1; });
    // The callback captures this, so the world must neither move nor be destroyed while the scene
    // calls can still be used.
    scene.getSpatialStorage.Bind([this](int32_t kind) -> eSpatialStorage* {
      return kind == 1 ? &areas : kind == 2 ? &obstacles : nullptr;
    });
    // Ids are cut to 16 bits. Counting from 1 to 10,000 fits, but raising kEntities above 65,535
    // would make ids repeat.
    scene.registerEntity.Bind([this](eEntity* entity, bool) { entity->SetId(static_cast<uint16_t>(++lastId)); });
    Entity::PathfindingCalls().findObstacleKind.Bind(
        [](const std::string& name) -> uint8_t { return name == "building" ? 3 : 255; });
    std::string text(kDescription);
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    tRef<eEntity> prototype;
    Entity::Raw::Parse(reader, prototype, "crate");
    reader.Close();
    // The key is the name that SetName("crate") asks for when spawning and that ReadAll looks up
    // from the scene text.
    Entity::Raw::eDescs::Table()["crate"] = Entity::Raw::eDesc{"/entity/crate.def", prototype};
  }

  eSpatialStorage areas;
  eSpatialStorage obstacles;
  int32_t lastId = 0;
};

eWorld& World() {
  // Allocated once and never deleted, so the callbacks that captured it stay valid until the
  // process ends.
  static auto* world = new eWorld;
  return *world;
}

// Spawns the scene's entities: placed on a grid, turned, each with its own
// beacon range and label, every third undiscovered, every seventh with its
// door switched off.
std::vector<tRef<eGameEntity>> SpawnAll() {
  // Restarting the count gives each batch the same ids. Without it, at one registration per
  // entity, the seventh batch would pass 65,535 and wrap.
  World().lastId = 0;
  std::vector<tRef<eGameEntity>> entities;
  entities.reserve(kEntities);
  char label[32];
  for (int i = 0; i < kEntities; ++i) {
    // Rows of 100, 50 units apart. For i = 4321 the column is 21 and the row 43, giving x = -1450
    // and y = -350.
    const Vec3 at(static_cast<float>(i % 100) * 50.0f - 2500.0f, static_cast<float>(i / 100) * 50.0f - 2500.0f, 0);
    // Steps of about ten degrees in radians; the 36 headings repeat from i = 36.
    const float angle = static_cast<float>(i % 36) * 0.1745f;
    const Vec3 direction(std::cos(angle), std::sin(angle), 0);
    tRef<eEntity> spawned = Entity::eSpawn().SetName("crate").SetPosition(at).SetDirection(direction).Spawn();
    tRef<eGameEntity> entity(static_cast<eGameEntity*>(spawned.Get()));
    // The result is used without a null check, which relies on the crate description listing both
    // extenders.
    static_cast<eBeacon*>(entity->FindExtender(eTag("beacon")))->range = i % 50;
    std::snprintf(label, sizeof label, "unit_%05d", i);
    static_cast<eLabel*>(entity->FindExtender(eTag("label")))->text = label;
    if (i % 3 == 0) entity->SetFlag(eGameEntity::FlagDiscovered, false);
    // The door is the obstacle zone named in kDescription; the "yard" area carries another name.
    // Multiples of 21 are both undiscovered and without their door.
    if (i % 7 == 0) {
      eTags door;
      door.Add(eTag("door"));
      entity->EnableZones(door, false);
    }
    entities.push_back(std::move(entity));
  }
  return entities;
}

void WriteAll(const std::vector<tRef<eGameEntity>>& entities, std::string& out) {
  IO::eMemoryStream memory;
  {
    // The inner scope ends the writer's life before the memory stream is copied out below.
    eSDLWriter writer(memory);
    writer.PushKeywordList(g_sceneKeywords);
    writer.OpenBlock(kScene) << eSDLWriter::NewLine;
    for (const tRef<eGameEntity>& entity : entities) {
      // Name and id come first in the block. ReadAll consumes the name itself to find the
      // prototype and leaves the rest to Load.
      writer.OpenBlock(kEntity).WriteString(entity->GetDescName());
      writer.Stream().WriteInt(entity->GetId());
      writer << eSDLWriter::NewLine;
      Entity::WriteEntity(writer, *entity);
      writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    writer.PopKeywordList();
    writer.Close();
  }
  out.assign(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

std::vector<tRef<eGameEntity>> ReadAll(std::string& text) {
  std::vector<tRef<eGameEntity>> entities;
  entities.reserve(kEntities);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.PushKeywordList(g_sceneKeywords);
  reader.ExpectBlockKeyword(kScene);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockKeyword(kEntity);
    // The prototype is dereferenced at once, so the name must already be in the description table.
    // Text from SceneText() meets this, since producing it has built the world.
    eEntity* prototype = Entity::Raw::GetPrototype(reader.GetString());
    tRef<eResource> copy = prototype->Instance(eResource::CopyFlag);
    tRef<eGameEntity> entity(static_cast<eGameEntity*>(copy.Get()));
    // Reading resumes right after the name, and Load must stop at the entity's closing bracket for
    // the next check to hold.
    entity->Load(reader);
    reader.ExpectBlockEnd();
    entities.push_back(std::move(entity));
  }
  reader.ExpectBlockEnd();
  reader.PopKeywordList();
  reader.Close();
  return entities;
}

const std::vector<tRef<eGameEntity>>& Spawned() {
  // Built on the first call and never freed. Later SpawnAll() calls restart the id counter but
  // leave these entities as they are.
  static auto* entities = new std::vector<tRef<eGameEntity>>(SpawnAll());
  return *entities;
}

const std::string& SceneText() {
  static const std::string text = [] {
    std::string out;
    WriteAll(Spawned(), out);
    return out;
  }();
  return text;
}

// Whether the entities read back write the same scene again.
bool RoundTripHolds() {
  // A copy, because ReadAll takes a mutable string and the cached text must remain as the baseline
  // for the comparison.
  std::string text = SceneText();
  const std::vector<tRef<eGameEntity>> again = ReadAll(text);
  std::string rewritten;
  WriteAll(again, rewritten);
  return again.size() == static_cast<size_t>(kEntities) && rewritten == SceneText();
}

void Count(benchmark::State& state, size_t bytes) {
  state.counters["entities"] = kEntities;
  state.counters["bytes"] = static_cast<double>(bytes);
  // The library multiplies this count by the iterations and divides by the elapsed time, so 10,000
  // entities at 20 ms per iteration show as 500,000 per second.
  state.counters["entities/s"] = benchmark::Counter(kEntities, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SpawnGameEntities(benchmark::State& state) {
  (void)World();
  for (auto _ : state) {
    std::vector<tRef<eGameEntity>> entities = SpawnAll();
    benchmark::DoNotOptimize(entities.data());
    // Releasing the entities happens with the clock stopped, so the figure covers spawning alone.
    state.PauseTiming();
    entities.clear();
    state.ResumeTiming();
  }
  Count(state, 0);
}
BENCHMARK(BM_SpawnGameEntities)->Unit(benchmark::kMillisecond);

void BM_WriteGameEntities(benchmark::State& state) {
  // Runs ahead of the loop, which also builds the cached entities and text outside the timed part.
  if (!RoundTripHolds()) state.SkipWithError("the entities read back write another scene");
  std::string text;
  for (auto _ : state) {
    WriteAll(Spawned(), text);
    benchmark::DoNotOptimize(text.data());
  }
  // Compares the last write with the cached text, which shows whether repeated writing left the
  // entities' output unchanged.
  if (text != SceneText()) state.SkipWithError("the text differs between writes");
  Count(state, text.size());
}
BENCHMARK(BM_WriteGameEntities)->Unit(benchmark::kMillisecond);

void BM_ReadGameEntities(benchmark::State& state) {
  std::string text = SceneText();
  for (auto _ : state) {
    std::vector<tRef<eGameEntity>> entities = ReadAll(text);
    if (entities.size() != static_cast<size_t>(kEntities)) state.SkipWithError("entities missing");
    benchmark::DoNotOptimize(entities.data());
    state.PauseTiming();
    entities.clear();
    state.ResumeTiming();
  }
  Count(state, text.size());
}
BENCHMARK(BM_ReadGameEntities)->Unit(benchmark::kMillisecond);

#ifdef KESTRAND_HAVE_RAPIDJSON

// --- The same entities as JSON ------------------------------------------------

struct eRecord {
  std::string name;
  int32_t id = 0;
  float position[3] = {};
  float angles[3] = {};
  int32_t range = 0;
  std::string label;
  // Must default to true, because WriteJson leaves the key out for discovered entities.
  bool discovered = true;
  std::vector<std::string> disabled;
};

// Rounded to two decimals as the entity writer rounds, in double so that
// RapidJSON prints the short text.
double Hundredths(float value) { return std::round(static_cast<double>(value) * 100.0) / 100.0; }

using eJsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

void WriteJson(const std::vector<tRef<eGameEntity>>& entities, rapidjson::StringBuffer& buffer) {
  eJsonWriter json(buffer);
  json.StartObject();
  json.Key("scene");
  json.StartArray();
  for (const tRef<eGameEntity>& entity : entities) {
    json.StartObject();
    json.Key("name");
    json.String(entity->GetDescName().c_str());
    json.Key("id");
    json.Int(entity->GetId());
    json.Key("position");
    json.StartArray();
    const Vec3& at = entity->GetPosition();
    for (float v : {at.x, at.y, at.z}) json.Double(Hundredths(v));
    json.EndArray();
    RotationScale split;
    (void)Mat3::GetRotationScale(entity->GetWorldMatrix(), split);
    json.Key("xform");
    json.StartArray();
    // The factor turns radians into degrees: 0.1745 becomes 9.998, which is written as 10.0.
    for (float v : {split.angle1, split.angle2, split.angle3}) json.Double(Hundredths(v * 57.29578f));
    json.EndArray();
    json.Key("beacon");
    json.Int(static_cast<const eBeacon*>(entity->FindExtender(eTag("beacon")))->range);
    json.Key("label");
    json.String(static_cast<const eLabel*>(entity->FindExtender(eTag("label")))->text.c_str());
    if (!entity->HasFlag(eGameEntity::FlagDiscovered)) {
      json.Key("discovered");
      json.Bool(false);
    }
    bool any = false;
    for (const eGameEntityZone* zone : entity->GetZones()) {
      // Unnamed zones are passed over, since the list identifies a zone by its name.
      if (zone->GetName().IsEmpty() || zone->IsEnabled()) continue;
      // The array is opened at the first disabled zone, so an entity without one has no key, and
      // the matching EndArray below depends on the same flag.
      if (!any) {
        json.Key("disabled");
        json.StartArray();
        any = true;
      }
      json.String(zone->GetName().GetText().c_str());
    }
    if (any) json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
}

std::vector<eRecord> ParseJson(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  std::vector<eRecord> records;
  // A parse error yields an empty list, which the caller's size check then reports.
  if (document.HasParseError()) return records;
  records.reserve(kEntities);
  // Members read with [] have to be present, which holds for WriteJson's output. The two optional
  // keys go through FindMember instead.
  for (const auto& item : document["scene"].GetArray()) {
    eRecord& r = records.emplace_back();
    // Strings are copied into the record because the document that owns them is destroyed on
    // return.
    r.name = item["name"].GetString();
    r.id = item["id"].GetInt();
    for (int i = 0; i < 3; ++i) r.position[i] = item["position"][i].GetFloat();
    for (int i = 0; i < 3; ++i) r.angles[i] = item["xform"][i].GetFloat();
    r.range = item["beacon"].GetInt();
    r.label = item["label"].GetString();
    if (const auto found = item.FindMember("discovered"); found != item.MemberEnd())
      r.discovered = found->value.GetBool();
    if (const auto found = item.FindMember("disabled"); found != item.MemberEnd()) {
      for (const auto& name : found->value.GetArray()) r.disabled.emplace_back(name.GetString());
    }
  }
  return records;
}

const std::string& JsonText() {
  static const std::string text = [] {
    rapidjson::StringBuffer buffer;
    WriteJson(Spawned(), buffer);
    // Built from pointer and size, so the copy does not depend on a terminator.
    return std::string(buffer.GetString(), buffer.GetSize());
  }();
  return text;
}

void BM_JsonWriteEntities(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    WriteJson(Spawned(), buffer);
    bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  Count(state, bytes);
}
BENCHMARK(BM_JsonWriteEntities)->Unit(benchmark::kMillisecond);

void BM_JsonParseEntities(benchmark::State& state) {
  const std::string& text = JsonText();
  for (auto _ : state) {
    // Both the parsed document and the records are freed inside the timed loop.
    const std::vector<eRecord> records = ParseJson(text);
    if (records.size() != static_cast<size_t>(kEntities)) state.SkipWithError("entities missing");
    benchmark::DoNotOptimize(records.data());
  }
  Count(state, text.size());
}
BENCHMARK(BM_JsonParseEntities)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

int main(int argc, char** argv) {
  // Stand-in notes go to a log of their own, not the user's.
  // The folder is removed when the run ends.
  char folder[] = "/tmp/kestrand_game_entity_bench_XXXXXX";
  // Static so that the captureless exit handler can reach it. The handler is registered after this
  // string is constructed and therefore runs before its destruction.
  static std::string made;
  // A folder is made just when the variable is unset. mkdtemp fills in the X characters in place
  // and returns null on failure, in which case the environment stays untouched.
  if (!std::getenv("KESTRAND_DOCUMENTS_DIR") && mkdtemp(folder)) {
    setenv("KESTRAND_DOCUMENTS_DIR", folder, 1);
    made = folder;
    std::atexit([] {
      std::error_code error;
      // The error_code overload reports a failed removal without throwing; an exception leaving an
      // exit handler would terminate the process.
      std::filesystem::remove_all(made, error);
    });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
