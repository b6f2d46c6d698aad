/*
 * Checks how an object id converts between its stored value and a one-based number, with one
 * stored value reserved for none.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "core/object_id.h"

namespace {

TEST(ObjectId, OneBasedNumbersUse255AsNone) {
  using ePlayerId = eObjectId<unsigned char, 255, 0>;
  ePlayerId id;
  EXPECT_TRUE(id.IsNone());
  EXPECT_EQ(id.Get(), 255);
  EXPECT_EQ(id.GetOneBased(), 0);

  struct Case {
    int32_t number;
    unsigned char stored;
    int32_t back;
  };
  // With base 0 a number is stored less one: 255 becomes 254, the largest usable value. Numbers
  // that do not fit, such as 256 or -3, are stored as none and read back as 0.
  const Case cases[] = {{1, 0, 1},     {5, 4, 5},    {255, 254, 255}, {0, 255, 0},
                        {256, 255, 0}, {-3, 255, 0}, {100000, 255, 0}};
  for (const Case& c : cases) {
    id.SetOneBased(c.number);
    EXPECT_EQ(id.Get(), c.stored) << c.number;
    EXPECT_EQ(id.GetOneBased(), c.back) << c.number;
  }
  EXPECT_EQ(ePlayerId(3), ePlayerId(3));
  EXPECT_FALSE(ePlayerId(3) == ePlayerId());

  // Wider identifiers count from their base.
  eObjectId<unsigned short, 65535, 1> entity;
  entity.SetOneBased(1);
  EXPECT_EQ(entity.Get(), 1);
  entity.SetOneBased(65535);
  EXPECT_TRUE(entity.IsNone());
  entity.Set(40000);
  EXPECT_EQ(entity.GetOneBased(), 40000);
}

}  // namespace
