// Saving a map's mesh file "map.ply" as the terrain editor saves it: the
// generated terrain of 1024 x 1024 squares (two faces each, 2,097,152 faces
// over 1,050,625 vertices, 62 MB of file) as a level load leaves it (read
// from its file, its grid built), written by the mesh into a disk file that
// replaces the old one once whole (a temporary, flushed to the disk and
// renamed, as every save stores a file). Beside it, the peer: the same
// bytes written into the same kind of file, with nothing done to them.
//
// A second pair saves the mesh after an edit took one face away, so that
// the save has dead geometry to drop; its peer writes that save's bytes.
//
// What is compared: the saved file of the loaded mesh must be the file it
// was read from, byte for byte (an unchanged map saves as it was), and each
// peer must have written the bytes of its save. A difference fails the run.
//
// Goal: the save of the loaded mesh within 3 times its bytes' write. The
// edited mesh's ratio is shown without a goal.
//
//   taskset -c 2 build/bench/map_mesh_save_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "io/buffer_stream.h"
#include "io/file_stream.h"
#include "io/memory_stream.h"
#include "map_files.h"
#include "side_by_side.h"
#include "temp_folder.h"
#include "view/big_mesh/big_mesh.h"

namespace {

constexpr int kSquares = 1024;
constexpr uint16_t kStoreMode = IO::eStream::ModeWrite | IO::eStream::ModeCreate | IO::eStream::NoBackup;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The mesh as a level load leaves it: read from the file's bytes, its grid
// built from what the read found.
tRef<eBigMesh> LoadedMesh(std::string bytes) {
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetFlags(IO::eStream::Strict);
  stream.Skip(4);  // "BPLY"
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->LoadPly(stream);
  mesh->BuildReadGrid();
  return mesh;
}

std::string Bytes(const IO::eMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
}

struct eMap {
  std::string file;        // the map file as generated
  std::string editedFile;  // the edited mesh's save
  eMap() {
    Bench::EnterTempFolder("kestrand-map-mesh-save-bench");
    // Generated, then saved once as a loaded map is (a sub-mesh read from a
    // file keeps the flag that says so): the file of a map saved before.
    IO::eMemoryStream generated;
    Bench::MakeMapTerrain(kSquares)->WriteBody(generated);
    IO::eMemoryStream saved;
    LoadedMesh(Bytes(generated))->WriteBody(saved);
    file = Bytes(saved);
  }
};

eMap& Map() {
  static eMap map;
  return map;
}

// An edit took the first face away: the save drops it and the vertex only
// it used.
void TakeFirstFace(eBigMesh& mesh) {
  Vec3 triangle[3];
  mesh.GetTriangle(0, triangle);
  mesh.grid.RemoveFace(triangle, 0);
}

bool SaveMesh(const eBigMesh& mesh, const char* path) {
  IO::eFileStream stream(path, kStoreMode);
  mesh.WriteBody(stream);
  return stream.Close();
}

bool WriteBytes(const std::string& bytes, const char* path) {
  IO::eFileStream stream(path, kStoreMode);
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  return stream.Close();
}

void SaveLoadedMesh(benchmark::State& state) {
  const eMap& map = Map();
  const tRef<eBigMesh> mesh = LoadedMesh(map.file);
  for (auto _ : state) {
    if (!SaveMesh(*mesh, "map.ply")) state.SkipWithError("the save failed");
  }
  if (ReadWhole("map.ply") != map.file) state.SkipWithError("the saved file is not the file the mesh was read from");
  state.counters["faces"] = mesh->GetFaceCount();
  state.counters["bytes"] = static_cast<double>(map.file.size());
}

void WriteLoadedMeshBytes(benchmark::State& state) {
  const eMap& map = Map();
  for (auto _ : state) {
    if (!WriteBytes(map.file, "peer.ply")) state.SkipWithError("the write failed");
  }
  if (ReadWhole("peer.ply") != map.file) state.SkipWithError("the peer wrote other bytes");
  state.counters["bytes"] = static_cast<double>(map.file.size());
}

// Each save starts from the loaded mesh with the face taken away: the
// first save drops the dead geometry, and the mesh keeps that form.
void SaveEditedMesh(benchmark::State& state) {
  eMap& map = Map();
  tRef<eBigMesh> mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = LoadedMesh(map.file);  // the last one goes outside the timing
    TakeFirstFace(*mesh);
    state.ResumeTiming();
    if (!SaveMesh(*mesh, "edited.ply")) state.SkipWithError("the save failed");
  }
  map.editedFile = ReadWhole("edited.ply");
  if (map.editedFile.size() >= map.file.size()) state.SkipWithError("the save kept the dead geometry");
  state.counters["bytes"] = static_cast<double>(map.editedFile.size());
}

void WriteEditedMeshBytes(benchmark::State& state) {
  eMap& map = Map();
  if (map.editedFile.empty()) {
    const tRef<eBigMesh> mesh = LoadedMesh(map.file);
    TakeFirstFace(*mesh);
    if (!SaveMesh(*mesh, "edited.ply")) state.SkipWithError("the save failed");
    map.editedFile = ReadWhole("edited.ply");
  }
  for (auto _ : state) {
    if (!WriteBytes(map.editedFile, "peer-edited.ply")) state.SkipWithError("the write failed");
  }
  if (ReadWhole("peer-edited.ply") != map.editedFile) state.SkipWithError("the peer wrote other bytes");
  state.counters["bytes"] = static_cast<double>(map.editedFile.size());
}

BENCHMARK(SaveLoadedMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteLoadedMeshBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveEditedMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteEditedMeshBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"map.ply save / write of its bytes, loaded", "SaveLoadedMesh", "WriteLoadedMeshBytes", 3.0},
       {"map.ply save / write of its bytes, one face taken", "SaveEditedMesh", "WriteEditedMeshBytes", 0.0}});
}
