// Loading and saving a level through the editor's scene manager: a map of
// 2,000 placed entities of 10 descriptions and a mission of 200, with the
// map's land (a 512 x 512 terrain mesh as "map.ply", a 512 x 512 heightmap
// as "map.net", 1 MiB), generated into a game folder of its own; and the
// heightmap's own read and write (eHeightmap::Load and Save). Beside them,
// the floor: the same bytes read from disk and written to disk with nothing
// done to them; and, when RapidJSON is installed, an equivalent JSON
// document of the same records parsed into its DOM and walked, and written
// from the records. Each benchmark counts the entities or bytes it
// handled. The goal: the heightmap read within 4 times its floor.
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
#include "entity/files/descriptions.h"
#include "io/key_tree.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "map_files.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "side_by_side.h"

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
  if (std::string(signature) == "map") out << "\t{Land {Position 0 0}}\n";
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

// The whole file at once into a string of its size.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string content(static_cast<size_t>(std::filesystem::file_size(path)), '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

// The game folder with the level, the working folder for the whole run.
struct eLevel {
  std::filesystem::path root;
  std::filesystem::path map;
  std::filesystem::path mission;
  std::filesystem::path heightmap;
  std::filesystem::path mesh;

  eLevel() {
    char pattern[] = "/tmp/kestrand-level-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = pattern;
    const std::filesystem::path resource = root / "resource";
    // The land: the level's mesh and heightmap.
    WriteFile(resource / "entity/service/land/land.def",
              "{land {Skeleton {Bone \"terrain\" {VolumeView \"/map/bench/map.ply\"}}}\n"
              "\t{Extender \"land\" {Heightmap \"/map/bench/map.net\"}}}\n");
    WriteFile(resource / "set/fxmanager.set", "{fxmanager}\n");
    for (int i = 0; i < kDescriptions; ++i) {
      WriteFile(resource / ("entity/thing" + std::to_string(i) + ".def"),
                "{game_entity {Skeleton {Bone \"body\" {Bone \"top\"}}}}\n");
    }
    map = resource / "map/bench/map";
    mission = resource / "map/bench/m1.mi";
    heightmap = resource / "map/bench/map.net";
    mesh = resource / "map/bench/map.ply";
    WriteFile(map, SceneText("map", Records(kMapEntities, 16)));
    WriteFile(mission, SceneText("mission", Records(kMissionEntities, 32768)));
    WriteFile(heightmap, Bench::MapHeightmapBytes());
    IO::eMemoryStream meshFile;
    Bench::MakeMapTerrain()->WriteBody(meshFile);
    WriteFile(mesh, std::string(reinterpret_cast<const char*>(meshFile.GetBuffer()),
                                static_cast<size_t>(meshFile.GetLength())));
    if (chdir(root.c_str()) != 0) std::abort();
    Scene::InitBuiltInTerrainTypes();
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

// What LoadLevel reads: the map, the mission, the heightmap and the mesh.
void FloorRead(benchmark::State& state) {
  eLevel& level = Level();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = ReadFile(level.map).size() + ReadFile(level.mission).size() + ReadFile(level.heightmap).size() +
            ReadFile(level.mesh).size();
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

// The heightmap as a level load reads it (play not running: no coarse
// levels), and written back.
void HeightmapLoad(benchmark::State& state) {
  Level();
  for (auto _ : state) {
    eHeightmap heightmap;
    heightmap.Load("/map/bench/map.net");
    benchmark::DoNotOptimize(heightmap.GetCell(0, 0, 0));
  }
  state.counters["bytes"] = static_cast<double>(ReadFile(Level().heightmap).size());
}

void HeightmapSave(benchmark::State& state) {
  Level();
  eHeightmap heightmap;
  heightmap.Load("/map/bench/map.net");
  for (auto _ : state) heightmap.Save("/map/bench/copy.net");
  if (ReadFile(Level().root / "resource/map/bench/copy.net") != ReadFile(Level().heightmap)) {
    state.SkipWithError("the heightmap saved other bytes than it read");
  }
  state.counters["bytes"] = static_cast<double>(ReadFile(Level().heightmap).size());
}

void FloorReadHeightmap(benchmark::State& state) {
  eLevel& level = Level();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = ReadFile(level.heightmap).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void FloorWriteHeightmap(benchmark::State& state) {
  eLevel& level = Level();
  const std::string bytes = ReadFile(level.heightmap);
  for (auto _ : state) WriteFile(level.root / "floor/map.net", bytes);
  state.counters["bytes"] = static_cast<double>(bytes.size());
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
BENCHMARK(HeightmapLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(HeightmapSave)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorReadHeightmap)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorWriteHeightmap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Only the heightmap read has a goal; the other rows show each stage over
  // its floor and over RapidJSON on the same records.
  return Bench::RunSideBySide(argc, argv,
                              {{"map.net read / plain read", "HeightmapLoad", "FloorReadHeightmap", 4.0},
                               {"map.net write / plain write", "HeightmapSave", "FloorWriteHeightmap", 0.0},
                               {"LoadLevel / plain read", "LoadLevel", "FloorRead", 0.0},
                               {"SaveMap + SaveMission / plain write", "SaveLevel", "FloorWrite", 0.0},
                               {"LoadLevel / RapidJSON read", "LoadLevel", "JsonRead", 0.0},
                               {"SaveMap + SaveMission / RapidJSON write", "SaveLevel", "JsonWrite", 0.0}});
}
