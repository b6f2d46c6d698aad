/*
 * Checks that looking up a named entry ignores case, needs the whole name, and ends at the
 * null-named last row.
 */
#include <gtest/gtest.h>

#include "core/named_entry.h"

namespace {

TEST(NamedEntry, FindIgnoresCase) {
  static const Core::eNamedEntry<int> table[] = {{"alpha", 1}, {"Beta", 2}, {nullptr, 0}};
  ASSERT_NE(Core::FindNamedEntry(table, "BETA"), nullptr);
  EXPECT_EQ(Core::FindNamedEntry(table, "beta")->value, 2);
  EXPECT_EQ(Core::FindNamedEntry(table, "alph"), nullptr);
  EXPECT_EQ(Core::FindNamedEntry(table, nullptr), nullptr);
}

}  // namespace
