/*
 * Converts text between the single-byte code page and UTF-8, with one table serving both
 * directions for the bytes 0x80-0x9F; the other bytes equal their Unicode code points. Neither
 * direction reports failure: what cannot be converted is replaced and the conversion goes on. Zero
 * bytes inside the text pass through, since the length comes from the view.
 */
#include "platform/text_encoding.h"

#include <cstdint>

namespace Platform {
namespace {

// 0x80-0x9F: the code page's own characters; 0 marks an undefined byte.
constexpr uint16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, which is enough because the codes passed in never exceed 0xFFFD. The
// euro sign 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string CodePageToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else if (byte < 0xA0) {
      const uint16_t code = kHighControls[byte - 0x80];
      AppendUtf8(out, code ? code : 0xFFFD);
    } else {
      AppendUtf8(out, byte);  // the rest is Latin-1
    }
  }
  return out;
}

std::string Utf8ToCodePage(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The length of the sequence and the smallest code it may carry (a longer
    // form of a smaller code is malformed).
    size_t length = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, least = 0x10000;
    }
    size_t taken = 1;
    // A stray continuation byte or a lead of 0xF8 and above leaves length at 0. Such a lead and a
    // sequence cut off by the end of the text both skip the loop, so it never reads past the text.
    bool valid = length != 0 && i + length <= text.size();
    for (; valid && taken < length; ++taken) {
      const auto next = static_cast<unsigned char>(text[i + taken]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    // C0 AF decodes to 0x2F, below the least value 0x80, and is refused. Only C0 is skipped, so AF
    // is judged next as a lead and gives a second '?'.
    if (!valid || code < least || code > 0x10FFFF) {
      out += '?';
      ++i;  // resynchronise on the next byte
      continue;
    }
    i += length;
    // Codes 0x80-0x9F must not pass here: those bytes mean other characters in the code page, so
    // U+0085 goes to the table search and stays '?'.
    if (code >= 0xA0 && code <= 0xFF) {
      out += static_cast<char>(code);
      continue;
    }
    char mapped = '?';
    for (int high = 0; high < 32; ++high) {
      if (kHighControls[high] != 0 && kHighControls[high] == code) mapped = static_cast<char>(0x80 + high);
    }
    out += mapped;
  }
  return out;
}

}  // namespace Platform
