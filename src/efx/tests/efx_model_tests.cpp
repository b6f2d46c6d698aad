#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "dda/path.h"
#include "dda/server.h"
#include "dda/value_list.h"
#include "dda/vector_requests.h"
#include "efx/efx_model.h"
#include "efx/tests/efx_test_template.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace {

using EFX::Model::eBase;
using EFX::Model::eBlock;
using EfxTests::ReadDefinition;
using EfxTests::WriteDefinition;

class FxModel : public EfxTests::TemplateTest {
 protected:
  eBase& model = eBase::Get();

  // Read, written; the written text read again writes the same bytes.
  std::string RoundTrip(const std::string& text) {
    ReadDefinition(model, text);
    const std::string once = WriteDefinition(model);
    ReadDefinition(model, once);
    EXPECT_EQ(WriteDefinition(model), once);
    return once;
  }

  std::vector<std::string> Addable(const char* path) {
    eBlock* block = Find(path);
    std::vector<std::string> names;
    if (!block) return names;
    DDA::eBrowseItems items;
    block->ListAddable(items);
    for (size_t i = 0; i < items.Size(); ++i) names.emplace_back(items.Text(i));
    return names;
  }

  // The block of a path of names below the root ("fx/emitter"), the first
  // of each name.
  eBlock* Find(const std::string& path) {
    eBlock* block = &model;
    size_t start = 0;
    while (start <= path.size()) {
      const size_t end = std::min(path.find('/', start), path.size());
      const std::string part = path.substr(start, end - start);
      eBlock* next = nullptr;
      for (size_t i = 0; i < block->ChildCount() && !next; ++i) {
        if (block->Child(i)->GetName() == part) next = block->Child(i);
      }
      if (!next) return nullptr;
      block = next;
      start = end + 1;
    }
    return block;
  }

  static std::vector<std::string> ChildNames(const eBlock* block) {
    std::vector<std::string> names;
    for (size_t i = 0; i < block->ChildCount(); ++i) names.push_back(block->Child(i)->GetName());
    return names;
  }
};

// The tokens of a text, one blank between each, for comparisons that do not
// depend on the writer's layout.
std::string Tokens(const std::string& text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !out.empty();
      continue;
    }
    // Blanks around braces are layout.
    if (blank && c != '}' && out.back() != '{') out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

TEST_F(FxModel, ADefinitionKeepsOrderMarksAndUnknownBlocksTokenForToken) {
  CoreTests::eWarnings warnings;
  const std::string written = RoundTrip(R"({fx
    {emitter box {particle {life 3}} {offset 1 2 3}}
    {## rate 20}
    {#+ label "two words"}
    {mystery 1 "quoted \"text\"" word 2.5 {inner x}}
    {emitter point}
    {count 4}
  })");
  EXPECT_EQ(Tokens(written), Tokens(R"({fx
    {emitter box {particle {life 3}} {offset 1 2 3}}
    {## rate 20}
    {#+ label "two words"}
    {mystery 1 "quoted \"text\"" word 2.5 {inner x}}
    {emitter point}
    {count 4}
  })"));
  EXPECT_EQ(warnings.Count("[EFX] Unknown block \"fx/mystery\""), 2u);  // once per read
  EXPECT_EQ(warnings.Count("[EFX] Unknown block \"fx/mystery/inner\""), 2u);
  // Reading creates no preferred blocks.
  EXPECT_EQ(ChildNames(Find("fx/emitter/particle")), std::vector<std::string>{"life"});
}

TEST_F(FxModel, ValuesAreClampedAndWrittenOnlyWhenTheyHoldSomething) {
  struct eCase {
    const char* entry;
    const char* written;
  } const cases[] = {
      {"{rate -5}", "{rate 0}"},
      {"{rate 1e9}", "{rate 100}"},
      {"{loose -5}", "{loose -5}"},
      {"{count 20}", "{count 8}"},
      {"{kind 7}", "{kind}"},
      {"{kind -1}", "{kind}"},
      {"{kind 1}", "{kind box}"},
      {"{kind BOX}", "{kind box}"},
      {"{kind 2}", "{kind \"two words\"}"},
      {"{label \"\"}", "{label}"},
      {"{sound \"\"}", "{sound}"},
      {"{sound \"/sound/Boom\"}", "{sound \"/sound/boom\"}"},
      {"{flags glow FADE}", "{flags glow fade}"},
      {"{flags \"}{\"}", "{flags \"}{\"}"},
      {"{delay 2}", "{delay 2}"},
      {"{delay 2 0.5}", "{delay 2 0.5}"},
      {"{tint 0xFF102030}", "{tint 0xff102030}"},
      {"{emitter {drift 1 2}}", "{emitter {drift 1 2}}"},
  };
  for (const eCase& c : cases) {
    ReadDefinition(model, std::string("{fx ") + c.entry + "}");
    EXPECT_EQ(Tokens(WriteDefinition(model)), Tokens(std::string("{fx ") + c.written + "}")) << c.entry;
  }
}

TEST_F(FxModel, AByteThatBeginsNoTokenInAnUnknownBlockIsAnError) {
  CoreTests::eWarnings warnings;
  EXPECT_EQ(CoreTests::FatalMessage(
                [&] { ReadDefinition(model, "{fx {mystery 1 word\340\315\321\312\337\204\226\221ner x}}"); }),
            "unexpected token");
}

TEST_F(FxModel, IsEmptyOnlyForAnFxDefinitionWithoutEntries) {
  model.Reset();
  EXPECT_TRUE(model.IsEmpty());
  ReadDefinition(model, "{fx}");
  EXPECT_TRUE(model.IsEmpty());
  ReadDefinition(model, "{fx {rate 1}}");
  EXPECT_FALSE(model.IsEmpty());
  ReadDefinition(model, "{other}");
  EXPECT_FALSE(model.IsEmpty());
  // Two identifiers: the second is the type, and only it is written.
  ReadDefinition(model, "{first fx}");
  EXPECT_EQ(Tokens(WriteDefinition(model)), "{fx}");
  model.Clear();
  EXPECT_TRUE(model.IsEmpty());
}

TEST_F(FxModel, AddingABlockCreatesItsPreferredChildrenToAnyDepth) {
  model.Reset();
  // As the property tree names it: the top block by index, the new name.
  DDA::ePath path;
  path.Push("fx", 0);
  path.Push("emitter");
  ASSERT_TRUE(DDA::AddVectorItem(model.Atom(), path));
  eBlock* emitter = Find("fx/emitter");
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(ChildNames(emitter), std::vector<std::string>{"particle"});
  EXPECT_EQ(ChildNames(Find("fx/emitter/particle")), (std::vector<std::string>{"life", "trail"}));
  EXPECT_EQ(ChildNames(Find("fx/emitter/particle/trail")), std::vector<std::string>{"width"});
  // The emitter's own value is listed inside it now; the top block's too.
  EXPECT_EQ(emitter->value->folder, 1);
  EXPECT_EQ(Find("fx")->value->folder, 1);
  EXPECT_EQ(Tokens(WriteDefinition(model)), "{fx {emitter {particle {life 2} {trail {width 0.5}}}}}");
  // Blocks the template describes inside them may be added; parameters not.
  EXPECT_EQ(emitter->capabilities & 0xC0, 0x40);
  EXPECT_EQ(Find("fx/emitter/particle/life")->capabilities & 0xC0, 0);
}

TEST_F(FxModel, AddableNamesFollowMultiAndTheCaseGroups) {
  ReadDefinition(model, "{fx {rate 1} {## count 2} {burst {n 1}}}");
  const std::vector<std::string> addable = Addable("fx");
  // rate is taken; count is switched off and offered again; emitter is
  // Multi; light and flare are alternatives of group 1; group 2 is taken by
  // burst, even for the Multi burst itself.
  EXPECT_EQ(addable, (std::vector<std::string>{"loose", "count", "label", "sound", "kind", "flags", "tint", "delay",
                                               "size", "names", "emitter", "light", "flare", "shared"}));
  ReadDefinition(model, "{fx {## spray {n 1}} {burst {n 2}} {light}}");
  const std::vector<std::string> second = Addable("fx");
  EXPECT_EQ(std::count(second.begin(), second.end(), "burst"), 1);
  EXPECT_EQ(std::count(second.begin(), second.end(), "spray"), 1);
  EXPECT_EQ(std::count(second.begin(), second.end(), "flare"), 0);
  // An unknown block offers nothing; BlockInfo children are never offered.
  ReadDefinition(model, "{fx {emitter} {mystery}}");
  EXPECT_TRUE(Addable("fx/mystery").empty());
  EXPECT_EQ(Addable("fx/emitter"), (std::vector<std::string>{"particle", "offset", "drift"}));
}

TEST_F(FxModel, TwoBlocksOfOneNameKeepTheirOwnValues) {
  ReadDefinition(model, "{fx {emitter point {offset 1 1 1}} {emitter box {offset 2 2 2}}}");
  eBlock* top = Find("fx");
  ASSERT_EQ(top->ChildCount(), 2u);
  EXPECT_EQ(top->Child(0)->value->Text(), "point");
  EXPECT_EQ(top->Child(1)->value->Text(), "box");
  EXPECT_EQ(top->Child(1)->Child(0)->GetPath(), "fx/emitter/offset");
}

TEST_F(FxModel, TheTopBlockCannotBeDeletedSwitchedOffOrMoved) {
  model.Reset();
  int32_t flags = -1;
  model.GetItemFlags(&Find("fx")->Atom(), flags);
  EXPECT_EQ(flags & 0x30, 0);     // Delete
  EXPECT_EQ(flags & 0xC0, 0x40);  // Add inside..
  EXPECT_EQ(flags & 0xC00, 0);    // Turn on / off
  EXPECT_EQ(flags & 0x30000, 0);  // Up / Down
}

// --- Reading and writing without a request per block ---------------------------------------

// The model reads and writes a definition itself; the reflection layer's
// unpack and pack of the top block are the reference it must agree with.
void ReadThroughReflection(eBase& model, eSDLReader& reader) {
  reader.PushKeepTags(1);
  reader.ExpectBlockStart();
  std::string type = reader.GetIdent(true);
  if (reader.Peek(eSDLToken::Ident)) type = reader.GetIdent(true);
  model.Reset();
  model.Top()->SetName(type.c_str());
  DDA::Unpack(model.Top()->Atom(), reader);
  reader.ExpectBlockEnd();
  reader.PopKeepTags();
  reader.Close();
}

void ReadThroughReflection(eBase& model, const std::string& text) {
  IoTests::eTextReader reader(text);
  ReadThroughReflection(model, *reader);
}

std::string WriteThroughReflection(eBase& model) {
  return IoTests::Written([&](eSDLWriter& writer) {
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.Stream().WriteIdent(model.Top()->GetName().c_str(), -1);
    DDA::Pack(model.Top()->Atom(), writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  });
}

// Everything a block holds, to compare two models.
void Describe(const eBlock& block, std::string& out) {
  out += block.GetName() + (block.enabled ? "" : " off") + (block.mark ? " marked" : "") + " cap " +
         std::to_string(block.capabilities);
  if (block.value) {
    const EFX::eValueGeneric& value = *block.value;
    out += std::string(" ") + typeid(value).name() + " folder " + std::to_string(value.folder) + " [" +
           value.Text() + "]";
  }
  out += " {";
  for (size_t i = 0; i < block.ChildCount(); ++i) Describe(*block.Child(i), out);
  out += "}";
}

// A random definition over the test template's names and a few others
// (unknown, other case, quoted, with '/'), with every mark, value tokens
// that fit or do not, tokens left after child blocks, and nesting.
std::string RandomDefinition(std::mt19937& random) {
  static const char* const names[] = {
      "rate",      "loose",    "count", "label", "sound",      "kind",        "flags",         "tint",
      "delay",     "size",     "names", "emitter", "particle", "life",        "trail",         "width",
      "offset",    "drift",    "light", "flare", "burst",      "spray",       "shared",        "a",
      "b",         "n",        "radius", "mystery", "RATE",    "Emitter",     "\"two words\"", "\"emitter/particle\"",
      "\"x/\"",    "\"/rate\"", "\"\"",  "shape", "\"Particle\"", "\"\\\"q\\\"\""};
  static const char* const tokens[] = {"1",     "0",       "-5",     "20",      "2.5",    "1e9",  "-0.5",
                                       "point", "box",     "BOX",    "glow",    "fade",   "word", "\"two words\"",
                                       "\"\"",  "\"/sound/Boom\"", "0xFF102030", "red", "\"}{\"", "x"};
  static const char* const marks[] = {"{", "{", "{", "{", "{## ", "{#+ ", "{##+ "};
  const auto pick = [&random](size_t count) { return static_cast<size_t>(random() % count); };
  std::function<void(std::string&, int)> blocks = [&](std::string& out, int depth) {
    const size_t count = depth > 3 ? 0 : pick(depth == 0 ? 6 : 4);
    for (size_t i = 0; i < count; ++i) {
      out += marks[pick(std::size(marks))];
      out += names[pick(std::size(names))];
      const size_t values = pick(5) == 0 ? 0 : 1 + pick(3) / 2;
      for (size_t v = 0; v < values; ++v) {
        out += ' ';
        out += tokens[pick(std::size(tokens))];
      }
      if (pick(2) == 0) blocks(out, depth + 1);
      if (pick(12) == 0) out += " left 1";
      out += "}";
    }
  };
  std::string text = pick(8) == 0 ? "{other" : "{fx";
  if (pick(10) == 0) text += " 3";
  blocks(text, 0);
  return text + "}";
}

// Deletes the children of some blocks and switches or marks others.
void Prune(eBlock& block, std::mt19937& random) {
  for (size_t i = 0; i < block.ChildCount(); ++i) Prune(*block.Child(i), random);
  switch (random() % 4) {
    case 0:
      while (block.ChildCount() > 0) {
        DDA::eServer* item = &block.Child(0)->Atom();
        block.EraseItem(0);
        block.DeleteItem(item);
      }
      break;
    case 1:
      block.enabled = !block.enabled;
      block.mark = !block.mark;
      break;
    default:
      break;
  }
}

// What a read raises and leaves in the model, and the warnings it gives.
struct eOutcome {
  std::string described;
  std::vector<std::string> warnings;
};

eOutcome ReadOutcome(const eBase& model, const std::function<void()>& read) {
  eOutcome outcome;
  CoreTests::eWarnings warnings;
  outcome.described = CoreTests::RaisedMessage(read);
  Describe(model, outcome.described);
  outcome.warnings = warnings.LinesWithoutClock();
  return outcome;
}

TEST_F(FxModel, ReadingAndWritingAgreeWithTheReflectionLayerOnRandomDefinitions) {
  std::mt19937 random(20261216);
  size_t read = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::string text = RandomDefinition(random);
    const eOutcome direct = ReadOutcome(model, [&] { ReadDefinition(model, text); });
    const std::string directWrite = WriteDefinition(model);
    const std::string directWriteAgain = WriteDefinition(model);
    const eOutcome reflected = ReadOutcome(model, [&] { ReadThroughReflection(model, text); });
    ASSERT_EQ(direct.described, reflected.described) << text;
    ASSERT_EQ(direct.warnings, reflected.warnings) << text;
    // Writing the value first and settling it after (a default below its
    // minimum is written as it is once, clamped the next time).
    ASSERT_EQ(directWrite, WriteThroughReflection(model)) << text;
    ASSERT_EQ(directWriteAgain, WriteThroughReflection(model)) << text;
    if (direct.described.starts_with("<nothing raised>")) ++read;
    // Blocks whose children were deleted in the editor: their values stay
    // listed inside them.
    Prune(*model.Top(), random);
    ASSERT_EQ(WriteDefinition(model), WriteThroughReflection(model)) << text;
  }
  // Most of them were read without an error.
  EXPECT_GT(read, 500u);
}

// A random definition with control blocks, comments, stray braces and bytes
// put between its tokens, and sometimes cut short.
std::string WithControlPieces(std::mt19937& random) {
  static const char* const pieces[] = {"; note {x}\n", "(+ 1 2)",  "(define \"d\" 7 {n 1})", "(\"d\")",
                                       "{#tag ",        "{+m ",     "}",                       "{",
                                       "\"open",        "@",        "(mod \"x\" {count 2})",  "\n",
                                       "(mod not \"x\" 4)", "{## hidden {x}}", "(* 2 3)",   ")"};
  std::string text = RandomDefinition(random);
  const size_t inserts = random() % 4;
  for (size_t i = 0; i < inserts; ++i) {
    // Between two tokens: before a blank or a brace.
    size_t at = 1 + random() % (text.size() - 1);
    while (at < text.size() && text[at] != ' ' && text[at] != '{' && text[at] != '}') ++at;
    text.insert(at, std::string(" ") + pieces[random() % std::size(pieces)]);
  }
  if (random() % 5 == 0) text.resize(random() % text.size());
  return text;
}

// The random definitions with control pieces: what is read, warned and
// raised (with its line) agrees with the reflection layer's unpacking.
TEST_F(FxModel, ReadingAgreesWithTheReflectionLayerAmongControlBlocksCommentsAndCutTexts) {
  std::mt19937 random(20261217);
  size_t read = 0;
  size_t raised = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::string text = WithControlPieces(random);
    const eOutcome direct = ReadOutcome(model, [&] { ReadDefinition(model, text); });
    const bool wasRead = direct.described.starts_with("<nothing raised>");
    std::string directWrite;
    if (wasRead) directWrite = WriteDefinition(model);
    const eOutcome reflected = ReadOutcome(model, [&] { ReadThroughReflection(model, text); });
    ASSERT_EQ(direct.described, reflected.described) << text;
    ASSERT_EQ(direct.warnings, reflected.warnings) << text;
    if (wasRead) {
      ++read;
      // Both first writes after the read (a write may settle a value).
      ASSERT_EQ(directWrite, WriteThroughReflection(model)) << text;
    } else {
      ++raised;
    }
  }
  // Both outcomes were compared many times.
  EXPECT_GT(read, 300u);
  EXPECT_GT(raised, 300u);
}

// Read from a named file, a warning or an error quotes the file and the line
// the reader stands on: the model must not have read further ahead than the
// reflection layer's unpacking when it warns.
TEST_F(FxModel, WarningsFromANamedFileQuoteTheLinesTheReflectionLayerQuotes) {
  std::mt19937 random(20261218);
  const eResourceName name("/fx/random.efx");
  size_t quoted = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text = WithControlPieces(random);
    for (char& c : text) {
      if (c == ' ' && random() % 3 == 0) c = '\n';
    }
    IO::Repository::Clear();
    IoTests::PutMemoryFile("resource/fx/random.efx", text);
    const eOutcome direct = ReadOutcome(model, [&] {
      eSDLReader reader(name);
      model.Read(reader);
      reader.Close();
    });
    const eOutcome reflected = ReadOutcome(model, [&] {
      eSDLReader reader(name);
      ReadThroughReflection(model, reader);
    });
    ASSERT_EQ(direct.described, reflected.described) << text;
    ASSERT_EQ(direct.warnings, reflected.warnings) << text;
    for (const std::string& line : direct.warnings) {
      if (line.find("random.efx") != std::string::npos) ++quoted;
    }
  }
  IO::Repository::Clear();
  // Many warnings named the file and its line.
  EXPECT_GT(quoted, 100u);
}

TEST_F(FxModel, TheFixturesReadAndWriteAsThroughTheReflectionLayer) {
  const char* const fixtures[] = {
      R"({fx {emitter box {particle {life 3}} {offset 1 2 3}} {## rate 20} {#+ label "two words"}
          {mystery 1 "quoted \"text\"" word 2.5 {inner x}} {emitter point} {count 4}})",
      "{fx {emitter {particle} {particle {trail}}} {size} {shared {a 1} {b x}} {burst {n 1}} {spray {n 2}}}",
      "{fx {rate 5} {emitter box {offset 1 1 2.5} {tint 0xff100001} {count 1}} {emitter sphere {count 2}}}",
      "{fx {rate 5 {deeper 1}} {\"a/b\" 1} {\"emitter/particle\" {life 1}} {EMITTER POINT {Offset 1 2 3}}}",
  };
  for (const char* fixture : fixtures) {
    ReadThroughReflection(model, fixture);
    std::string reflected;
    Describe(model, reflected);
    const std::string written = WriteThroughReflection(model);
    ReadDefinition(model, fixture);
    std::string direct;
    Describe(model, direct);
    EXPECT_EQ(direct, reflected) << fixture;
    EXPECT_EQ(WriteDefinition(model), written) << fixture;
  }
}

}  // namespace
