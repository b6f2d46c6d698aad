// libFuzzer target: arbitrary bytes through the io area's readers of outside
// files. Every input must end normally or with the fatal error
// (Error::eError); a crash, a hang, a sanitizer report, a work-context or
// current-folder stack left unbalanced, or a broken property below is a
// finding.
//
// The first byte chooses the reader (modulo 8), the rest is the file:
//   0 a pack mounted as "resource.pak", every member read
//   1 the same pack enciphered with the process key first, so that the
//     deciphering stream hands the zip reader the fuzzed bytes
//   2 the pack as patch "1.pat" with its ".patch" description applied
//   3 the pack as "localization.pak" below the game tree, then the texts
//     loaded from it
//   4 the key tree file
//   5 a language file, loaded into the text table, then saved, read back
//     and saved again
//   6 a command file, run line by line
//   7 a resource name, read with a current folder chosen by the next byte
// Properties: every entry a pack registers lies below the key it was mounted
// under; every name that converts to a disk path stays inside its root; a
// saved language file read back saves the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "io/active_template.h"
#include "io/buffer_stream.h"
#include "io/file_crypt_stream.h"
#include "io/file_system.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/rijndael.h"
#include "io/sdl_reader.h"
#include "io/storage.h"
#include "io/zip_storage.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

std::string g_folder;  // the run's own folder, the working folder too

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

std::string ReadDiskFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Every entry below the key, every member read through, strictly and not.
void ReadEverything(const std::string& key) {
  std::vector<std::string> keys;
  for (const auto& [name, storage] : IO::Repository::GetTable()) {
    if (name.compare(0, key.size(), key) != 0) Finding("an entry outside the mounted tree", name);
    keys.push_back(name);
  }
  std::vector<uint8_t> bytes(4096);
  for (const std::string& name : keys) {
    const auto found = IO::Repository::GetTable().find(name);
    if (found == IO::Repository::GetTable().end()) continue;
    for (const uint16_t mode :
         {uint16_t{IO::eStream::ModeRead}, uint16_t{IO::eStream::ModeRead | IO::eStream::Strict}}) {
      try {
        std::unique_ptr<IO::eStream> stream = found->second->Open(mode);
        if (!stream) continue;
        for (int i = 0; i < 64 && !stream->HasFlags(IO::eStream::PastEnd); ++i) {
          stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        }
        stream->Seek(0, 0);
        stream->Skip(stream->GetLength() / 2);
        stream->Read(bytes.data(), 16);
      } catch (const Error::eError&) {
        // A damaged member under Strict.
      }
    }
  }
}

// The pack, enciphered block by block with the process key; a tail shorter
// than a block is kept as it is.
std::string Encipher(const std::string& plain) {
  std::string out = plain;
  const Rijndael::eContext& cipher = IO::eFileCryptStream::GetCipher();
  for (size_t at = 0; at + Rijndael::BlockSize <= out.size(); at += Rijndael::BlockSize) {
    uint8_t block[Rijndael::BlockSize];
    Rijndael::EncryptBlock(cipher, block, reinterpret_cast<const uint8_t*>(plain.data() + at));
    out.replace(at, Rijndael::BlockSize, reinterpret_cast<const char*>(block), Rijndael::BlockSize);
  }
  // Zip's signature at the start would skip the deciphering.
  if (out.size() >= 2 && out[0] == 'P' && out[1] == 'K') out[0] = 'Q';
  return out;
}

// The texts read from the language file, saved, read back from the saved
// file and saved again: the two saves must be the same bytes.
void SaveTextsTwice() {
  eRegistry::eKey("editor/text_path").GetOrCreateNode()->value = "//saved/";
  const std::string saved = g_folder + "saved/fuzz.lng";
  std::remove(saved.c_str());
  Core::SaveTexts("fuzz");
  const std::string first = ReadDiskFile(saved);
  Core::ResetTextsForTests();
  eSDLReader reader(eResourceName("//saved/fuzz.lng"), "tags");
  Core::ReadTextBlock(reader, "fuzz");
  reader.Close();
  Core::SaveTexts("fuzz");
  const std::string second = ReadDiskFile(saved);
  if (first != second) Finding("a saved language file saves differently once read back", first + "\n---\n" + second);
}

void Walk(const eRegistry::eNode& node, int depth) {
  if (depth > eRegistry::eNode::kMaxLoadDepth + 8) Finding("a key tree deeper than its load bound", node.name);
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    if (const eRegistry::eNode* child = node.GetChild(static_cast<int>(i))) Walk(*child, depth + 1);
  }
}

// Lexically: no component leaves the start of the path, and the path is
// not absolute.
bool StaysInside(const std::string& path, const std::string& root) {
  if (path.compare(0, root.size(), root) != 0) return false;
  int depth = 0;
  size_t at = root.size();
  if (root.empty() && !path.empty() && path[0] == '/') return false;
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    const std::string part = path.substr(at, next - at);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    at = next + 1;
  }
  return true;
}

void ResourceName(const std::string& text, uint8_t folderChoice) {
  static const char* const kFolders[] = {"", "resource/set/", "resource/a/b/", "maps/x/"};
  const std::string folder = kFolders[folderChoice % 4];
  if (!folder.empty()) IO::System::PushPath(folder);
  try {
    const eResourceName name(text);
    std::string path;
    if (name.TryToFileName(path)) {
      const std::string& n = name.str();
      std::string root;
      if (n.rfind("//", 0) == 0) {
        root = "";
      } else if (n.rfind("@", 0) == 0) {
        root = eResourceName::GetUserRoot();
      } else if (n.rfind("/", 0) == 0) {
        root = eResourceName::GetResourceRoot();
      } else {
        // Relative to the current folder, and may climb from it up to the
        // working folder, not above.
        root = "";
      }
      if (!StaysInside(path, root)) Finding("a name leaves its root", "'" + text + "' -> '" + path + "'");
      (void)name.GetRepositoryKey();
    }
  } catch (const Error::eError&) {
    // A name refused with the fatal error.
  }
  if (!folder.empty()) IO::System::PopPath();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Whatever the readers write (a command file may ask for files) stays in
  // the run's folder.
  g_folder = CoreTests::PrepareFuzzRun("io");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 8;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  IO::Repository::Clear();
  // Each input meets only its own files.
  for (const char* file : {"resource.pak", "1.pat", "localization.pak"}) std::remove((g_folder + file).c_str());
  const std::string root = eResourceName::GetResourceRoot();
  try {
    switch (mode) {
      case 0:
        WriteFile(g_folder + "resource.pak", bytes);
        IO::Repository::MountZip(g_folder + "resource.pak", root);
        ReadEverything(root);
        break;
      case 1:
        WriteFile(g_folder + "resource.pak", Encipher(bytes));
        IO::Repository::MountZip(g_folder + "resource.pak", root);
        ReadEverything(root);
        break;
      case 2:
        WriteFile(g_folder + "1.pat", bytes);
        IO::MountPatches(g_folder, root, 1);
        ReadEverything(root);
        break;
      case 3:
        WriteFile(g_folder + "localization.pak", bytes);
        IO::MountResources(g_folder, 0);
        ReadEverything(root);
        Core::LoadTexts();
        break;
      case 4:
        IoTests::PutMemoryFile("resource/set/registry.reg", bytes);
        eRegistry::LoadFile(eResourceName(eRegistry::kFileName));
        Walk(eRegistry::GetRoot(), 0);
        break;
      case 5:
        IoTests::PutMemoryFile("resource/interface/text/fuzz.lng", bytes);
        Core::LoadTexts();
        (void)Core::GetText("fuzz/a");
        SaveTextsTwice();
        break;
      case 6:
        IoTests::PutMemoryFile("resource/at/fuzz.at", bytes);
        IoTests::PutMemoryFile("resource/at/other.at", "$x 1\nexec \"other.at\"\n");
        (void)ActiveTemplate::ExecuteFile("fuzz.at");
        break;
      case 7:
        ResourceName(bytes.size() > 1 ? bytes.substr(1) : bytes, bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]));
        break;
    }
  } catch (const Error::eError&) {
    // The fatal error: the clean way for bad input to end.
  }
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  Core::ResetTextsForTests();
  IO::Repository::Clear();
  if (!eDebugStack::Current()->Entries().empty() || !IO::System::CurrentPath().empty()) std::abort();
  return 0;
}
