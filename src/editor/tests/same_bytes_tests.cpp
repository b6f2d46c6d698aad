// The short-run comparison against the string comparison, on every size up
// to forty bytes with one byte changed at each place, and runs of other
// sizes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/browser/same_bytes.h"

namespace SameBytesTests {

TEST(SameBytes, AgreesWithTheStringComparisonOnEverySizeAndPlace) {
  std::mt19937 random(97);
  for (size_t size = 0; size <= 40; ++size) {
    std::string a(size, '\0');
    for (char& c : a) c = static_cast<char>(random());
    // Compared inside larger buffers, so that no run begins where its
    // buffer does.
    const std::string padded = "xy" + a + "z";
    const std::string_view same = std::string_view(padded).substr(2, size);
    EXPECT_TRUE(SceneEditor::SameBytes(a, same)) << size;
    for (size_t at = 0; at < size; ++at) {
      std::string b = a;
      b[at] = static_cast<char>(b[at] ^ (1 << (random() % 8)));
      EXPECT_FALSE(SceneEditor::SameBytes(a, b)) << size << " at " << at;
      EXPECT_FALSE(SceneEditor::SameBytes(b, same)) << size << " at " << at;
    }
    if (size > 0) {
      EXPECT_FALSE(SceneEditor::SameBytes(a, same.substr(1))) << size;
      EXPECT_FALSE(SceneEditor::SameBytes(a.substr(0, size - 1), a)) << size;
    }
  }
  for (int i = 0; i < 2000; ++i) {
    std::string a(random() % 24, 'a');
    std::string b(random() % 24, 'a');
    for (char& c : a) c = static_cast<char>('a' + random() % 2);
    for (char& c : b) c = static_cast<char>('a' + random() % 2);
    EXPECT_EQ(SceneEditor::SameBytes(a, b), a == b) << a << " / " << b;
  }
}

}  // namespace SameBytesTests
