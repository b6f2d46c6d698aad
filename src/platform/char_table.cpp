#include "platform/char_table.h"

#include <array>

namespace Platform {
namespace {

// Windows-1252: ASCII letters, the accented Latin letters 0xC0-0xDE (except
// the multiplication sign 0xD7) pairing with 0xE0-0xFE (except the division
// sign 0xF7), and the three letters the code page places in 0x80-0x9F.
struct eCharTable {
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> upper{};
  std::array<bool, 256> alpha{};

  eCharTable() {
    for (int c = 0; c < 256; ++c) {
      lower[c] = upper[c] = static_cast<unsigned char>(c);
    }
    auto pair = [this](int up, int low) {
      lower[up] = static_cast<unsigned char>(low);
      upper[low] = static_cast<unsigned char>(up);
      alpha[up] = alpha[low] = true;
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    for (int c = 0xC0; c <= 0xDE; ++c) {
      if (c != 0xD7) pair(c, c + 32);
    }
    pair(0x8A, 0x9A);  // S caron
    pair(0x8C, 0x9C);  // OE ligature
    pair(0x8E, 0x9E);  // Z caron
    pair(0x9F, 0xFF);  // Y diaeresis
    alpha[0x83] = alpha[0xAA] = alpha[0xB5] = alpha[0xBA] = alpha[0xDF] = true;
  }
};

const eCharTable& Table() {
  static const eCharTable table;
  return table;
}

}  // namespace

unsigned char ToLowerChar(unsigned char c) { return Table().lower[c]; }
unsigned char ToUpperChar(unsigned char c) { return Table().upper[c]; }
bool IsAlphaChar(unsigned char c) { return Table().alpha[c]; }
bool IsAlphaNumericChar(unsigned char c) { return Table().alpha[c] || (c >= '0' && c <= '9'); }

void ToLowerInPlace(std::string& text) {
  const auto& table = Table();
  for (char& c : text) c = static_cast<char>(table.lower[static_cast<unsigned char>(c)]);
}

std::string ToLowerCopy(std::string_view text) {
  std::string out(text);
  ToLowerInPlace(out);
  return out;
}

}  // namespace Platform
