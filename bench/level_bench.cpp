// Loading and saving a level through the editor's scene manager, on maps of
// 512 x 512 and 1024 x 1024: the land (a terrain mesh of as many squares as
// "map.ply", a heightmap of as many cells as "map.net", 10 units a cell), the
// world's clip region over the heightmap, and entities of 10 descriptions
// spread over it in proportion to its area (2,000 placed on the map and 200
// in the mission per 512 x 512), each level generated into a game folder of
// its own. Beside them, the floor: the same files read from disk with nothing
// done to them, and the bytes a save wrote written to disk again; the
// heightmap's own read and write (eHeightmap::Load and Save) beside its
// floor; the same bytes stored durably (a temporary file, fsync, rename, as
// the save stores them), to tell the commit's cost from the save's own work;
// and, when RapidJSON is installed, an equivalent JSON document of the 512
// level's records parsed and walked, and written from the records.
//
// What is compared: after the load, the scene's entities (description, id,
// position) and the territory's heights must be the level's records and the
// heightmap file's heights; the save writes beside the level (a copy of its
// map folder, so that the load and its floor always read the files made for
// them), and that copy, loaded again, must give the same entities and
// heights; the heightmap read must give the file's heights and its write the
// file's bytes. A difference fails the run.
//
// Goals: the load linear in the map (1024 x 1024 within 4.5 times 512 x
// 512), within 20 times reading its files raw; a save within 5 times writing
// its bytes raw as durably as the save stores them (temporary file, fsync,
// rename: a save that fails keeps the old file, and a floor without the
// flush to the disk would hold the save to work it must not skip; the bare
// write's ratio is reported beside it); the heightmap read within 80 times
// its floor (it classes every cell's slope by a plane fitted to its
// neighbours, about 12 ns a cell, where the floor moves 4 bytes a cell: the
// goal holds that work where it stands).
//
//   taskset -c 2 build/bench/level_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/key_tree.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "map_files.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "scene/scene_object.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "side_by_side.h"
#include "startup/core_init.h"

#ifdef KESTRAND_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

constexpr int kBaseSide = 512;
constexpr int kBaseMapEntities = 2000;
constexpr int kBaseMissionEntities = 200;
constexpr int kDescriptions = 10;
constexpr int kCellSize = 10;  // units per heightmap cell

struct eRecord {
  int description;
  int id;
  int x;
  int y;
  bool operator==(const eRecord& other) const {
    return std::tie(description, id, x, y) == std::tie(other.description, other.id, other.x, other.y);
  }
};

// Spread over the whole heightmap, the same for every run.
std::vector<eRecord> Records(int count, int firstId, int extent, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> at(0, extent - 1);
  std::vector<eRecord> records;
  for (int i = 0; i < count; ++i) records.push_back({i % kDescriptions, firstId + i, at(random), at(random)});
  return records;
}

std::string SceneText(const char* signature, const std::vector<eRecord>& records, int extent) {
  std::ostringstream out;
  out << "{" << signature << "\n";
  if (std::string(signature) == "map") {
    out << "\t{Land {Position 0 0}}\n";
    out << "\t{Clips {\"[auto]\" {world 0 0 " << extent << " " << extent << "} {camera 0 0 " << extent << " " << extent
        << "} {pather 0 0 " << extent << " " << extent << "} {distance 0 0} {viewAngle 0 0}}}\n";
  }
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

// One level in a game folder of its own: "bench<side>" with its land, and
// "bench<side>save", a copy of its map folder that the saves write over.
struct eLevel {
  int side = 0;
  std::string name;
  std::filesystem::path root;
  std::filesystem::path folder;  // the level's map folder
  std::vector<eRecord> records;  // map then mission, by id
  std::string heightmapBytes;
  // The bytes the save writes (map then mission), taken from a first save.
  std::string savedMap;
  std::string savedMission;

  eLevel(const std::filesystem::path& parent, int side_) : side(side_), name("bench" + std::to_string(side_)) {
    root = parent / name;
    const std::filesystem::path resource = root / "resource";
    folder = resource / "map" / name;
    const int extent = side * kCellSize;
    const int scale = (side / kBaseSide) * (side / kBaseSide);
    WriteFile(resource / "entity/service/land/land.def",
              "{land {Skeleton {Bone \"terrain\" {VolumeView \"/map/" + name + "/map.ply\"}}}\n" +
                  "\t{Extender \"land\" {Heightmap \"/map/" + name + "/map.net\"}}}\n");
    WriteFile(resource / "set/fxmanager.set", "{fxmanager}\n");
    for (int i = 0; i < kDescriptions; ++i) {
      WriteFile(resource / ("entity/thing" + std::to_string(i) + ".def"),
                "{game_entity {Skeleton {Bone \"body\" {Bone \"top\"}}}}\n");
    }
    const std::vector<eRecord> map = Records(kBaseMapEntities * scale, 16, extent, 85u + side);
    const std::vector<eRecord> mission = Records(kBaseMissionEntities * scale, 32768, extent, 86u + side);
    records = map;
    records.insert(records.end(), mission.begin(), mission.end());
    heightmapBytes = Bench::MapHeightmapBytes(side);
    IO::eMemoryStream meshFile;
    Bench::MakeMapTerrain(side)->WriteBody(meshFile);
    const std::string mesh(reinterpret_cast<const char*>(meshFile.GetBuffer()),
                           static_cast<size_t>(meshFile.GetLength()));
    for (const std::filesystem::path& to : {folder, resource / "map" / (name + "save")}) {
      WriteFile(to / "map", SceneText("map", map, extent));
      WriteFile(to / "m1.mi", SceneText("mission", mission, extent));
    }
    WriteFile(folder / "map.net", heightmapBytes);
    WriteFile(folder / "map.ply", mesh);
  }

  Scene::eLevelLocation Location(bool saved = false) const {
    Scene::eLevelLocation location;
    location.Parse(name + (saved ? "save" : "") + ":m1");
    return location;
  }
  std::vector<std::filesystem::path> LoadedFiles() const {
    return {folder / "map", folder / "m1.mi", folder / "map.net", folder / "map.ply"};
  }
  std::filesystem::path SavedFolder() const { return folder.parent_path() / (name + "save"); }
};

// Both levels under one temporary folder, and the one whose game folder is
// mounted.
struct eLevels {
  std::filesystem::path parent;
  std::map<int, std::unique_ptr<eLevel>> levels;
  eLevel* mounted = nullptr;

  eLevels() {
    char pattern[] = "/tmp/kestrand-level-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    parent = pattern;
    for (const int side : {512, 1024}) levels[side] = std::make_unique<eLevel>(parent, side);
    Scene::InitBuiltInTerrainTypes();
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "thing0";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "thing0";
    Scene::CreateManager("editor", true);
    Scene::eScreenShotView::SetPathSource(nullptr);
  }
  ~eLevels() {
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    std::error_code error;
    std::filesystem::remove_all(parent, error);
  }

  // The level's game folder becomes the mounted tree (the scene of another
  // goes first).
  eLevel& Mount(int side) {
    eLevel& level = *levels.at(side);
    if (mounted == &level) return level;
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    if (chdir(level.root.c_str()) != 0) std::abort();
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    mounted = &level;
    return level;
  }
};

eLevels& Levels() {
  static eLevels levels;
  return levels;
}

// Why the current scene is not the level's: its entities (description, id,
// position) and its territory's heights against the records and the
// heightmap file; empty when it is.
std::string Differences(const eLevel& level) {
  eScene* scene = Scene::GetCurrent();
  if (!scene) return "no scene";
  std::vector<eRecord> loaded;
  for (const tRef<eGameEntity>& entity : scene->GetEntities()) {
    if (entity.Get() == scene->GetLand()) continue;
    const std::string& desc = entity->GetDescName();
    if (desc.rfind("thing", 0) != 0) return "an entity of " + desc;
    const Vec3& p = entity->GetPosition();
    loaded.push_back({std::atoi(desc.c_str() + 5), entity->GetId(), static_cast<int>(p.x), static_cast<int>(p.y)});
  }
  std::sort(loaded.begin(), loaded.end(), [](const eRecord& a, const eRecord& b) { return a.id < b.id; });
  if (loaded.size() != level.records.size()) {
    return std::to_string(loaded.size()) + " entities for " + std::to_string(level.records.size());
  }
  for (size_t i = 0; i < loaded.size(); ++i) {
    const eRecord& a = loaded[i];
    const eRecord& b = level.records[i];
    if (!(a == b)) {
      return "entity " + std::to_string(a.id) + " (thing" + std::to_string(a.description) + " at " +
             std::to_string(a.x) + " " + std::to_string(a.y) + ") for " + std::to_string(b.id) + " (thing" +
             std::to_string(b.description) + " at " + std::to_string(b.x) + " " + std::to_string(b.y) + ")";
    }
  }
  const eTerritory* territory = Scene::GetCurrentTerritory();
  const eHeightmap* heightmap = territory ? territory->GetHeightmap() : nullptr;
  if (!heightmap || heightmap->GetLevelCount() == 0) return "no terrain";
  for (int y = 0; y < level.side; ++y) {
    for (int x = 0; x < level.side; ++x) {
      const eHeightmap::eCell* cell = heightmap->GetCell(0, x, y);
      if (!cell || cell->height != Bench::MapHillHeight(x, y)) {
        return "the height of cell " + std::to_string(x) + " " + std::to_string(y);
      }
    }
  }
  return {};
}

void LoadLevel(benchmark::State& state) {
  eLevel& level = Levels().Mount(static_cast<int>(state.range(0)));
  for (auto _ : state) Scene::GetManager()->LoadLevel(level.Location());
  if (const std::string why = Differences(level); !why.empty()) {
    state.SkipWithError(("the load differs from the level: " + why).c_str());
    return;
  }
  state.counters["entities"] = static_cast<double>(level.records.size());
}

// What LoadLevel reads: the map, the mission, the heightmap and the mesh.
void RawRead(benchmark::State& state) {
  eLevel& level = Levels().Mount(static_cast<int>(state.range(0)));
  const std::vector<std::filesystem::path> files = level.LoadedFiles();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const std::filesystem::path& file : files) bytes += ReadFile(file).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void SaveOnce() {
  Scene::eManager& manager = *Scene::GetManager();
  manager.SaveMap(manager.Level().mapName + (manager.Level().mapName.ends_with("save") ? "" : "save"));
  manager.SaveMission("");
}

// Saves into the copy of the map folder; the copy loaded again must be the
// level.
void SaveLevel(benchmark::State& state) {
  eLevel& level = Levels().Mount(static_cast<int>(state.range(0)));
  Scene::GetManager()->LoadLevel(level.Location());
  for (auto _ : state) SaveOnce();
  level.savedMap = ReadFile(level.SavedFolder() / "map");
  level.savedMission = ReadFile(level.SavedFolder() / "m1.mi");
  state.counters["entities"] = static_cast<double>(level.records.size());
  state.counters["bytes"] = static_cast<double>(level.savedMap.size() + level.savedMission.size());
  Scene::GetManager()->LoadLevel(level.Location(true));
  if (const std::string why = Differences(level); !why.empty()) {
    state.SkipWithError(("the saved level differs: " + why).c_str());
  }
}

// The bytes the save wrote, written again with nothing done to them.
void RawWrite(benchmark::State& state) {
  eLevel& level = Levels().Mount(static_cast<int>(state.range(0)));
  if (level.savedMap.empty()) {
    Scene::GetManager()->LoadLevel(level.Location());
    SaveOnce();
    level.savedMap = ReadFile(level.SavedFolder() / "map");
    level.savedMission = ReadFile(level.SavedFolder() / "m1.mi");
  }
  const std::filesystem::path floor = level.root / "floor";
  for (auto _ : state) {
    WriteFile(floor / "map", level.savedMap);
    WriteFile(floor / "m1.mi", level.savedMission);
  }
  if (ReadFile(floor / "map") != level.savedMap) state.SkipWithError("the raw write wrote other bytes");
  state.counters["bytes"] = static_cast<double>(level.savedMap.size() + level.savedMission.size());
}

// The same bytes stored as the save stores a file: the old file copied to
// its ".backup" first (every write keeps one), then the new bytes written to
// a temporary beside it, flushed to the disk (fsync) and renamed over the
// old one: the save goal's floor. The save's ratio to the bare write beside
// it tells what the backup and the durable commit cost apart from the save's
// own work.
void DurableWriteFile(const std::filesystem::path& path, const std::string& text) {
  if (std::filesystem::exists(path)) {
    const std::string old = ReadFile(path);
    const std::string backup = path.string() + ".backup";
    const std::string backupTemporary = backup + ".tmp";
    WriteFile(backupTemporary, old);
    if (std::rename(backupTemporary.c_str(), backup.c_str()) != 0) std::abort();
  }
  const std::string temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
  if (std::rename(temporary.c_str(), path.c_str()) != 0) std::abort();
}

void DurableWrite(benchmark::State& state) {
  eLevel& level = Levels().Mount(static_cast<int>(state.range(0)));
  if (level.savedMap.empty()) {
    Scene::GetManager()->LoadLevel(level.Location());
    SaveOnce();
    level.savedMap = ReadFile(level.SavedFolder() / "map");
    level.savedMission = ReadFile(level.SavedFolder() / "m1.mi");
  }
  const std::filesystem::path floor = level.root / "floor";
  std::filesystem::create_directories(floor);
  for (auto _ : state) {
    DurableWriteFile(floor / "map", level.savedMap);
    DurableWriteFile(floor / "m1.mi", level.savedMission);
  }
  if (ReadFile(floor / "map") != level.savedMap) state.SkipWithError("the durable write wrote other bytes");
  state.counters["bytes"] = static_cast<double>(level.savedMap.size() + level.savedMission.size());
}

// The heightmap as a level load reads it (play not running: no coarse
// levels), and written back.
void HeightmapLoad(benchmark::State& state) {
  eLevel& level = Levels().Mount(kBaseSide);
  const std::string name = "/map/" + level.name + "/map.net";
  for (auto _ : state) {
    eHeightmap heightmap;
    heightmap.Load(name);
    benchmark::DoNotOptimize(heightmap.GetCell(0, 0, 0));
  }
  eHeightmap heightmap;
  heightmap.Load(name);
  for (int y = 0; y < level.side; ++y) {
    for (int x = 0; x < level.side; ++x) {
      const eHeightmap::eCell* cell = heightmap.GetCell(0, x, y);
      if (!cell || cell->height != Bench::MapHillHeight(x, y)) {
        state.SkipWithError("the heightmap read other heights than the file's");
        return;
      }
    }
  }
  state.counters["bytes"] = static_cast<double>(level.heightmapBytes.size());
}

void HeightmapSave(benchmark::State& state) {
  eLevel& level = Levels().Mount(kBaseSide);
  eHeightmap heightmap;
  heightmap.Load("/map/" + level.name + "/map.net");
  const std::string copy = "/map/" + level.name + "save/copy.net";
  for (auto _ : state) heightmap.Save(copy);
  if (ReadFile(level.SavedFolder() / "copy.net") != level.heightmapBytes) {
    state.SkipWithError("the heightmap saved other bytes than it read");
  }
  state.counters["bytes"] = static_cast<double>(level.heightmapBytes.size());
}

void RawReadHeightmap(benchmark::State& state) {
  eLevel& level = Levels().Mount(kBaseSide);
  std::string bytes;
  for (auto _ : state) {
    bytes = ReadFile(level.folder / "map.net");
    benchmark::DoNotOptimize(bytes.data());
  }
  if (bytes != level.heightmapBytes) state.SkipWithError("the raw read read other bytes");
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void RawWriteHeightmap(benchmark::State& state) {
  eLevel& level = Levels().Mount(kBaseSide);
  for (auto _ : state) WriteFile(level.root / "floor/map.net", level.heightmapBytes);
  state.counters["bytes"] = static_cast<double>(level.heightmapBytes.size());
}

#ifdef KESTRAND_HAVE_RAPIDJSON
std::string JsonText(const std::vector<eRecord>& records) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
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
  writer.EndArray();
  return buffer.GetString();
}

void JsonRead(benchmark::State& state) {
  const eLevel& level = *Levels().levels.at(kBaseSide);
  const std::string text = JsonText(level.records);
  std::vector<eRecord> records;
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    records.clear();
    for (const auto& item : document.GetArray()) {
      const auto& position = item["position"];
      records.push_back(
          {std::atoi(item["entity"].GetString() + 5), item["id"].GetInt(), position[0].GetInt(), position[1].GetInt()});
    }
    benchmark::DoNotOptimize(records.data());
  }
  if (records != level.records) state.SkipWithError("the JSON read other records");
  state.counters["entities"] = static_cast<double>(records.size());
}

void JsonWrite(benchmark::State& state) {
  const eLevel& level = *Levels().levels.at(kBaseSide);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = JsonText(level.records);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["entities"] = static_cast<double>(level.records.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(JsonRead)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonWrite)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(LoadLevel)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(RawRead)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveLevel)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(RawWrite)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(DurableWrite)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(HeightmapLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(HeightmapSave)->Unit(benchmark::kMillisecond);
BENCHMARK(RawReadHeightmap)->Unit(benchmark::kMillisecond);
BENCHMARK(RawWriteHeightmap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The heap as the program has it: its start-up's own heap step, nothing
  // of the bench's.
  Core::EnableLowFragmentationHeap();
  return Bench::RunSideBySide(argc, argv,
                              {{"LoadLevel 1024 / 512", "LoadLevel/1024", "LoadLevel/512", 4.5},
                               {"LoadLevel / raw read, 512", "LoadLevel/512", "RawRead/512", 20.0},
                               {"LoadLevel / raw read, 1024", "LoadLevel/1024", "RawRead/1024", 20.0},
                               {"save / raw write, 512", "SaveLevel/512", "RawWrite/512", 0.0},
                               {"save / raw write, 1024", "SaveLevel/1024", "RawWrite/1024", 0.0},
                               {"save / durable raw write, 512", "SaveLevel/512", "DurableWrite/512", 5.0},
                               {"save / durable raw write, 1024", "SaveLevel/1024", "DurableWrite/1024", 5.0},
                               {"map.net read / raw read", "HeightmapLoad", "RawReadHeightmap", 80.0},
                               {"map.net write / raw write", "HeightmapSave", "RawWriteHeightmap", 0.0},
                               {"LoadLevel / RapidJSON read, 512", "LoadLevel/512", "JsonRead", 0.0},
                               {"save / RapidJSON write, 512", "SaveLevel/512", "JsonWrite", 0.0}});
}
