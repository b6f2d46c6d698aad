// The template the FX editor's tests read, and helpers to load it and to read
// and write definitions in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "efx/efx_model.h"
#include "efx/efx_template.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/io/text_data.h"

namespace EfxTests {

// Every kind of item: limits before and after a default, a reused top-level
// param and block, alternatives in case groups, a block's own value
// (BlockInfo), preferred children two levels deep.
inline const char* const kTemplate = R"({efx_template
  {Param "common_size" Float {Min 0} {Default 1}}
  {Block "shared" {Param "a" Int} {Param "b" Optional String}}
  {Block "fx"
    {Param "rate" Float {Min 0} {Max 100} {Default 10}}
    {Param "loose" Float {Default 5} {Min 0}}
    {Param "count" Int {Min 1} {Max 8}}
    {Param "label" Optional String}
    {Param "sound" Optional Resource Sound}
    {Param "kind" Optional Enum {Values "point" "box" "two words"}}
    {Param "flags" Optional Set {Values "glow" "fade"}}
    {Param "tint" Optional Color}
    {Param "delay" Optional RandomParameter}
    {Param "size" Optional Defined "common_size"}
    {Param "names" Optional Enum {Values "x"}}
    {Block "emitter" Multi Optional
      {Param "shape" BlockInfo Enum {Values "point" "box"}}
      {Block "particle" {Param "life" Float {Default 2}} {Block "trail" {Param "width" Float {Default 0.5}}}}
      {Param "offset" Optional Vector3}
      {Param "drift" Optional Vector2}
    }
    {Block "light" Casegroup 1 Optional {Param "radius" Float}}
    {Block "flare" Casegroup 1 Optional {Param "radius" Float}}
    {Block "burst" Multi Casegroup 2 Optional {Param "n" Int}}
    {Block "spray" Casegroup 2 Optional {Param "n" Int}}
    {Block "shared" Defined Optional}
  }
})";

// Reads a template text (with its outer "efx_template" block) into the root.
inline void ReadTemplate(const std::string& text) {
  IoTests::eTextReader reader(text);
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  EFX::eTemplateItem::Read(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
}

inline void ReadDefinition(EFX::Model::eBase& model, const std::string& text) {
  IoTests::eTextReader reader(text);
  model.Read(*reader);
  reader->Close();
}

inline std::string WriteDefinition(EFX::Model::eBase& model) {
  return IoTests::Written([&](eSDLWriter& writer) { model.Write(writer); });
}

// The root holds the test template while a test runs, and nothing after.
class TemplateTest : public testing::Test {
 protected:
  void SetUp() override {
    EFX::eTemplateItem::Root().Clear();
    ReadTemplate(kTemplate);
  }
  void TearDown() override {
    EFX::Model::eBase::Get().Clear();
    EFX::eTemplateItem::Root().Clear();
  }
};

}  // namespace EfxTests
