/*
 * Checks names that are held as shared lower-case texts: how they compare and sort, how they are
 * read and written as text, and how they travel as a property of an object. The tests build on
 * each other in that order, from the bare name through ReadName and WriteName to packing,
 * unpacking, Get and Set on a small server with one such property.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeinfo>

#include "dda/request.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/remapable_id.h"
#include "mission/remapable_id_parameter.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eRemapableId;

TEST(RemapableId, NamesDifferingInCaseAreOneRecordAndMapsOrderByText) {
  const eRemapableId upper("Door");
  const eRemapableId lower("door");
  EXPECT_EQ(upper, lower);
  EXPECT_EQ(&upper.GetTag().GetText(), &lower.GetTag().GetText());  // one shared record
  EXPECT_EQ(upper.GetText(), "door");
  EXPECT_TRUE(eRemapableId().IsEmpty());
  EXPECT_EQ(eRemapableId(""), eRemapableId());
  EXPECT_EQ(eRemapableId(), eTag::Empty());

  // Byte-wise on the common prefix, then the shorter text first.
  std::map<eRemapableId, int> byName;
  // "B2" is stored as "b2", so it sorts after "b" as the longer text. An upper-case B would have
  // come before "a".
  for (const char* name : {"b", "ab", "a", "B2", ""}) byName[eRemapableId(name)] = 0;
  std::string order;
  for (const auto& [name, unused] : byName) order += "[" + name.GetText() + "]";
  EXPECT_EQ(order, "[][a][ab][b][b2]");
}

// A bare 12 is read as the text "12" and written back in quotes, so the first write changes its
// form but not the name. A bare word is refused.
TEST(RemapableId, ReadNameTakesQuotedTextsAndBareIntegersAndWriteNameQuotes) {
  struct eCase {
    const char* text;
    const char* name;
  };
  for (const eCase& c :
       {eCase{"\"North Gate\"", "north gate"}, eCase{"12", "12"}, eCase{"\"\"", ""}, eCase{"\"12\"", "12"}}) {
    IoTests::eTextReader reader(c.text);
    // Starts with a text so that reading an empty name must overwrite it.
    eRemapableId name("stale");
    Helper::ReadName(*reader, name);
    reader->Close();
    EXPECT_EQ(name.GetText(), c.name) << c.text;

    const std::string written = IoTests::Written([&](eSDLWriter& writer) { Helper::WriteName(name, writer); });
    EXPECT_EQ(written, "\"" + std::string(c.name) + "\"") << c.text;
  }

  // A find result of 0 means that the message begins with these words; what follows them is left
  // open.
  EXPECT_EQ(CoreTests::FatalMessage([] {
              IoTests::eTextReader reader("door");
              eRemapableId name;
              Helper::ReadName(*reader, name);
            }).find("String expected!"),
            0u);
}

// A mission object with one name property.
class eNamed : public DDA::eServer {
 public:
  void DDA_Handle() override { DDA::HandleRemapableIdParameter("zone", &zone); }
  eRemapableId zone;
};

TEST(RemapableIdParameter, ANamePropertyTravelsAsQuotedTextAndAsATagValue) {
  eNamed named;
  named.zone.SetText("Hill 12");
  const std::string packed = IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(named, writer); });
  EXPECT_EQ(packed, "\r\n{zone \"hill 12\"}\r\n");

  eNamed loaded;
  {
    IoTests::eTextReader reader("{zone 7}");
    DDA::Unpack(loaded, *reader);
    reader->Close();
  }
  EXPECT_EQ(loaded.zone.GetText(), "7");

  // The property is declared as a name; its value is an interned tag's text,
  // and a set lower-cases and interns.
  DDA::eValue value;
  // The property is asked for by its own type, while the text inside the value is packed and
  // unpacked as an eTag. Set takes "RIVER" the same way and stores "river".
  ASSERT_TRUE(DDA::Get(named, DDA::ePath("zone"), value, &typeid(eRemapableId)));
  EXPECT_STREQ(value.UnpackStr(&typeid(eTag)), "hill 12");
  value.PackStr("RIVER", &typeid(eTag));
  ASSERT_TRUE(DDA::Set(named, DDA::ePath("zone"), value, &typeid(eRemapableId)));
  EXPECT_EQ(named.zone, eRemapableId("river"));

  EXPECT_EQ(DDA::TypeName(&typeid(eRemapableId)), "eRemapableId");
}

}  // namespace
