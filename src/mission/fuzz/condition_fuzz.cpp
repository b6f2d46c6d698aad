// libFuzzer target: arbitrary bytes read as the content of a trigger's
// condition block when they begin with '{' (type, expression, terms and the
// obsolete term form; the terms are of a kind "fuzz" registered here, whose
// value is a property), otherwise taken whole as an expression over the
// terms 1, 2 and 3. A condition that was read is evaluated, checked, written,
// read back and written again: the two texts must be equal. Every input must
// end normally or with a fatal error (Error::eError); a crash, a hang, a
// sanitizer report or a text that does not read back as written is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/error.h"
#include "dda/handlers.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/terms/condition.h"
#include "testsupport/core/fuzz_run.h"

namespace {

class eFuzzTerm : public Helper::eTerm {
 public:
  const char* GetClassName() const override { return "fuzz"; }
  void DDA_Handle() override {
    eTerm::DDA_Handle();
    DDA::SwitchParameter("value", &value_);
  }
  bool Check(const Helper::eCommandContext&) override { return value_; }

 private:
  bool value_ = false;
};

std::unique_ptr<Helper::eTerm> MakeFuzzTerm() { return std::make_unique<eFuzzTerm>(); }

const Helper::eTermKindRegistrar g_fuzzTermKind("fuzz", &MakeFuzzTerm);

void LoadFromText(Helper::eCondition& condition, std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  condition.Load(reader);
  reader.Close();
}

std::string WriteToText(Helper::eCondition& condition) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    condition.Write(writer, 0);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void RoundTrip(std::string& text) {
  Helper::eCondition condition;
  LoadFromText(condition, text);
  (void)condition.Evaluate("fuzz");
  (void)condition.EvaluateExpression(condition.GetExpression(), true);
  std::string written = WriteToText(condition);
  Helper::eCondition copy;
  LoadFromText(copy, written);
  if (WriteToText(copy) != written) std::abort();
}

void EvaluateText(const std::string& text) {
  Helper::eCondition condition;
  for (const char* name : {"1.fuzz", "2.fuzz", "3.fuzz"}) condition.FindOrCreate(name, nullptr);
  (void)condition.EvaluateExpression(text, false);
  (void)condition.EvaluateExpression(text, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("condition");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    if (!text.empty() && text[0] == '{') {
      RoundTrip(text);
    } else {
      EvaluateText(text);
    }
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}
