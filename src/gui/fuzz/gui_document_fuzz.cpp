// libFuzzer target: arbitrary bytes as a document file of the document
// editor (one block opened by the signature "fx"), read into a document of
// every kind of property with a vector of named items, written, read again
// into a fresh document and written again. A file that does not read must
// fail with the reader's error ("Not SDL file!", a signature mismatch, ...);
// a crash, a hang, a sanitizer report, an unbalanced work-context stack, a
// written text that does not read, or a second write that differs from the
// first is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "dda/handlers.h"
#include "dda/named_vector.h"
#include "gui/dda/server_editor.h"
#include "io/resource_name.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace {

constexpr const char* kSignature = "fx";
constexpr const char* kName = "/document.def";

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

class eFuzzItem : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  void DDA_Handle() override { DDA::Parameter<int>("delay", &delay); }
  std::string name;
  int delay = 0;
};

class eFuzzItems : public DDA::eNamedVector<eFuzzItem> {
 public:
  ~eFuzzItems() override { Clear(); }
};

class eFuzzDocument : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::Parameter<int>("count", &count);
    DDA::Parameter<std::string>("name", &name);
    DDA::Parameter<float>("gain", &gain);
    DDA::SwitchParameter("loud", &loud);
    if (DDA::BeginGroup("items")) {
      items.DDA_Handle();
      DDA::EndGroup();
    }
  }
  int count = 0;
  std::string name;
  float gain = 0.0f;
  bool loud = false;
  eFuzzItems items;
};

// False when the reader refused the text.
bool Read(eFuzzDocument& document, const std::string& text) {
  IoTests::PutMemoryFile(std::string("resource") + kName, text);
  try {
    const Error::eQuietScope quiet;
    GUI::ReadDocument(document, eResourceName(kName), kSignature);
    return true;
  } catch (const Error::eCustom&) {
    Error::Clear();
    return false;
  }
}

std::string Write(eFuzzDocument& document) {
  return IoTests::Written([&document](eSDLWriter& writer) { GUI::WriteDocument(document, writer, kSignature); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("gui_document");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    eFuzzDocument document;
    if (Read(document, text)) {
      const std::string first = Write(document);
      eFuzzDocument again;
      if (!Read(again, first)) Finding("the written text does not read", first);
      const std::string second = Write(again);
      if (second != first) Finding("a second write differs from the first", first + "\n---\n" + second);
    }
  }
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}
