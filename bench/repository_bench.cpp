// Mounting a pack of 30,000 members into the repository and looking its
// names up, beside the same work through libzip (when it is installed):
// opening the archive and reading its directory, then locating each name.
// Reading deflated members of 16 KB, 1 MB and 8 MB through the repository,
// beside zlib inflating the same compressed bytes straight from memory.
//
// The packs are generated once per run in a temporary folder: stored
// members of 64 bytes in 100 folders, and one of three deflated members of
// text, written by hand so that the benchmark needs no zip writer.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/posix_files.h"

#ifdef KESTRAND_LIBZIP_HEADER
// libzip's header shares its file name with minizip's, which the io area
// puts on the include path, so it is named by its full path.
#include KESTRAND_LIBZIP_HEADER
#endif

namespace {

constexpr int kMembers = 30000;
constexpr int kFolders = 100;
constexpr size_t kMemberSize = 64;

void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The member names, as they are stored in the pack ("dir007/file00042.dat").
const std::vector<std::string>& MemberNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> result;
    char name[64];
    for (int i = 0; i < kMembers; ++i) {
      std::snprintf(name, sizeof name, "Dir%03d/File%05d.dat", i % kFolders, i);
      result.push_back(name);
    }
    return result;
  }();
  return names;
}

// A plain zip of stored members: local headers with the data, the central
// directory, the end record.
std::string BuildPack() {
  std::string local;
  std::string central;
  for (size_t i = 0; i < MemberNames().size(); ++i) {
    const std::string& name = MemberNames()[i];
    std::string data(kMemberSize, static_cast<char>('a' + i % 26));
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), kMemberSize));
    const uint32_t offset = static_cast<uint32_t>(local.size());
    Put32(local, 0x04034B50);
    Put16(local, 10);  // version needed
    Put16(local, 0);   // flags
    Put16(local, 0);   // stored
    Put32(local, 0);   // time and date
    Put32(local, crc);
    Put32(local, kMemberSize);
    Put32(local, kMemberSize);
    Put16(local, static_cast<uint32_t>(name.size()));
    Put16(local, 0);
    local += name;
    local += data;

    Put32(central, 0x02014B50);
    Put16(central, 20);  // made by
    Put16(central, 10);  // version needed
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, crc);
    Put32(central, kMemberSize);
    Put32(central, kMemberSize);
    Put16(central, static_cast<uint32_t>(name.size()));
    Put16(central, 0);  // extra
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central += name;
  }
  std::string pack = local + central;
  Put32(pack, 0x06054B50);
  Put16(pack, 0);
  Put16(pack, 0);
  Put16(pack, kMembers);
  Put16(pack, kMembers);
  Put32(pack, static_cast<uint32_t>(central.size()));
  Put32(pack, static_cast<uint32_t>(local.size()));
  Put16(pack, 0);
  return pack;
}

// --- one large deflated member ----------------------------------------------

constexpr size_t kLargeSize = size_t{8} << 20;

// Text of the kind packs hold (data files): lines of names and numbers, which
// deflate to about a third.
const std::string& LargeContent() {
  static const std::string content = [] {
    static const char* const kWords[] = {"entity", "placement", "health", "squad", "tank", "tree", "house"};
    std::mt19937 random(5);
    std::string text;
    char line[96];
    while (text.size() < kLargeSize) {
      std::snprintf(line, sizeof line, "{%s unit_%05u {pos %d.%03u %d.%03u} {health %u}}\n", kWords[random() % 7],
                    static_cast<unsigned>(random() % 100000), static_cast<int>(random() % 4000) - 2000,
                    static_cast<unsigned>(random() % 1000), static_cast<int>(random() % 4000) - 2000,
                    static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 100));
      text += line;
    }
    text.resize(kLargeSize);
    return text;
  }();
  return content;
}

// A member's raw deflate stream, as a zip stores it.
std::string Deflated(const std::string& content) {
  z_stream deflater{};
  if (deflateInit2(&deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    std::abort();
  }
  std::string out(deflateBound(&deflater, static_cast<uLong>(content.size())), '\0');
  deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  deflater.avail_in = static_cast<uInt>(content.size());
  deflater.next_out = reinterpret_cast<Bytef*>(out.data());
  deflater.avail_out = static_cast<uInt>(out.size());
  if (deflate(&deflater, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(deflater.total_out);
  deflateEnd(&deflater);
  return out;
}

// The members read whole: the first 16 KB, 1 MB and all 8 MB of the text.
constexpr size_t kMemberSizes[] = {size_t{16} << 10, size_t{1} << 20, kLargeSize};

std::string MemberFileName(size_t size) { return "member" + std::to_string(size) + ".set"; }

struct eDeflatedMember {
  std::string content;
  std::string deflated;
};

const eDeflatedMember& DeflatedMember(size_t size) {
  static const std::vector<eDeflatedMember> members = [] {
    std::vector<eDeflatedMember> result;
    for (const size_t memberSize : kMemberSizes) {
      const std::string content = LargeContent().substr(0, memberSize);
      result.push_back({content, Deflated(content)});
    }
    return result;
  }();
  for (size_t i = 0; i < std::size(kMemberSizes); ++i) {
    if (kMemberSizes[i] == size) return members[i];
  }
  std::abort();
}

// A pack of one deflated member of each size.
std::string BuildLargePack() {
  std::string pack;
  std::string central;
  for (const size_t size : kMemberSizes) {
    const std::string name = MemberFileName(size);
    const eDeflatedMember& member = DeflatedMember(size);
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(member.content.data()), static_cast<uInt>(member.content.size())));
    const auto offset = static_cast<uint32_t>(pack.size());
    Put32(pack, 0x04034B50);
    Put16(pack, 20);
    Put16(pack, 0);
    Put16(pack, 8);  // deflated
    Put32(pack, 0);
    Put32(pack, crc);
    Put32(pack, static_cast<uint32_t>(member.deflated.size()));
    Put32(pack, static_cast<uint32_t>(member.content.size()));
    Put16(pack, static_cast<uint32_t>(name.size()));
    Put16(pack, 0);
    pack += name;
    pack += member.deflated;
    Put32(central, 0x02014B50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, 8);
    Put32(central, 0);
    Put32(central, crc);
    Put32(central, static_cast<uint32_t>(member.deflated.size()));
    Put32(central, static_cast<uint32_t>(member.content.size()));
    Put16(central, static_cast<uint32_t>(name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);  // the local header's offset
    central += name;
  }
  const auto centralOffset = static_cast<uint32_t>(pack.size());
  pack += central;
  Put32(pack, 0x06054B50);
  Put16(pack, 0);
  Put16(pack, 0);
  Put16(pack, static_cast<uint32_t>(std::size(kMemberSizes)));
  Put16(pack, static_cast<uint32_t>(std::size(kMemberSizes)));
  Put32(pack, static_cast<uint32_t>(central.size()));
  Put32(pack, centralOffset);
  Put16(pack, 0);
  return pack;
}

// A generated pack on disk, removed at exit. Mounting counts the pack's
// bytes, look-ups the bytes of the names looked up.
struct ePackFile {
  explicit ePackFile(const std::string& bytes) {
    char pattern[] = "/tmp/kestrand-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    path = folder + "/resource.pak";
    size = static_cast<int64_t>(bytes.size());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
    std::fclose(file);
  }
  ~ePackFile() {
    if (!Platform::DeleteFile(path) || !Platform::RemoveDirectory(folder)) {
      std::fprintf(stderr, "the benchmark's pack %s could not be removed\n", path.c_str());
    }
  }
  std::string folder;
  std::string path;
  int64_t size = 0;
};

const ePackFile& Pack() {
  static const ePackFile pack(BuildPack());
  return pack;
}

const ePackFile& LargePack() {
  static const ePackFile pack(BuildLargePack());
  return pack;
}

// The names as the program asks for them: game-data resource names.
const std::vector<eResourceName>& LookupNames() {
  static const std::vector<eResourceName> names = [] {
    std::vector<eResourceName> result;
    for (const std::string& member : MemberNames()) result.emplace_back("/" + member);
    return result;
  }();
  return names;
}

int64_t NameBytes() {
  int64_t bytes = 0;
  for (const std::string& member : MemberNames()) bytes += static_cast<int64_t>(member.size());
  return bytes;
}

void Count(benchmark::State& state, int64_t entries, int64_t bytes) {
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * entries);
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_RepositoryMountPack(benchmark::State& state) {
  const ePackFile& pack = Pack();
  for (auto _ : state) {
    IO::Repository::Clear();
    IO::Repository::Mount(pack.path, eResourceName::GetResourceRoot());
    benchmark::DoNotOptimize(IO::Repository::GetTable().size());
  }
  if (IO::Repository::GetTable().size() != static_cast<size_t>(kMembers)) state.SkipWithError("members missing");
  Count(state, kMembers, pack.size);
  IO::Repository::Clear();
}
BENCHMARK(BM_RepositoryMountPack)->Unit(benchmark::kMillisecond);

void BM_RepositoryLookupNames(benchmark::State& state) {
  IO::Repository::Clear();
  IO::Repository::Mount(Pack().path, eResourceName::GetResourceRoot());
  int64_t found = 0;
  for (auto _ : state) {
    for (const eResourceName& name : LookupNames()) found += IO::Repository::Exists(name) ? 1 : 0;
  }
  if (found != state.iterations() * kMembers) state.SkipWithError("names not found");
  Count(state, kMembers, NameBytes());
  IO::Repository::Clear();
}
BENCHMARK(BM_RepositoryLookupNames)->Unit(benchmark::kMillisecond);

// The same look-ups from the text as the pack spells it (capitals and all):
// each name is made and normalised before it is looked up.
void BM_RepositoryLookupSpelledNames(benchmark::State& state) {
  IO::Repository::Clear();
  IO::Repository::Mount(Pack().path, eResourceName::GetResourceRoot());
  std::vector<std::string> spelled;
  for (const std::string& member : MemberNames()) spelled.push_back("/" + member);
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& text : spelled) found += IO::Repository::Exists(eResourceName(text.c_str())) ? 1 : 0;
  }
  if (found != state.iterations() * kMembers) state.SkipWithError("names not found");
  Count(state, kMembers, NameBytes());
  IO::Repository::Clear();
}
BENCHMARK(BM_RepositoryLookupSpelledNames)->Unit(benchmark::kMillisecond);

// Opening a member through the repository and reading all of it (16 KB,
// 1 MB or 8 MB of text, deflated).
void BM_RepositoryReadMember(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  IO::Repository::Clear();
  IO::Repository::Mount(LargePack().path, eResourceName::GetResourceRoot());
  const eResourceName name(("/" + MemberFileName(size)).c_str());
  std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
  for (auto _ : state) {
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead);
    if (!stream || stream->GetLength() != static_cast<int32_t>(size)) {
      state.SkipWithError("the member cannot be opened");
      break;
    }
    stream->Read(out.get(), static_cast<int32_t>(size));
    benchmark::DoNotOptimize(out.get());
  }
  if (std::memcmp(out.get(), DeflatedMember(size).content.data(), size) != 0) state.SkipWithError("the member differs");
  Count(state, 1, static_cast<int64_t>(size));
  IO::Repository::Clear();
}
BENCHMARK(BM_RepositoryReadMember)->Unit(benchmark::kMicrosecond)->Arg(16 << 10)->Arg(1 << 20)->Arg(8 << 20);

// The peer: zlib inflating the same raw deflate bytes from memory into
// memory in one call, with no file, CRC or window in between.
void BM_ZlibInflateMember(benchmark::State& state) {
  const auto size = static_cast<size_t>(state.range(0));
  const std::string& deflated = DeflatedMember(size).deflated;
  std::unique_ptr<uint8_t[]> out(new uint8_t[size]);
  for (auto _ : state) {
    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK) {
      state.SkipWithError("zlib cannot start");
      break;
    }
    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    inflater.avail_in = static_cast<uInt>(deflated.size());
    inflater.next_out = out.get();
    inflater.avail_out = static_cast<uInt>(size);
    const int result = inflate(&inflater, Z_FINISH);
    inflateEnd(&inflater);
    if (result != Z_STREAM_END) state.SkipWithError("zlib cannot inflate");
    benchmark::DoNotOptimize(out.get());
  }
  if (std::memcmp(out.get(), DeflatedMember(size).content.data(), size) != 0) state.SkipWithError("the member differs");
  Count(state, 1, static_cast<int64_t>(size));
}
BENCHMARK(BM_ZlibInflateMember)->Unit(benchmark::kMicrosecond)->Arg(16 << 10)->Arg(1 << 20)->Arg(8 << 20);

// Mounting the pack and looking up every one of its 30,000 names, the whole
// job of making a pack's members available and finding them (the pack is
// unmounted again each time, as libzip's archive is discarded).
void BM_RepositoryMountAndLookUp(benchmark::State& state) {
  const ePackFile& pack = Pack();
  int64_t found = 0;
  for (auto _ : state) {
    IO::Repository::Clear();
    IO::Repository::Mount(pack.path, eResourceName::GetResourceRoot());
    for (const eResourceName& name : LookupNames()) found += IO::Repository::Exists(name) ? 1 : 0;
  }
  if (found != state.iterations() * kMembers) state.SkipWithError("names not found");
  Count(state, kMembers, pack.size);
  IO::Repository::Clear();
}
BENCHMARK(BM_RepositoryMountAndLookUp)->Unit(benchmark::kMillisecond);

#ifdef KESTRAND_LIBZIP_HEADER

void BM_LibzipOpenPack(benchmark::State& state) {
  const ePackFile& pack = Pack();
  for (auto _ : state) {
    int error = 0;
    zip_t* archive = zip_open(pack.path.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
      state.SkipWithError("libzip cannot open the pack");
      return;
    }
    benchmark::DoNotOptimize(zip_get_num_entries(archive, 0));
    zip_discard(archive);
  }
  Count(state, kMembers, pack.size);
}
BENCHMARK(BM_LibzipOpenPack)->Unit(benchmark::kMillisecond);

void BM_LibzipLookupNames(benchmark::State& state) {
  int error = 0;
  zip_t* archive = zip_open(Pack().path.c_str(), ZIP_RDONLY, &error);
  if (!archive) {
    state.SkipWithError("libzip cannot open the pack");
    return;
  }
  int64_t found = 0;
  for (auto _ : state) {
    // libzip gets each name as the pack spells it (its hashed look-up);
    // the repository gets the names the program asks with and normalises them.
    for (const std::string& member : MemberNames()) found += zip_name_locate(archive, member.c_str(), 0) >= 0 ? 1 : 0;
  }
  zip_discard(archive);
  if (found != state.iterations() * kMembers) state.SkipWithError("names not found");
  Count(state, kMembers, NameBytes());
}
BENCHMARK(BM_LibzipLookupNames)->Unit(benchmark::kMillisecond);

void BM_LibzipOpenAndLookUp(benchmark::State& state) {
  const ePackFile& pack = Pack();
  int64_t found = 0;
  for (auto _ : state) {
    int error = 0;
    zip_t* archive = zip_open(pack.path.c_str(), ZIP_RDONLY, &error);
    if (!archive) {
      state.SkipWithError("libzip cannot open the pack");
      return;
    }
    for (const std::string& member : MemberNames()) found += zip_name_locate(archive, member.c_str(), 0) >= 0 ? 1 : 0;
    zip_discard(archive);
  }
  if (found != state.iterations() * kMembers) state.SkipWithError("names not found");
  Count(state, kMembers, pack.size);
}
BENCHMARK(BM_LibzipOpenAndLookUp)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
