// Image files into surfaces: a 1024 x 1024 DDS file (DXT1 or DXT5) and a
// JPEG of the same picture loaded into an A8R8G8B8 surface of the same size,
// beside libsquish decoding the same blocks into RGBA bytes and TurboJPEG
// decoding the same file into BGRX bytes (each when it is installed); and
// 32- and 24-bit TGA files of the picture read from the disk through the
// repository into the renderer's surface by its image reader, beside a plain
// loop that reads the same file and copies (or widens) its rows, flipped,
// into a surface of the same kind. The TGA benchmarks fail when the two
// surfaces differ.
//
// The picture is made here from a fixed formula (soft gradients with a few
// hard edges and an alpha ramp), its blocks encoded by the Direct3D layer's
// own block codec and its JPEG by the layer's own encoder at quality 90, so
// every library reads the same bytes. Beside its time each benchmark reports
// the pixels it produced per run and a sum over them that does not depend on
// the machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/repository.h"
#include "io/resource_name.h"
#include "platform/d3d9/block_codec.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3dx/color_image.h"
#include "platform/d3dx/d3dx.h"
#include "platform/d3dx/jpeg_codec.h"
#include "platform/posix_files.h"
#include "render/image/image.h"
#include "render/render_device.h"
#include "render/surface.h"

#ifdef KESTRAND_HAVE_SQUISH
#include <squish.h>
#endif
#ifdef KESTRAND_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

using namespace D3D9;

constexpr uint32_t kSide = 1024;
constexpr uint32_t kDxt1 = 0x31545844;  // "DXT1"
constexpr uint32_t kDxt5 = 0x35545844;  // "DXT5"

uint32_t PictureAt(uint32_t x, uint32_t y) {
  const uint32_t r = (x * 255 / kSide) ^ ((y / 64) % 2 ? 0x40 : 0);
  const uint32_t g = (y * 255 / kSide + x / 8) & 0xFF;
  const uint32_t b = ((x + y) / 3) & 0xFF;
  const uint32_t a = (x / 4) & 0xFF;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

std::vector<uint8_t> MakeDds(eFormat format, uint32_t fourCC) {
  const uint32_t blockBytes = format == FMT_DXT1 ? 8 : 16;
  std::vector<uint8_t> file(128 + static_cast<size_t>(kSide / 4) * (kSide / 4) * blockBytes, 0);
  const auto put = [&](size_t offset, uint32_t value) { std::memcpy(&file[offset], &value, 4); };
  std::memcpy(file.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x1007);
  put(12, kSide);
  put(16, kSide);
  put(76, 32);
  put(80, 0x4);
  put(84, fourCC);
  put(108, 0x1000);
  uint8_t* block = file.data() + 128;
  uint32_t texels[16];
  for (uint32_t by = 0; by < kSide / 4; ++by) {
    for (uint32_t bx = 0; bx < kSide / 4; ++bx, block += blockBytes) {
      for (uint32_t i = 0; i < 16; ++i) texels[i] = PictureAt(bx * 4 + i % 4, by * 4 + i / 4);
      EncodeBlock(format, texels, block);
    }
  }
  return file;
}

const std::vector<uint8_t>& Dds(int kind) {
  static const std::vector<uint8_t> dxt1 = MakeDds(FMT_DXT1, kDxt1);
  static const std::vector<uint8_t> dxt5 = MakeDds(FMT_DXT5, kDxt5);
  return kind == 1 ? dxt1 : dxt5;
}

const std::vector<uint8_t>& Jpeg() {
  static const std::vector<uint8_t> bytes = [] {
    D3DX::eColorImage image;
    image.Allocate(kSide, kSide);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) image.At(x, y) = PictureAt(x, y);
    }
    std::vector<uint8_t> out;
    std::string error;
    if (!D3DX::EncodeJpeg(image, 90, out, error)) out.clear();
    return out;
  }();
  return bytes;
}

// A recording device and one A8R8G8B8 surface the size of the picture.
struct eTarget {
  tRef<eDirect3D9> direct3d;
  tRef<eDevice9> device;
  tRef<eSurface9> surface;

  eTarget() {
    direct3d = tRef<eDirect3D9>(new eRecordingDirect3D(), kAdoptRef);
    ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.deviceWindow = 1;
    (void)direct3d->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device);
    if (device) (void)device->CreateOffscreenPlainSurface(kSide, kSide, FMT_A8R8G8B8, POOL_SYSTEMMEM, surface);
  }

  uint64_t Sum() const {
    eLockedRect locked;
    if (!surface || Failed(surface->LockRect(locked, nullptr, LOCK_READONLY))) return 0;
    uint64_t sum = 0;
    for (uint32_t y = 0; y < kSide; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) + y * locked.pitch);
      for (uint32_t x = 0; x < kSide; ++x) sum += row[x];
    }
    surface->UnlockRect();
    return sum;
  }
};

void Report(benchmark::State& state, uint64_t sum) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
  state.counters["pixels"] = static_cast<double>(kSide) * kSide;
  state.counters["sum"] = static_cast<double>(sum);
}

void BM_DdsIntoSurface(benchmark::State& state) {
  const std::vector<uint8_t>& file = Dds(static_cast<int>(state.range(0)));
  eTarget target;
  if (!target.surface) {
    state.SkipWithError("no surface");
    return;
  }
  for (auto _ : state) {
    if (Failed(D3DX::LoadSurfaceFromFileInMemory(target.surface.Get(), nullptr, nullptr, file.data(),
                                                 static_cast<uint32_t>(file.size()), nullptr, D3DX::DEFAULT, 0,
                                                 nullptr))) {
      state.SkipWithError("the DDS file was refused");
      return;
    }
  }
  Report(state, target.Sum());
}
BENCHMARK(BM_DdsIntoSurface)->ArgName("dxt")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_JpegIntoSurface(benchmark::State& state) {
  const std::vector<uint8_t>& file = Jpeg();
  eTarget target;
  if (!target.surface || file.empty()) {
    state.SkipWithError("no surface or no JPEG");
    return;
  }
  for (auto _ : state) {
    if (Failed(D3DX::LoadSurfaceFromFileInMemory(target.surface.Get(), nullptr, nullptr, file.data(),
                                                 static_cast<uint32_t>(file.size()), nullptr, D3DX::DEFAULT, 0,
                                                 nullptr))) {
      state.SkipWithError("the JPEG file was refused");
      return;
    }
  }
  Report(state, target.Sum());
}
BENCHMARK(BM_JpegIntoSurface)->Unit(benchmark::kMillisecond);

// --- TGA files into the renderer's surfaces ----------------------------------------------

// The game folder of the TGA benchmarks: a temporary folder holding
// "resource/bench/picture32.tga" and "picture24.tga", bottom row first as
// the format stores them, mounted as the repository's game tree; and the
// render device over a recording device that keeps no log.
class eTgaFolder {
 public:
  eTgaFolder() {
    char pattern[] = "/tmp/kestrand-image-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    if (!Platform::MakeDirectories(folder_ + "/resource/bench/")) return;
    for (int bits : {32, 24}) {
      if (!Write(folder_ + "/resource/bench/" + Name(bits), MakeTga(bits))) return;
    }
    saved_ = Platform::GetCurrentDirectory();
    if (!Platform::SetCurrentDirectory(folder_)) return;
    IO::Repository::Clear();
    IO::Repository::Mount("resource/", "resource/");
    direct3d_ = tRef<eRecordingDirect3D>(new eRecordingDirect3D(), kAdoptRef);
    direct3d_->Log().SetRecording(false);
    ePresentParameters parameters;
    parameters.backBufferWidth = 64;
    parameters.backBufferHeight = 64;
    parameters.backBufferFormat = FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.deviceWindow = 1;
    if (Failed(direct3d_->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_))) {
      return;
    }
    Render::CreateDevice(device_.Get());
    ready_ = true;
  }
  // At exit only the files go: the renderer and the repository end with the
  // process.
  ~eTgaFolder() {
    if (!saved_.empty()) static_cast<void>(Platform::SetCurrentDirectory(saved_));
    for (int bits : {32, 24}) static_cast<void>(Platform::DeleteFile(Path(bits)));
    static_cast<void>(Platform::RemoveDirectory(folder_ + "/resource/bench"));
    static_cast<void>(Platform::RemoveDirectory(folder_ + "/resource"));
    static_cast<void>(Platform::RemoveDirectory(folder_));
  }
  eTgaFolder(const eTgaFolder&) = delete;
  eTgaFolder& operator=(const eTgaFolder&) = delete;

  bool Ready() const { return ready_; }
  static std::string Name(int bits) { return "picture" + std::to_string(bits) + ".tga"; }
  std::string Path(int bits) const { return folder_ + "/resource/bench/" + Name(bits); }

 private:
  static std::vector<uint8_t> MakeTga(int bits) {
    const uint32_t bytes = static_cast<uint32_t>(bits) / 8;
    std::vector<uint8_t> file(18 + static_cast<size_t>(kSide) * kSide * bytes);
    file[2] = 2;
    file[12] = kSide & 0xFF;
    file[13] = kSide >> 8;
    file[14] = kSide & 0xFF;
    file[15] = kSide >> 8;
    file[16] = static_cast<uint8_t>(bits);
    file[17] = bits == 32 ? 8 : 0;  // attribute bits; bottom row first
    uint8_t* at = file.data() + 18;
    for (uint32_t row = 0; row < kSide; ++row) {
      const uint32_t y = kSide - 1 - row;
      for (uint32_t x = 0; x < kSide; ++x, at += bytes) {
        const uint32_t argb = PictureAt(x, y);
        for (uint32_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(argb >> (8 * i));
      }
    }
    return file;
  }
  static bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    Platform::eFile file;
    return file.Open(path, Platform::eFile::Write | Platform::eFile::Create | Platform::eFile::Truncate) &&
           file.WriteAt(0, bytes.data(), static_cast<int64_t>(bytes.size())) && file.Close();
  }

  std::string folder_;
  std::string saved_;
  tRef<eRecordingDirect3D> direct3d_;
  tRef<eDevice9> device_;
  bool ready_ = false;
};

eTgaFolder& TgaFolder() {
  static eTgaFolder folder;
  return folder;
}

tRef<Render::eSurface> TgaSurface() {
  return tRef<Render::eSurface>(
      new Render::eSurface({kSide, kSide}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, 2), kAdoptRef);
}

// The surface's pixels, row by row, and their sum.
std::vector<uint32_t> TgaPixels(Render::eSurface& surface) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  if (surface.Lock() != OK) return {};
  for (uint32_t y = 0; y < kSide; ++y) {
    std::memcpy(&pixels[y * kSide], surface.GetPixels() + static_cast<size_t>(y) * surface.GetPitch(), kSide * 4);
  }
  surface.Unlock();
  return pixels;
}
uint64_t Sum(const std::vector<uint32_t>& pixels) {
  uint64_t sum = 0;
  for (uint32_t pixel : pixels) sum += pixel;
  return sum;
}

// The peer: the whole file read into a buffer with one read, its rows
// copied (32 bits) or widened with opaque alpha (24 bits) into the locked
// surface, the bottom stored row into the top of the surface last.
bool PlainTgaIntoSurface(const std::string& path, int bits, uint8_t* buffer, size_t size, Render::eSurface& surface) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = ::read(fd, buffer, size);
  ::close(fd);
  if (got != static_cast<ssize_t>(size) || surface.Lock() != OK) return false;
  const uint32_t bytes = static_cast<uint32_t>(bits) / 8;
  for (uint32_t row = 0; row < kSide; ++row) {
    const uint8_t* in = buffer + 18 + static_cast<size_t>(row) * kSide * bytes;
    uint8_t* out = surface.GetPixels() + static_cast<size_t>(kSide - 1 - row) * surface.GetPitch();
    if (bits == 32) {
      std::memcpy(out, in, kSide * 4);
      continue;
    }
    for (uint32_t x = 0; x < kSide; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 0xFF;
    }
  }
  surface.Unlock();
  return true;
}

// What the peer makes of the file: the output both benchmarks must give.
const std::vector<uint32_t>& PlainTgaPixels(int bits) {
  static std::vector<uint32_t> pixels[2];
  std::vector<uint32_t>& made = pixels[bits == 32 ? 0 : 1];
  if (made.empty() && TgaFolder().Ready()) {
    const size_t size = 18 + static_cast<size_t>(kSide) * kSide * static_cast<uint32_t>(bits) / 8;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
    tRef<Render::eSurface> surface = TgaSurface();
    if (PlainTgaIntoSurface(TgaFolder().Path(bits), bits, buffer.get(), size, *surface)) made = TgaPixels(*surface);
  }
  return made;
}

void TgaReport(benchmark::State& state, int bits, Render::eSurface& surface) {
  const std::vector<uint32_t> pixels = TgaPixels(surface);
  if (pixels != PlainTgaPixels(bits)) state.SkipWithError("the surfaces of the reader and the plain loop differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * bits / 8);
  state.counters["pixels"] = static_cast<double>(kSide) * kSide;
  state.counters["sum"] = static_cast<double>(Sum(pixels));
}

void BM_TgaIntoSurface(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  if (!TgaFolder().Ready()) {
    state.SkipWithError("no game folder or render device");
    return;
  }
  tRef<Render::eSurface> surface = TgaSurface();
  const eResourceName name("/bench/" + eTgaFolder::Name(bits));
  for (auto _ : state) {
    std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImage(name, false);
    image->Load(*surface, Rect(0, 0, kSide, kSide));
  }
  TgaReport(state, bits, *surface);
}
BENCHMARK(BM_TgaIntoSurface)->ArgName("bits")->Arg(32)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_TgaPlainLoop(benchmark::State& state) {
  const int bits = static_cast<int>(state.range(0));
  if (!TgaFolder().Ready()) {
    state.SkipWithError("no game folder or render device");
    return;
  }
  tRef<Render::eSurface> surface = TgaSurface();
  const size_t size = 18 + static_cast<size_t>(kSide) * kSide * static_cast<uint32_t>(bits) / 8;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
  for (auto _ : state) {
    if (!PlainTgaIntoSurface(TgaFolder().Path(bits), bits, buffer.get(), size, *surface)) {
      state.SkipWithError("the file was not read");
      return;
    }
  }
  TgaReport(state, bits, *surface);
}
BENCHMARK(BM_TgaPlainLoop)->ArgName("bits")->Arg(32)->Arg(24)->Unit(benchmark::kMillisecond);

#ifdef KESTRAND_HAVE_SQUISH

void BM_SquishDecode(benchmark::State& state) {
  const std::vector<uint8_t>& file = Dds(static_cast<int>(state.range(0)));
  const int flags = state.range(0) == 1 ? squish::kDxt1 : squish::kDxt5;
  std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
  for (auto _ : state) {
    squish::DecompressImage(rgba.data(), kSide, kSide, file.data() + 128, flags);
    benchmark::DoNotOptimize(rgba.data());
  }
  uint64_t sum = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // As A8R8G8B8 words, to compare with the surface's sum.
    sum += (uint32_t{rgba[i + 3]} << 24) | (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
  }
  Report(state, sum);
}
BENCHMARK(BM_SquishDecode)->ArgName("dxt")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

#endif

#ifdef KESTRAND_HAVE_TURBOJPEG

void BM_TurboJpegDecode(benchmark::State& state) {
  const std::vector<uint8_t>& file = Jpeg();
  tjhandle handle = tjInitDecompress();
  std::vector<uint8_t> bgrx(static_cast<size_t>(kSide) * kSide * 4);
  for (auto _ : state) {
    if (tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), bgrx.data(), kSide, 0, kSide,
                      TJPF_BGRX, 0) != 0) {
      state.SkipWithError("TurboJPEG refused the file");
      break;
    }
    benchmark::DoNotOptimize(bgrx.data());
  }
  tjDestroy(handle);
  uint64_t sum = 0;
  for (size_t i = 0; i < bgrx.size(); i += 4) {
    sum += 0xFF000000u | (uint32_t{bgrx[i + 2]} << 16) | (uint32_t{bgrx[i + 1]} << 8) | bgrx[i];
  }
  Report(state, sum);
}
BENCHMARK(BM_TurboJpegDecode)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
