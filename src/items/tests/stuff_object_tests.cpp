/*
 * Checks that an item record, a stuff with an amount and an optional filling with its own amount,
 * survives being written and read back. One pair of helpers turns records into text and back, and
 * a third gives the binary bytes, so the tests can compare exact output as well as equality.
 * Stuffs are looked up by tags in the common fixture, which SetUp loads before a test names one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_writer.h"
#include "items/bounded_reader.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "items/tests/items_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using ItemsTests::StuffTest;

class ItemData : public StuffTest {
 protected:
  void SetUp() override {
    StuffTest::SetUp();
    LoadFixture();
  }
  static eStuffObject FromText(const std::string& text) {
    IoTests::eTextReader reader(text);
    eStuffObject data;
    data.Read(*reader);
    return data;
  }
  static std::string ToText(const eStuffObject& data) {
    return IoTests::Written([&](eSDLWriter& writer) { data.Write(writer); });
  }
  static std::vector<uint8_t> ToBytes(const eStuffObject& data) {
    IO::eMemoryStream memory;
    data.WriteBinary(memory);
    return std::vector<uint8_t>(memory.GetBuffer(), memory.GetBuffer() + memory.GetLength());
  }
};

// The short word "filled" needs both the stuff's own filling and its full capacity. Three rounds
// of five are spelled out, and so are five fuses, since the fuse is not the rifle's own filling.
// An amount of 1 is left out of the text.
TEST_F(ItemData, AWeaponFullOfItsOwnFillingIsWrittenFilledAndTheTextReadsBack) {
  const eStuff* kar = S("rifle kar");
  const eStuff* ammo = S("ammo rifle");
  const struct {
    eStuffObject data;
    const char* text;
  } cases[] = {
      {{kar, 1, ammo, 5}, R"("rifle kar" filled)"},
      {{kar, 1, ammo, 3}, R"("rifle kar" filling "ammo rifle" 3)"},
      {{kar, 2, S("fuse"), 5}, R"("rifle kar" 2 filling "fuse" 5)"},
      {{ammo, 20, nullptr, 0}, R"("ammo rifle" 20)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToText(c.data), c.text);
    const eStuffObject read = FromText(c.text);
    EXPECT_TRUE(read.Equals(c.data)) << c.text;
    EXPECT_EQ(ToText(read), c.text);
  }
  // "filled" asks for the stuff's own filling at its capacity.
  const eStuffObject filled = FromText(R"("rifle" "kar" filled)");
  // The name was given as two strings here, "rifle" and "kar", and still leads to the same stuff.
  EXPECT_EQ(filled.filling, ammo);
  EXPECT_EQ(filled.fillingAmount, 5);
}

TEST_F(ItemData, TheTextFormAndMassAndDescription) {
  const eStuffObject data{S("rifle kar"), 2, S("ammo rifle"), 4};
  EXPECT_EQ(data.ToString(), "rifle kar [ammo rifle 4]");
  EXPECT_EQ((eStuffObject{S("grenade"), 3}.ToString()), "grenade");
  // A rifle weighs 4 and a round 0.5, so one loaded rifle is 6 and the two are 12: the filling
  // counts once per weapon.
  EXPECT_FLOAT_EQ(data.GetMass(), (4.0f + 4 * 0.5f) * 2);
  EXPECT_EQ(data.GetDescription(), "desc/kar(4)");
  EXPECT_EQ(eStuffObject{}.GetMass(), 0.0f);
}

TEST_F(ItemData, TheBinaryFormRoundTripsAndAnEmptyHalfIsTheEmptyString) {
  const eStuffObject data{S("rifle kar"), 2, S("ammo rifle"), 4};
  const std::vector<uint8_t> bytes = ToBytes(data);
  // Each half is a length byte, the name without a terminator, then the amount in two bytes, low
  // byte first: 9, "rifle kar", 2 0.
  const std::vector<uint8_t> expected = {9,   'r', 'i', 'f', 'l', 'e', ' ', 'k', 'a', 'r', 2, 0, 10,
                                         'a', 'm', 'm', 'o', ' ', 'r', 'i', 'f', 'l', 'e', 4, 0};
  EXPECT_EQ(bytes, expected);
  IO::eBufferStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
  Inventory::eBoundedReader reader(stream);
  eStuffObject read;
  ASSERT_TRUE(read.ReadBinary(reader));
  EXPECT_TRUE(read.Equals(data));

  // An empty half is the single length byte 0 with no amount after it, so two halves take two
  // bytes.
  EXPECT_EQ(ToBytes(eStuffObject{S("grenade"), 0, nullptr, 0}), std::vector<uint8_t>(2, 0)) << "amount 0 is absent";
  EXPECT_EQ(ToBytes(eStuffObject()), std::vector<uint8_t>(2, 0));

  // Reading the empty string leaves the half as it is.
  const std::vector<uint8_t> empty = {0, 0};
  IO::eBufferStream emptyStream(const_cast<uint8_t*>(empty.data()), 2);
  Inventory::eBoundedReader emptyReader(emptyStream);
  eStuffObject kept = data;
  ASSERT_TRUE(kept.ReadBinary(emptyReader));
  EXPECT_TRUE(kept.Equals(data));
}

TEST_F(ItemData, AnAmountAbove65535IsClippedWithAWarning) {
  const CoreTests::eWarnings warnings;
  // The amount has only 16 bits; without the clip 70000 would wrap to 4464. The last 0 is the
  // empty filling half.
  const std::vector<uint8_t> bytes = ToBytes(eStuffObject{S("fuse"), 70000, nullptr, 0});
  EXPECT_EQ(warnings.Count("amount 70000 clipped to 65535"), 1u);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 'f', 'u', 's', 'e', 0xFF, 0xFF, 0}));
}

}  // namespace
