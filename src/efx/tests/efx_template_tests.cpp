/*
 * Checks how an effect template text becomes a tree of items and how those items hand out editable
 * values. Tests on the template fixture find the shared template text already read into the global
 * root; the error and file tests fill and clear that root themselves. Items are looked up by path,
 * such as "fx/rate", and the values made from them are cast, changed and clamped to show which
 * default and limits they received. Reading adds to the root, so items left behind would carry
 * over into the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "efx/efx_template.h"
#include "efx/tests/efx_test_template.h"
#include "io/io.h"
#include "io/keyword_list.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"

namespace {

using EFX::eTemplateItem;
using EfxTests::TemplateTest;

// A missing path is recorded as a failure without stopping the test, and the static empty item
// keeps the returned reference valid so that the remaining checks still run.
const eTemplateItem& Item(const char* path) {
  const eTemplateItem* item = eTemplateItem::Find(path, false);
  EXPECT_NE(item, nullptr) << path;
  static const eTemplateItem none;
  return item ? *item : none;
}

TEST(FxTemplateKeywords, HaveTheirFixedIds) {
  const char* const names[] = {
      "Block",  "Prefer",          "Optional", "Defined", "Multi", "BlockInfo", "Casegroup", "Param", "Float",
      "Int",    "String",          "Resource", "Enum",    "Set",   "Color",     "Default",   "Min",   "Max",
      "Values", "RandomParameter", "Vector2",  "Vector3", "Sound", "Entity",    "Texture"};
  // The ids follow the order of the array: "Block" is 382, "Float", the ninth name, is 390, and
  // after 25 names the counter stands at 407.
  int32_t id = 382;
  for (const char* name : names) EXPECT_EQ(eSDLKeyword::FindId(EFX::TemplateKeywords(), name), id++) << name;
  EXPECT_EQ(id, 407);
}

// An item starts out preferred and "Optional" takes that flag away: "fx" has no modifiers and
// yields Prefer, while "fx/emitter" has "Multi Optional" and yields Multi alone. Without
// "Casegroup" the group is -1, which keeps it apart from group 0.
TEST_F(TemplateTest, ModifierRunsSetFlagsAndCaseGroups) {
  struct eCase {
    const char* path;
    uint8_t flags;
    int caseGroup;
  } const cases[] = {
      {"fx", eTemplateItem::Prefer, -1},
      {"fx/rate", eTemplateItem::Prefer, -1},
      {"fx/label", 0, -1},
      {"fx/emitter", eTemplateItem::Multi, -1},
      {"fx/emitter/shape", eTemplateItem::Prefer | eTemplateItem::BlockInfo, -1},
      {"fx/light", 0, 1},
      {"fx/burst", eTemplateItem::Multi, 2},
      {"fx/shared", eTemplateItem::Defined, -1},
      {"fx/size", eTemplateItem::Defined, -1},
  };
  for (const eCase& c : cases) {
    EXPECT_EQ(Item(c.path).flags, c.flags) << c.path;
    EXPECT_EQ(Item(c.path).caseGroup, c.caseGroup) << c.path;
  }
  // "Prefer" twice is two runs, "Optional" then "Multi" as well; a group
  // without a number is group 0.
  EfxTests::ReadTemplate(R"({efx_template {Block "more" Prefer Prefer Optional Multi Casegroup BlockInfo}})");
  const eTemplateItem* more = eTemplateItem::FindTopItem(eTag("more"), true);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->flags, eTemplateItem::Multi | eTemplateItem::BlockInfo);
  EXPECT_EQ(more->caseGroup, 0);
}

TEST_F(TemplateTest, DefinedItemsShareTheTopLevelItem) {
  const eTemplateItem& shared = Item("fx/shared");
  const eTemplateItem* top = eTemplateItem::FindTopItem(eTag("shared"), false);
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(shared.children.size(), 2u);
  EXPECT_EQ(shared.children, top->children);
  // Comparing addresses proves that the child reached through the reusing block is the very same
  // object, not an equal copy.
  EXPECT_EQ(eTemplateItem::Find("fx/shared/a", false), top->children[0]);
  // The param reuses "common_size": its limits and its default.
  auto size = Item("fx/size").CreateValue();
  auto* number = dynamic_cast<EFX::eValue_Numeric<float>*>(size.get());
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->data, 1.0f);
  number->data = -4;
  number->Clamp();
  EXPECT_EQ(number->data, 0.0f);
  EXPECT_EQ(eTemplateItem::FindTopItem(eTag("COMMON_SIZE"), true),
            eTemplateItem::FindTopItem(eTag("common_size"), true));
  // With false a lookup finds the block "shared" but not the param "common_size"; with true it
  // finds this param and also the block "more" of the test above.
  EXPECT_EQ(eTemplateItem::FindTopItem(eTag("common_size"), false), nullptr);
}

TEST_F(TemplateTest, FindIgnoresCaseAndATrailingSlash) {
  const eTemplateItem* rate = eTemplateItem::Find("fx/rate", false);
  ASSERT_NE(rate, nullptr);
  EXPECT_EQ(eTemplateItem::Find("FX/Rate/", false), rate);
  EXPECT_EQ(eTemplateItem::Find("", false), nullptr);
  EXPECT_EQ(eTemplateItem::Find("/", false), nullptr);
  EXPECT_EQ(eTemplateItem::Find("fx/rate/deeper", false), nullptr);
  EXPECT_EQ(eTemplateItem::Find("fx/nothing", false), nullptr);
  EXPECT_EQ(eTemplateItem::Find("fx/emitter/particle/trail/width", false)->type, EFX::KwFloat);
  // The value item: a block's first BlockInfo child, else the block itself.
  EXPECT_EQ(eTemplateItem::Find("fx/emitter", true), eTemplateItem::Find("fx/emitter/shape", false));
  EXPECT_EQ(eTemplateItem::Find("fx/light", true), eTemplateItem::Find("fx/light", false));
  EXPECT_NE(dynamic_cast<EFX::eValue_Empty*>(Item("fx/light").CreateValue().get()), nullptr);
}

TEST_F(TemplateTest, ValuesStartFromThePrototypeThenTheDefault) {
  auto rate = Item("fx/rate").CreateValue();
  auto& limited = dynamic_cast<EFX::eValue_Numeric<float>&>(*rate);
  EXPECT_EQ(limited.data, 10.0f);
  EXPECT_EQ(limited.limits, 3);
  limited.data = 500;
  limited.Clamp();
  EXPECT_EQ(limited.data, 100.0f);
  // A default read before "Min" copied the prototype without limits.
  auto loose = Item("fx/loose").CreateValue();
  auto& unlimited = dynamic_cast<EFX::eValue_Numeric<float>&>(*loose);
  EXPECT_EQ(unlimited.data, 5.0f);
  unlimited.data = -3;
  unlimited.Clamp();
  EXPECT_EQ(unlimited.data, -3.0f);

  // Each created value here is a temporary that lives to the end of its statement, long enough to
  // read the member through the reference. An enum without a default starts at -1, not at its
  // first choice, and a colour starts at opaque black.
  EXPECT_EQ(dynamic_cast<EFX::eValue_Enum&>(*Item("fx/kind").CreateValue()).data, -1);
  EXPECT_EQ(dynamic_cast<EFX::eValue_eRGBAColor&>(*Item("fx/tint").CreateValue()).data.GetValue(), 0xFF000000u);
  EXPECT_EQ(dynamic_cast<EFX::eValue_Resource&>(*Item("fx/sound").CreateValue()).kind, EFX::eValue_Resource::Sound);
  EXPECT_EQ(dynamic_cast<EFX::eValue_Numeric<float>&>(*Item("fx/emitter/particle/trail/width").CreateValue()).data,
            0.5f);
}

// Structure errors are fatal: each case is read into a fresh root.
TEST(FxTemplateErrors, AreFatalWithTheirMessages) {
  // "Defined" sees only top-level items read so far: "inner" is nested in "outer" and "later"
  // follows its use, so neither is found. "Multi" has to stand before "Casegroup"; the wrong order
  // gives one message for a param and another for a block.
  struct eCase {
    const char* items;
    const char* message;
  } const cases[] = {
      {R"({Param "p" Casegroup 2 Multi Float})", "unexpected token"},
      {R"({Param "p" Multi Multi Float})", "unexpected token"},
      {R"({Block "b" Casegroup 2 Multi})", "Block terminator expected!"},
      {R"({Param "p" Defined "nothere"})", "Keyword  'defined' encounted, but item  'nothere'  not yet defined"},
      {R"({Block "outer" {Param "inner" Float}} {Block "b" {Param "x" Defined "inner"}})",
       "Keyword  'defined' encounted, but item  'inner'  not yet defined"},
      {R"({Block "b" Defined "later"} {Block "later" {Param "x" Int}})",
       "Keyword  'defined' encounted, but item  'later'  not yet defined"},
      {R"({Param "e" Enum})", "Values expected!"},
      {R"({Param "e" Set {Default "a"}})", "Values expected!"},
      {R"({Param 5 Float})", "String expected!"},
      {R"({Param "i" Int {Min 1.5}})", "Integer expected!"},
      {R"({Param "r" Resource Color})", "unexpected token"},
      {R"({Param "f" Float {Bogus 1}})", "unexpected token"},
      {R"({Param "t" Bogus})", "unexpected token"},
      {R"({Sound "s"})", "unexpected token"},
  };
  for (const eCase& c : cases) {
    // A fatal error breaks off in the middle of reading, so items read before it can remain in the
    // root; clearing keeps them out of the next case.
    eTemplateItem::Root().Clear();
    const std::string text = std::string("{efx_template ") + c.items + "}";
    EXPECT_EQ(CoreTests::FatalMessage([&] { EfxTests::ReadTemplate(text); }), c.message) << c.items;
  }
  eTemplateItem::Root().Clear();
}

class FxTemplateFile : public IoTests::GameFolderTest {
 protected:
  void TearDown() override {
    eTemplateItem::Root().Clear();
    IoTests::GameFolderTest::TearDown();
  }
};

TEST_F(FxTemplateFile, LoadRequiresTheSignatureAndAppendsToTheRoot) {
  (void)Write("interface/editor/efx/def.tpl", EfxTests::kTemplate);
  (void)Write("wrong.tpl", "{efx_other {Param \"p\" Float}}");
  IO::Repository::Clear();
  IO::MountResources("", -1);
  eTemplateItem::Load(eResourceName("/interface/editor/efx/def.tpl"));
  const size_t once = eTemplateItem::Root().children.size();
  // The three are the top-level items "common_size", "shared" and "fx"; nested ones do not count.
  // A second load adds three more and replaces nothing, so a fresh template needs a cleared root
  // first.
  EXPECT_EQ(once, 3u);
  eTemplateItem::Load(eResourceName("/interface/editor/efx/def.tpl"));
  EXPECT_EQ(eTemplateItem::Root().children.size(), 2 * once);

  EXPECT_NE(
      CoreTests::FatalMessage([] { eTemplateItem::Load(eResourceName("/wrong.tpl")); }).find("File signature mismatch"),
      std::string::npos);
}

}  // namespace
