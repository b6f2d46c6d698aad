// Helpers shared by the script tests: a test core whose files are written
// into a temporary folder and mounted one by one, a host made from a tag
// string, and the error box of loading a file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/tags.h"
#include "dda/value.h"
#include "io/repository.h"
#include "script/evaluator.h"
#include "script/function_table.h"
#include "script/handler.h"
#include "script/script_context.h"
#include "script/script_core.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/temp_folder.h"

namespace ScriptTests {

// A core with the process-wide kinds only and the base table.
class eTestCore : public Script::eCore {
 public:
  std::unique_ptr<Script::eFunctionTable> CreateFunctionTable() override {
    return std::make_unique<Script::eFunctionTable>();
  }
};

// An action that appends the mark to the handler's variable "$t", so a test
// reads the order in which actions ran.
inline std::string Mark(const std::string& mark) { return R"({set "$t" {add "$t" ")" + mark + R"("}})"; }

inline eTags Tags(const std::string& text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

// Script files written to a temporary folder and mounted under
// "/script_tests/"; the repository is emptied again at the end.
class eScriptFiles {
 public:
  eScriptFiles() { IO::Repository::Clear(); }
  ~eScriptFiles() { IO::Repository::Clear(); }
  eScriptFiles(const eScriptFiles&) = delete;
  eScriptFiles& operator=(const eScriptFiles&) = delete;

  // Writes and mounts the file; returns its resource name.
  std::string Add(const std::string& name, const std::string& text) {
    const std::string path = folder_.Write(name, text);
    IO::Repository::Mount(path, "resource/script_tests/" + name);
    return "/script_tests/" + name;
  }

  // Adds the text as the next file and loads it into the core.
  std::string Load(Script::eCore& core, const std::string& text) {
    const std::string name = Add("file" + std::to_string(++count_) + ".script", text);
    core.LoadFile(name);
    return name;
  }

  const TestSupport::eTempFolder& Folder() const { return folder_; }

 private:
  TestSupport::eTempFolder folder_;
  int count_ = 0;
};

// The error box text of loading the text, or "<nothing raised>".
inline std::string LoadError(Script::eCore& core, eScriptFiles& files, const std::string& text) {
  return CoreTests::RaisedMessage([&] { files.Load(core, text); });
}

// Wraps blocks into a script file.
inline std::string File(const std::string& blocks) { return "{script\n" + blocks + "\n}\n"; }
// One block with the tags and bindings.
inline std::string Block(const std::string& tags, const std::string& bindings) {
  return "{\"" + tags + "\"\n" + bindings + "\n}\n";
}

inline DDA::eValue& Variable(Script::eHandler& host, const std::string& name) {
  return host.variables[Script::VariableKey(name)];
}
inline std::string Text(const DDA::eValue& value) { return value.UnpackStr(&typeid(std::string)); }
inline int Int(const DDA::eValue& value) {
  int number = 0;
  value.Unpack(&number, &typeid(int), sizeof number);
  return number;
}

// Runs the named effect on the host from outside.
inline void RunEffect(Script::eHandler& host, const char* effect) {
  const int column = host.GetTable()->FindEffectColumn(eTag(effect));
  Script::eContext context(&host);
  context.ExecuteIfBound(column < 0 ? Script::eContext::kNoColumn : static_cast<uint8_t>(column));
}

}  // namespace ScriptTests

namespace ScriptTests {

// A core, its files and hosts made on it (destroyed before the core is
// cleared), with game time as the hosts' clock.
class eScriptFixture {
 public:
  ~eScriptFixture() {
    hosts_.clear();
    core_.Clear();
  }

  // Loads one untagged block with the bindings; errors propagate.
  void Load(const std::string& bindings) { files_.Load(core_, File(Block("", bindings))); }
  // The error box of loading one untagged block with the bindings.
  std::string LoadError(const std::string& bindings) {
    eTestCore core;
    return ScriptTests::LoadError(core, files_, File(Block("", bindings)));
  }

  Script::eHandler& Host(const std::string& tags = "", uint8_t channel = 1) {
    hosts_.push_back(std::make_unique<Script::eHandler>(core_.GetFunctionTable(Tags(tags)), channel));
    return *hosts_.back();
  }

  eTestCore core_;
  eScriptFiles files_;
  std::vector<std::unique_ptr<Script::eHandler>> hosts_;
};

}  // namespace ScriptTests
