// libFuzzer target: arbitrary bytes through the reflection's readers. Every
// input must end normally or with the fatal error (Error::eError); a crash, a
// hang, a sanitizer report, a work-context or current-folder stack left
// unbalanced, or a broken property below is a finding.
//
// The first byte chooses the reader (modulo 2), the rest is the text:
//   0 a model with a property of every handler kind unpacked from the text;
//     what it then holds, packed and unpacked into a fresh model, must be a
//     stable text: packed, unpacked into another fresh model and packed
//     again, the text is the same
//   1 a folder of item files (parts of the text separated by NUL bytes,
//     each a line with the file's name and its content) loaded into a
//     vector, saved, and loaded again into another vector: both pack to the
//     same text

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_stack.h"
#include "core/error.h"
#include "core/object_id.h"
#include "core/tags.h"
#include "dda/bitset_with_names.h"
#include "dda/enumeration.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/named_vector.h"
#include "dda/object_id_type.h"
#include "dda/option_enumerations.h"
#include "dda/server.h"
#include "dda/tests/breed_fixture.h"
#include "dda/vector_files.h"
#include "io/buffer_stream.h"
#include "io/file_system.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/vec2.h"
#include "testsupport/core/fuzz_run.h"

namespace {

enum eStroke : int32_t { Fist = 0, Leg = 1, Knife = 5, Far = 40 };

}  // namespace

template <>
struct DDA::eEnumTraits<eStroke> {
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumEntry kTable[] = {{"fist", Fist}, {"leg", Leg}, {"knife", Knife}, {"far", Far}, {nullptr, 0}};
    static const DDA::eEnumeration enumeration{kTable, nullptr};
    return enumeration;
  }
};

namespace {

std::string g_folder;

using eStrokes = eBitsetWithNames<unsigned char, eStroke>;
using ePlayer = eObjectId<unsigned char, 255, 0>;

struct eGearFunction : DDA::eFunction {
  using eFunction::eFunction;
  void DeclareArguments() {
    DDA::Parameter<int>("gear", &gear);
    DDA::Parameter<std::string>("mode", &mode);
  }
  int gear = 0;
  std::string mode;
};
struct eStopFunction : DDA::eFunction {
  using eFunction::eFunction;
  void DeclareArguments() {}
};
DDA::tFunctionRegistration<eGearFunction> gGear("fuzz/Gear");
DDA::tFunctionRegistration<eStopFunction> gStop("FuzzStop");

class eChild : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::Parameter<int>("value", &value);
    DDA::NonEmptyStringParameter("label", &label);
  }
  int value = 0;
  std::string label;
};

// An item of the lists: the vector tests' breed, a name and two properties.
using DDATests::eBreed;

class eBreedList : public DDA::eNamedVector<eBreed> {
 public:
  ~eBreedList() override { Clear(); }
};

class eBreedFolder : public DDA::eNamedVector<eBreed>, public DDA::eVectorFolderSerializer {
 public:
  eBreedFolder() {
    Attach(this);
    SetFolder("/set/fuzzbreed/");
    SetSignature("breed");
  }
  ~eBreedFolder() override { Clear(); }
};

// One property of every handler kind, some in groups, a list among them.
class eModel : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::eParamHints hex;
    hex.SetFlag(DDA::eParamHints::FlagHex, true);
    DDA::Parameter<int>("count", &count);
    DDA::Parameter<int>("mask", &mask, &hex);
    DDA::Parameter<int>("level", &level, LevelHints());
    DDA::Parameter<bool>("enabled", &enabled);
    DDA::SwitchParameter("switch", &switchOn);
    if (DDA::BeginGroup("shape")) {
      DDA::Parameter<float>("scale", &scale);
      DDA::Parameter<Vec2>("offset", &offset);
      if (DDA::BeginGroup("text")) {
        DDA::Parameter<std::string>("word", &word);
        DDA::NonEmptyStringParameter("note", &note);
        DDA::EndGroup();
      }
      DDA::EndGroup();
    }
    DDA::Parameter<eTag>("tag", &tag);
    DDA::Parameter<eResourceName>("texture", &texture);
    DDA::NestedServerParameter("child", &child);
    DDA::Parameter<std::vector<eStringKey>>("keys", &keys);
    DDA::EnumParameter("shadow", &shadow);
    DDA::EnumParameter("stroke", &stroke);
    DDA::Parameter<eStrokes>("strokes", &strokes);
    DDA::Parameter<ePlayer>("player", &player);
    DDA::FunctionParameter("action", &action);
    if (DDA::BeginGroup("breeds")) {
      breeds.DDA_Handle();
      DDA::EndGroup();
    }
  }

  static const DDA::eParamHints* LevelHints() {
    static const char* const kLevels[] = {"low", "two words", "high", nullptr};
    static const DDA::eParamHints hints = [] {
      DDA::eParamHints made;
      made.SetListMode(DDA::eParamHints::ListIndex)
          .SetStringTable(kLevels)
          .SetFlag(DDA::eParamHints::FlagBound, true)
          .SetFlag(DDA::eParamHints::FlagFreeText, false);
      return made;
    }();
    return &hints;
  }

  int count = 0, mask = 0, level = 0;
  bool enabled = false, switchOn = false;
  float scale = 0;
  Vec2 offset{0, 0};
  std::string word, note;
  eTag tag;
  eResourceName texture;
  eChild ownChild;
  DDA::eServer* child = &ownChild;
  std::vector<eStringKey> keys;
  User::eShadowType shadow{};
  eStroke stroke = Fist;
  eStrokes strokes{0};
  ePlayer player;
  DDA::eFunctionHolder action;
  eBreedList breeds;
};

std::string Packed(DDA::eServer& server) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    DDA::Pack(server, writer);
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void Unpack(DDA::eServer& server, const std::string& text) {
  IO::eBufferStream stream(const_cast<char*>(text.data()), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  DDA::Unpack(server, reader);
  reader.Close();
}

void Finding(const char* what, const std::string& first, const std::string& second) {
  std::fprintf(stderr, "finding: %s\n--- first\n%s\n--- second\n%s\n", what, first.c_str(), second.c_str());
  std::abort();
}

// The text of a model loaded from its own text, loaded into a fresh model.
std::string Reloaded(const std::string& text) {
  eModel model;
  try {
    Unpack(model, text);
  } catch (const Error::eError&) {
    Finding("a model's own text does not load", text, "(the fatal error above)");
  }
  return Packed(model);
}

void RoundTrip(const std::string& text) {
  eModel model;
  try {
    Unpack(model, text);
  } catch (const Error::eError&) {
    // Bad text: what was read before the error stays, and must round-trip.
  }
  // A value the text cannot hold (an enumeration's value outside its list)
  // is written as nothing and comes back as the fresh model's default, so
  // the first text may lose it; from there on Pack, Unpack and Pack again
  // must give the same text.
  const std::string first = Reloaded(Packed(model));
  const std::string second = Reloaded(first);
  if (first != second) Finding("the model's text changes on a round trip", first, second);
}

// A name the harness may write on disk: lower-case letters, digits and '_'
// in at most two '/'-separated parts.
std::string SafeFileName(const std::string& raw) {
  std::string name;
  int parts = 1;
  for (const char c : raw) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      name += c;
    } else if (c == '/' && !name.empty() && name.back() != '/' && parts < 2) {
      name += '/';
      ++parts;
    }
  }
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name.empty() ? "item" : name.substr(0, 40);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

std::string PackedList(eBreedFolder& list) {
  std::string text;
  for (eBreed* item : list) text += item->name + "=" + Packed(*item) + "\n";
  return text;
}

void VectorFolder(const std::string& text) {
  std::filesystem::remove_all("resource");
  size_t at = 0;
  for (int files = 0; files < 6 && at <= text.size(); ++files) {
    size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    const size_t line = part.find('\n');
    const std::string name = SafeFileName(part.substr(0, line));
    WriteFile("resource/set/fuzzbreed/" + name + ".set", line == std::string::npos ? "" : part.substr(line + 1));
    at = end + 1;
  }
  IO::Repository::Clear();
  IO::MountResources("", -1);
  eBreedFolder list;
  list.Load();
  const std::string first = PackedList(list);
  if (!list.Save(false)) return;  // names refused: nothing to compare
  IO::Repository::Clear();
  IO::MountResources("", -1);
  eBreedFolder again;
  again.Load();
  const std::string second = PackedList(again);
  if (first != second) Finding("a vector folder changes on a save and load", first, second);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The game folder of the vector-folder reader is the run's own folder.
  g_folder = CoreTests::PrepareFuzzRun("dda");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 2;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    if (mode == 0) {
      RoundTrip(text);
    } else {
      VectorFolder(text);
    }
  } catch (const Error::eError&) {
    // The fatal error: the clean way for bad input to end.
  }
  IO::Repository::Clear();
  if (!eDebugStack::Current()->Entries().empty() || !IO::System::CurrentPath().empty()) std::abort();
  return 0;
}
