// Loading and saving a level through the editor's scene manager: a map of
// 2,000 placed entities of 10 descriptions and a mission of 200, generated
// into a game folder of its own. Beside them, the floor: the same bytes read
// from disk and written to disk with nothing done to them; and, when
// RapidJSON is installed, an equivalent JSON document of the same records
// parsed into its DOM and walked, and written from the records. Each
// benchmark counts the entities it handled.
//
// The map's heightmap ("map.net") is timed by heightmap_bench beside its own
// floor; a level's terrain block needs the land extenders, which are not
// built yet, so the generated map has none.
//
//   taskset -c 2 build/bench/level_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "entity/descriptions.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "scene/scene_manager.h"
#include "scene/scene_object.h"
#include "scene/screenshot_view.h"

#ifdef KESTRAND_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

constexpr int kMapEntities = 2000;
constexpr int kMissionEntities = 200;
constexpr int kDescriptions = 10;

struct eRecord {
  int description;
  int id;
  int x;
  int y;
};

std::vector<eRecord> Records(int count, int firstId) {
  std::vector<eRecord> records;
  for (int i = 0; i < count; ++i) records.push_back({i % kDescriptions, firstId + i, (i * 37) % 5000, (i * 91) % 5000});
  return records;
}

std::string SceneText(const char* signature, const std::vector<eRecord>& records) {
  std::ostringstream out;
  out << "{" << signature << "\n";
  for (const eRecord& r : records) {
    out << "\t{Entity \"thing" << r.description << "\" " << r.id << " {Position " << r.x << " " << r.y << "}}\n";
  }
  out << "}\n";
  return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The game folder with the level, the working folder for the whole run.
struct eLevel {
  std::filesystem::path root;
  std::filesystem::path map;
  std::filesystem::path mission;

  eLevel() {
    char pattern[] = "/tmp/kestrand-level-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = pattern;
    const std::filesystem::path resource = root / "resource";
    WriteFile(resource / "entity/service/land/land.def", "{land}\n");
    WriteFile(resource / "set/fxmanager.set", "{fxmanager}\n");
    for (int i = 0; i < kDescriptions; ++i) {
      WriteFile(resource / ("entity/thing" + std::to_string(i) + ".def"),
                "{game_entity {Skeleton {Bone \"body\" {Bone \"top\"}}}}\n");
    }
    map = resource / "map/bench/map";
    mission = resource / "map/bench/m1.mi";
    WriteFile(map, SceneText("map", Records(kMapEntities, 16)));
    WriteFile(mission, SceneText("mission", Records(kMissionEntities, 32768)));
    if (chdir(root.c_str()) != 0) std::abort();
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "thing0";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "thing0";
    Scene::CreateManager("editor", true);
    Scene::eScreenShotView::SetPathSource(nullptr);
  }
  ~eLevel() {
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
};

eLevel& Level() {
  static eLevel level;
  return level;
}

Scene::eLevelLocation Location() {
  Scene::eLevelLocation location;
  location.Parse("bench:m1");
  return location;
}

void LoadLevel(benchmark::State& state) {
  Level();
  for (auto _ : state) Scene::GetManager()->LoadLevel(Location());
  state.counters["entities"] = static_cast<double>(Scene::GetCurrent() ? kMapEntities + kMissionEntities : 0);
}

void SaveLevel(benchmark::State& state) {
  Level();
  Scene::GetManager()->LoadLevel(Location());
  for (auto _ : state) {
    Scene::GetManager()->SaveMap("");
    Scene::GetManager()->SaveMission("");
  }
  state.counters["entities"] = kMapEntities + kMissionEntities;
  state.counters["bytes"] = static_cast<double>(ReadFile(Level().map).size() + ReadFile(Level().mission).size());
}

void FloorRead(benchmark::State& state) {
  eLevel& level = Level();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = ReadFile(level.map).size() + ReadFile(level.mission).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["entities"] = kMapEntities + kMissionEntities;
  state.counters["bytes"] = static_cast<double>(bytes);
}

void FloorWrite(benchmark::State& state) {
  eLevel& level = Level();
  const std::string map = ReadFile(level.map);
  const std::string mission = ReadFile(level.mission);
  for (auto _ : state) {
    WriteFile(level.root / "floor/map", map);
    WriteFile(level.root / "floor/m1.mi", mission);
  }
  state.counters["entities"] = kMapEntities + kMissionEntities;
}

#ifdef KESTRAND_HAVE_RAPIDJSON
std::string JsonText() {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  for (const std::vector<eRecord>& records : {Records(kMapEntities, 16), Records(kMissionEntities, 32768)}) {
    for (const eRecord& r : records) {
      writer.StartObject();
      writer.Key("entity");
      writer.String(("thing" + std::to_string(r.description)).c_str());
      writer.Key("id");
      writer.Int(r.id);
      writer.Key("position");
      writer.StartArray();
      writer.Int(r.x);
      writer.Int(r.y);
      writer.EndArray();
      writer.EndObject();
    }
  }
  writer.EndArray();
  return buffer.GetString();
}

void JsonRead(benchmark::State& state) {
  const std::string text = JsonText();
  size_t count = 0;
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    std::vector<eRecord> records;
    for (const auto& item : document.GetArray()) {
      const auto& position = item["position"];
      records.push_back({item["entity"].GetStringLength() > 0 ? 0 : 1, item["id"].GetInt(), position[0].GetInt(),
                         position[1].GetInt()});
    }
    count = records.size();
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["entities"] = static_cast<double>(count);
}

void JsonWrite(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = JsonText();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["entities"] = kMapEntities + kMissionEntities;
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(JsonRead)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonWrite)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(LoadLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorRead)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
