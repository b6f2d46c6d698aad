#include "io/sdl_lexer.h"

#include <array>

namespace {

// What a row does with the byte it matches.
enum eAction : uint8_t { Take, Skip, Look };  // consume into the token / consume and drop / leave unread

// Which bytes a row matches.
enum eClass : uint8_t { OneByte, Blank, LineEnd, NameByte, Digit, HexLetter, Any };

struct eRow {
  uint8_t state;
  eClass cls;
  unsigned char byte;  // for OneByte
  eAction action;
  bool finish;    // the row ends the token...
  int8_t target;  // ...with this kind, or moves to this state
};

constexpr bool IsBlankByte(unsigned c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '='; }
constexpr bool IsNameByteByte(unsigned c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
}
constexpr bool IsDigitByte(unsigned c) { return c >= '0' && c <= '9'; }

constexpr bool Matches(const eRow& row, unsigned c) {
  switch (row.cls) {
    case OneByte:
      return c == row.byte;
    case Blank:
      return IsBlankByte(c);
    case LineEnd:
      return c == '\n' || c == '\r';
    case NameByte:
      return IsNameByteByte(c);
    case Digit:
      return IsDigitByte(c);
    case HexLetter:
      return (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    case Any:
      return true;
  }
  return false;
}

constexpr eRow To(uint8_t state, eClass cls, eAction action, int8_t next) {
  return {state, cls, 0, action, false, next};
}
constexpr eRow To(uint8_t state, char byte, eAction action, int8_t next) {
  return {state, OneByte, static_cast<unsigned char>(byte), action, false, next};
}
constexpr eRow Done(uint8_t state, eClass cls, eAction action, eSDLToken::eKind kind) {
  return {state, cls, 0, action, true, static_cast<int8_t>(kind)};
}
constexpr eRow Done(uint8_t state, char byte, eAction action, eSDLToken::eKind kind) {
  return {state, OneByte, static_cast<unsigned char>(byte), action, true, static_cast<int8_t>(kind)};
}

using K = eSDLToken;

// The states: 0 between tokens, 1 comment, 2 string, 3 escaped byte, 4 after
// a sign, 5 integer digits, 6 fraction, 7 exponent, 8 name, 9 after a
// leading 0, 10 hexadecimal digits, 11 after '{', 12 block tag. Within a
// state the first matching row applies, so the order of the rows matters.
constexpr int kStates = 13;
constexpr eRow kRows[] = {
    To(0, NameByte, Take, 8),
    To(0, '%', Take, 8),
    Done(0, '(', Skip, K::Open),
    Done(0, ')', Skip, K::Close),
    To(0, Blank, Skip, 0),
    To(0, '0', Take, 9),
    To(0, Digit, Take, 5),
    To(0, '-', Take, 4),
    To(0, '+', Take, 4),
    Done(0, '*', Take, K::Operator),
    Done(0, '/', Take, K::Operator),
    To(0, '"', Skip, 2),
    To(0, ';', Skip, 1),
    To(0, '{', Skip, 11),
    Done(0, '}', Skip, K::BlockEnd),
    Done(0, Any, Look, K::Error),
    // comment
    To(1, LineEnd, Skip, 0),
    To(1, Any, Skip, 1),
    // string
    Done(2, '"', Skip, K::String),
    To(2, '\\', Take, 3),
    Done(2, LineEnd, Look, K::Error),
    To(2, Any, Take, 2),
    // escaped byte
    To(3, Any, Take, 2),
    // after a sign
    To(4, Digit, Take, 5),
    Done(4, Any, Look, K::Operator),
    // integer digits
    To(5, Digit, Take, 5),
    To(5, '.', Take, 6),
    To(5, 'e', Take, 7),
    To(5, 'E', Take, 7),
    Done(5, Any, Look, K::Int),
    // fraction
    To(6, Digit, Take, 6),
    To(6, 'e', Take, 7),
    To(6, 'E', Take, 7),
    Done(6, Any, Look, K::Float),
    // exponent
    To(7, '-', Take, 7),
    To(7, '+', Take, 7),
    To(7, Digit, Take, 7),
    Done(7, Any, Look, K::Float),
    // name
    To(8, NameByte, Take, 8),
    To(8, Digit, Take, 8),
    Done(8, Any, Look, K::Ident),
    // after a leading 0
    To(9, 'x', Skip, 10),
    To(9, Digit, Take, 5),
    To(9, '.', Take, 6),
    Done(9, Any, Look, K::Int),
    // hexadecimal digits
    To(10, Digit, Take, 10),
    To(10, HexLetter, Take, 10),
    Done(10, Any, Look, K::Hex),
    // after '{'
    To(11, '#', Take, 12),
    Done(11, Any, Look, K::BlockStart),
    // block tag
    To(12, '#', Take, 12),
    To(12, '-', Take, 12),
    To(12, '+', Take, 12),
    To(12, NameByte, Take, 12),
    To(12, Digit, Take, 12),
    Done(12, Any, Look, K::BlockStart),
};

struct eCell {
  eAction action;
  bool finish;
  int8_t target;
};

using eTable = std::array<std::array<eCell, 256>, kStates>;

// One cell per state and byte: the first row of the state that matches it.
// Every state ends in an "any" row, so every cell is filled.
constexpr eTable BuildTable() {
  eTable table{};
  for (int state = 0; state < kStates; ++state) {
    for (unsigned c = 0; c < 256; ++c) {
      for (const eRow& row : kRows) {
        if (row.state != state || !Matches(row, c)) continue;
        table[state][c] = {row.action, row.finish, row.target};
        break;
      }
    }
  }
  return table;
}

constexpr eTable kTable = BuildTable();

}  // namespace

bool eSDLLexer::IsBlank(unsigned char c) { return IsBlankByte(c); }

bool eSDLLexer::IsNameByte(unsigned char c) { return IsNameByteByte(c); }

bool eSDLLexer::IsName(const char* text) {
  if (!text || !IsNameByteByte(static_cast<unsigned char>(*text))) return false;
  for (const char* c = text + 1; *c != '\0'; ++c) {
    const auto byte = static_cast<unsigned char>(*c);
    if (!IsNameByteByte(byte) && !IsDigitByte(byte)) return false;
  }
  return true;
}

eSDLToken::eKind eSDLLexer::Lex(const char* text, size_t& position, int32_t& line, size_t& begin, size_t& end) {
  // The shapes that make up nearly every text (blanks, names, plain strings,
  // braces without a tag, decimal numbers without an exponent) are cut out
  // here directly; anything else goes through the table from its first
  // byte, which gives the same token for these shapes too.
  const auto* const start = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* p = start + position;
  for (;; ++p) {
    const unsigned c = *p;
    if (c == '\n') {
      ++line;
    } else if (c != ' ' && c != '\t' && c != '\r' && c != '=') {
      break;
    }
  }
  const auto token = [&](eSDLToken::eKind kind, const unsigned char* first, const unsigned char* after,
                         const unsigned char* next) {
    position = static_cast<size_t>(next - start);
    if (first < after) {
      begin = static_cast<size_t>(first - start);
      end = static_cast<size_t>(after - start);
    } else {
      begin = end = position;
    }
    return kind;
  };
  const unsigned c = *p;
  if (kSDLByteClasses[c] & kSDLNameStart) {
    const unsigned char* q = p + 1;
    while (kSDLByteClasses[*q] & kSDLNameByte) ++q;
    return token(eSDLToken::Ident, p, q, q);
  }
  if (c == '{' && p[1] != '#') return token(eSDLToken::BlockStart, p, p, p + 1);
  if (c == '0' && p[1] == 'x') {
    // The 'x' is skipped but lies inside the span; with no digit after it
    // the span is the '0' alone.
    const unsigned char* q = p + 2;
    while ((kSDLByteClasses[*q] & kSDLDigitByte) || (*q >= 'A' && *q <= 'F') || (*q >= 'a' && *q <= 'f')) ++q;
    return token(eSDLToken::Hex, p, q > p + 2 ? q : p + 1, q);
  }
  if (c == '}') return token(eSDLToken::BlockEnd, p, p, p + 1);
  if (c == '"') {
    const unsigned char* q = p + 1;
    while (!(kSDLByteClasses[*q] & kSDLStringStop)) ++q;
    if (*q == '"') return token(eSDLToken::String, p + 1, q, q + 1);
  } else if ((c >= '1' && c <= '9') || (c == '0' && p[1] != 'x') ||
             ((c == '-' || c == '+') && (kSDLByteClasses[p[1]] & kSDLDigitByte))) {
    // A leading 0 goes on like any digit unless an 'x' makes the number
    // hexadecimal; an 'e' right after it ends it ("0e5" is 0 and a name),
    // which the table decides, as it does every exponent.
    const unsigned char* q = p + 1;
    while (kSDLByteClasses[*q] & kSDLDigitByte) ++q;
    if (*q != '.' && *q != 'e' && *q != 'E') return token(eSDLToken::Int, p, q, q);
    if (*q == '.') {
      ++q;
      while (kSDLByteClasses[*q] & kSDLDigitByte) ++q;
      if (*q != 'e' && *q != 'E') return token(eSDLToken::Float, p, q, q);
    }
  }
  position = static_cast<size_t>(p - start);
  return LexByTable(text, position, line, begin, end);
}

eSDLToken::eKind eSDLLexer::LexByTable(const char* text, size_t& position, int32_t& line, size_t& begin, size_t& end) {
  const auto* const start = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* p = start + position;
  const unsigned char* first = nullptr;
  const unsigned char* last = nullptr;
  int state = 0;
  eSDLToken::eKind kind;
  for (;;) {
    const unsigned c = *p;
    const eCell& cell = kTable[state][c];
    if (c == 0 && (state == 0 || !cell.finish)) {
      // The text ends: between tokens, or inside a comment, string or escape,
      // whose partial token is dropped. The position stays on the NUL.
      first = last = nullptr;
      kind = eSDLToken::End;
      break;
    }
    if (cell.action != Look) {
      if (cell.action == Take) {
        if (!first) first = p;
        last = p;
      }
      if (c == '\n') ++line;
      ++p;
    }
    if (cell.finish) {
      kind = static_cast<eSDLToken::eKind>(cell.target);
      break;
    }
    state = cell.target;
  }
  position = static_cast<size_t>(p - start);
  if (first) {
    begin = static_cast<size_t>(first - start);
    end = static_cast<size_t>(last - start) + 1;
  } else {
    begin = end = position;
  }
  return kind;
}
