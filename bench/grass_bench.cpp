// The grass of a 512 x 512-cell map (every cell with a two-triangle blade,
// turned cell by cell) on the recording back end with the sample game
// folder's shaders:
// - building every cluster (templates, placement, lighting, one mesh each);
// - one frame's draw after the camera moved (the visible clusters chosen,
//   their cells in range sorted far to near and their indices uploaded, one
//   primitive queued per mesh), beside
// - the plain way: the same visible cells' vertices copied unsorted into one
//   vertex buffer each frame, and one primitive queued;
// - one frame's draw with the camera still (nothing rebuilt).
// The counters give the clusters, their meshes, the visible clusters, the
// cells drawn and the vertices the plain way uploads: they must not change
// between runs.
//
//   taskset -c 2 build/bench/grass_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/console.h"
#include "core/tag.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "platform/d3d9/recording_direct3d.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/image/bitmap_manager.h"
#include "render/layer_registry.h"
#include "render/lights.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "render/video_settings.h"
#include "sample_data.h"
#include "scene/grass/grass.h"
#include "scene/grass/grass_draw.h"
#include "side_by_side.h"
#include "testsupport/io/memory_storage.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/tests/ply_writer.h"

namespace {

constexpr int kCells = 512;

// A 10 x 10 upright blade: four vertices, two triangles.
std::string BladeBytes() {
  ViewTests::ePlyWriter w;
  w.Bounds(-5, 0, 0, 5, 0, 10).Mesh(0x142, 0, 2, 0x1).Str("/texture/grass/blades").Vert(4, 24, 0);
  w.Position(-5, 0, 0).U32(0xFF808080).F32(0).F32(1);
  w.Position(5, 0, 0).U32(0xFF808080).F32(1).F32(1);
  w.Position(-5, 0, 10).U32(0xFFFFFFFF).F32(0).F32(0);
  w.Position(5, 0, 10).U32(0xFFFFFFFF).F32(1).F32(0);
  w.Tag("INDX").U32(6);
  for (const uint16_t index : {0, 1, 2, 2, 1, 3}) w.U16(index);
  return w.Bytes();
}

std::string SolidTga(int size, uint32_t argb) {
  std::string file(18, '\0');
  file[2] = 2;
  file[12] = static_cast<char>(size);
  file[14] = static_cast<char>(size);
  file[16] = 32;
  file[17] = 0x28;
  for (int i = 0; i < size * size; ++i) {
    for (int b = 0; b < 4; ++b) file.push_back(static_cast<char>((argb >> (8 * b)) & 0xFF));
  }
  return file;
}

void AimAt(float x) {
  eCamera& camera = eCamera::Perspective();
  camera.SetViewport(Vec2(1024, 768));
  camera.SetFieldOfView(0.8f);
  camera.SetLookAt(Vec3(x, 4400, 500), Vec3(x, 5000, 0), 0, false);
}

class eGrassBench {
 public:
  eGrassBench() {
    std::filesystem::current_path(Bench::SampleDataFolder());
    IO::Repository::Clear();
    IO::Repository::Mount("resource/", "resource/");
    Core::FindVariable("r_cacheGeneratedShaders")->SetBool(false);
    direct3d_ =
        tRef<D3D9::eRecordingDirect3D>(new D3D9::eRecordingDirect3D(D3D9::eRecordingScript::Default()), kAdoptRef);
    D3D9::ePresentParameters parameters;
    parameters.backBufferWidth = 1024;
    parameters.backBufferHeight = 768;
    parameters.backBufferFormat = D3D9::FMT_X8R8G8B8;
    parameters.windowed = 1;
    (void)direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 1, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_);
    Render::CreateDevice(device_.Get());
    Render::InitLights();
    Render::VideoSettings().grassEnabled = true;

    IoTests::PutMemoryFile("resource/texture/grass/blades.tga", SolidTga(16, 0xFF30C030));
    Bitmap::BuildCommonTexture(eTag("grass"), 0x102, {Bitmap::LoadBitmap("/texture/grass/blades")});
    std::string bytes = BladeBytes();
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Skip(4);
    tRef<ePolyMesh> mesh(new ePolyMesh(), kAdoptRef);
    mesh->LoadPly(stream);
    tRef<ePolyView> view(new ePolyView(), kAdoptRef);
    view->SetMesh(tRef<eMultiMesh>(mesh.Get()));
    tRef<eEntity> blade(new eEntity(), kAdoptRef);
    blade->GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
    Entity::Raw::eDescs::Table()["blade"] = {"/entity/blade.def", blade};
    IoTests::PutMemoryFile("resource/set/grass.set", R"({grass {"meadow" {models {"blade"}}}})");
    Scene::Grass::LoadPatterns();
    context.Init(true);
  }
  ~eGrassBench() {
    context.Destroy();
    Scene::Grass::ClearPatterns();
    Entity::Raw::eDescs::Clear(true);
    Bitmap::ReleaseCommonTextures();
    Render::DeleteDevice();
    IO::Repository::Clear();
  }
  eGrassBench(const eGrassBench&) = delete;
  eGrassBench& operator=(const eGrassBench&) = delete;

  // A full map, clusters not yet built.
  static tRef<Scene::Grass::eManager> Map() {
    tRef<Scene::Grass::eManager> grass(new Scene::Grass::eManager(), kAdoptRef);
    grass->Reset(Box2(Vec2(0, 0), Vec2(20.0f * kCells, 20.0f * kCells)));
    for (int y = 0; y < kCells; ++y) {
      for (int x = 0; x < kCells; ++x) {
        const auto turn = static_cast<uint32_t>((x * 37 + y * 11) & 0xFF);
        grass->SetCell(x, y, Scene::Grass::kHasGrass | (turn << Scene::Grass::kRotationShift));
      }
    }
    return grass;
  }

  Render::eContext context;

 private:
  tRef<D3D9::eRecordingDirect3D> direct3d_;
  tRef<D3D9::eDevice9> device_;
};

eGrassBench& TheBench() {
  static eGrassBench bench;
  return bench;
}

// The built map the draws share.
Scene::Grass::eManager& Built() {
  static tRef<Scene::Grass::eManager> grass = [] {
    TheBench();
    tRef<Scene::Grass::eManager> made = eGrassBench::Map();
    made->UpdateArea(made->GetGrid());
    return made;
  }();
  return *grass;
}

void BM_BuildAllClusters(benchmark::State& state) {
  TheBench();
  Scene::Grass::eManager::eDrawStats stats;
  for (auto _ : state) {
    state.PauseTiming();
    tRef<Scene::Grass::eManager> grass = eGrassBench::Map();
    state.ResumeTiming();
    grass->UpdateArea(grass->GetGrid());
    state.PauseTiming();
    stats = grass->GetDrawStats();
    grass = tRef<Scene::Grass::eManager>();
    state.ResumeTiming();
  }
  state.counters["clusters"] = stats.clusters;
  state.counters["meshes"] = stats.meshes;
}
BENCHMARK(BM_BuildAllClusters)->Unit(benchmark::kMillisecond);

void BM_RenderMovedCamera(benchmark::State& state) {
  eGrassBench& bench = TheBench();
  Scene::Grass::eManager& grass = Built();
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AimAt(frame++ % 2 ? 5120.0f : 5125.0f);
    state.ResumeTiming();
    grass.Render(bench.context);
    state.PauseTiming();
    bench.context.ClearLayers();
    state.ResumeTiming();
  }
  const Scene::Grass::eManager::eDrawStats stats = grass.GetDrawStats();
  state.counters["visible_clusters"] = stats.visibleClusters;
  state.counters["drawn_cells"] = stats.drawnCells;
}
BENCHMARK(BM_RenderMovedCamera)->Unit(benchmark::kMicrosecond);

void BM_RenderStillCamera(benchmark::State& state) {
  eGrassBench& bench = TheBench();
  Scene::Grass::eManager& grass = Built();
  AimAt(5120.0f);
  grass.Render(bench.context);
  bench.context.ClearLayers();
  const int rebuilds = grass.GetDrawStats().rebuilds;
  for (auto _ : state) {
    grass.Render(bench.context);
    state.PauseTiming();
    bench.context.ClearLayers();
    state.ResumeTiming();
  }
  state.counters["rebuilds"] = grass.GetDrawStats().rebuilds - rebuilds;
}
BENCHMARK(BM_RenderStillCamera)->Unit(benchmark::kMicrosecond);

// The plain way: the visible cells' vertices (as the clusters hold them)
// copied in cell order into one vertex buffer each frame, one primitive.
void BM_UploadUnsorted(benchmark::State& state) {
  TheBench();
  Scene::Grass::eManager& grass = Built();
  AimAt(5120.0f);
  grass.Render(TheBench().context);
  TheBench().context.ClearLayers();
  // The same cells the draw chose, each a blade's four vertices.
  std::vector<Scene::Grass::eVertex> source;
  const Scene::Grass::eCellRect grid = grass.GetGrid();
  for (int cy = Scene::Grass::ClusterOf(grid.y0); cy <= Scene::Grass::ClusterOf(grid.y1 - 1); ++cy) {
    for (int cx = Scene::Grass::ClusterOf(grid.x0); cx <= Scene::Grass::ClusterOf(grid.x1 - 1); ++cx) {
      for (size_t i = 0; i < grass.GetDrawOrder(cx, cy).size() * 4; ++i) source.emplace_back();
    }
  }
  const auto count = static_cast<int32_t>(source.size());
  tRef<Scene::Grass::eGrassMesh> mesh(new Scene::Grass::eGrassMesh(), kAdoptRef);
  mesh->Create(Scene::Grass::kVertexFormat, count, count / 4 * 6);
  for (auto _ : state) {
    void* locked = mesh->LockVertices(eVideoMesh::LockWrite, 0, 0);
    if (locked) std::memcpy(locked, source.data(), source.size() * sizeof(Scene::Grass::eVertex));
    mesh->UnlockVertices();
    auto* primitive = new Render::ePrimitive();
    primitive->layer = Render::LAYER_ALPHA;
    primitive->mesh = mesh;
    primitive->SetMaterial(grass.GetMaterial());
    primitive->primitiveCount = count / 2;
    primitive->vertexCount = count;
    primitive->vertexFormat = Scene::Grass::kVertexFormat;
    primitive->shaderKey = grass.GetMaterial()->GetShaderKey(Render::eMaterial::KeyVertexColour);
    grass.GetMaterial()->PreparePrimitive(*primitive);
    primitive->Submit(TheBench().context);
    state.PauseTiming();
    TheBench().context.ClearLayers();
    state.ResumeTiming();
  }
  state.counters["vertices"] = count;
}
BENCHMARK(BM_UploadUnsorted)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // No goal: the draw of a moved camera sorts and uploads indices where the
  // plain way copies every vertex; the still camera costs only the queueing.
  return Bench::RunSideBySide(
      argc, argv,
      {{"draw, camera moved / unsorted upload", "BM_RenderMovedCamera", "BM_UploadUnsorted", 0},
       {"draw, camera still / unsorted upload", "BM_RenderStillCamera", "BM_UploadUnsorted", 0}});
}
