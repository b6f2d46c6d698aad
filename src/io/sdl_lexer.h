// The tokens of the text data language and the state machine that cuts them
// out of a text.
//
// The language in short: blanks (tab, CR, LF, space and '=') separate
// tokens; ';' starts a comment that runs to the end of the line; a name
// starts with a letter, '_', a byte from 0xC0 up or '%' and goes on with
// those and digits; a number starts with a digit, or with '+' or '-' right
// before a digit, and is hexadecimal only after a leading "0x"; a string runs
// between double quotes, a backslash keeping the next byte in it; '{' may
// carry a tag that touches it ("{#name"); '(' and ')' open and close control
// blocks; '+', '-', '*' and '/' standing alone are operators. Any other byte
// is an error token and is not consumed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct eSDLToken {
  // The numbers are part of the reader's interface (eSDLReader::Peek and the
  // writer's token sink take them).
  enum eKind : int32_t {
    Error = -1,        // a byte that begins no token, or a line end inside a string
    End = 0,           // the end of the text
    Ident = 1,         // a name
    Keyword = 2,       // a name found in the innermost keyword list; intValue is its id
    String = 3,        // the text between double quotes
    BlockStart = 4,    // '{'; text is the tag without its leading '#'
    BlockEnd = 5,      // '}'
    BlockKeyword = 6,  // a keyword read by eSDLReader::ExpectBlockKeyword; never lexed
    Open = 7,          // '('
    Close = 8,         // ')'
    Number = 9,        // only asked for: Int or Float
    Float = 10,        // a number with a fraction or an exponent, or an arithmetic result
    Int = 11,          // an integer (a hexadecimal one after completion)
    Hex = 12,          // a "0x" number; completion makes it an Int, so no reader delivers it
    Operator = 13,     // '+', '-', '*' or '/' standing alone
  };

  eKind kind = End;
  // A view of the text the token was read from, or of the reader's own
  // buffer for a text it made (an unescaped string, a lower-cased name, a
  // hexadecimal number's decimal value, an expression's result). Valid
  // until the next token is read; a loader that keeps the text copies it.
  std::string_view text;
  // Set for Int, Float and Keyword tokens (and for a completed Hex); the
  // values of other kinds mean nothing.
  float floatValue = 0.0f;
  int32_t intValue = 0;

  // The token of a reader at its end or with no text.
  static const eSDLToken& EndToken() {
    static const eSDLToken token{};
    return token;
  }
};

// The byte classes of the common token shapes, for the lexers that cut
// those shapes out directly (eSDLLexer::Lex and the parser's own fast path).
enum eSDLByteClass : uint8_t {
  kSDLBlankByte = 1,    // tab, LF, CR, space, '='
  kSDLNameStart = 2,    // a name byte or '%'
  kSDLNameByte = 4,     // a name byte or a digit: what goes on in a name
  kSDLDigitByte = 8,    // 0-9
  kSDLStringStop = 16,  // what ends a plain string: '"', '\\', CR, LF, NUL
};

constexpr std::array<uint8_t, 256> BuildSDLByteClasses() {
  std::array<uint8_t, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0;
    const bool digit = c >= '0' && c <= '9';
    uint8_t bits = 0;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '=') bits |= kSDLBlankByte;
    if (name || c == '%') bits |= kSDLNameStart;
    if (name || digit) bits |= kSDLNameByte;
    if (digit) bits |= kSDLDigitByte;
    if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == 0) bits |= kSDLStringStop;
    classes[c] = bits;
  }
  return classes;
}

inline constexpr std::array<uint8_t, 256> kSDLByteClasses = BuildSDLByteClasses();

class eSDLLexer {
 public:
  // One token of the NUL-terminated text, starting at `position`: moves the
  // position behind the token (an Error or a token that ends by looking at
  // the next byte leaves that byte unread), counts every consumed LF in
  // `line`, and stores in [begin, end) the span from the first to the last
  // byte that belongs to the token (the 'x' of a hexadecimal number lies
  // inside it; with no such byte the span is empty). Completion (keywords,
  // number values, tags) is the parser's.
  static eSDLToken::eKind Lex(const char* text, size_t& position, int32_t& line, size_t& begin, size_t& end);
  // The same through the state table alone, byte by byte: what Lex gives for
  // every text (Lex takes shortcuts for the common shapes).
  static eSDLToken::eKind LexByTable(const char* text, size_t& position, int32_t& line, size_t& begin, size_t& end);

  // The character classes of the language.
  [[nodiscard]] static bool IsBlank(unsigned char c);     // tab, LF, CR, space, '='
  [[nodiscard]] static bool IsNameByte(unsigned char c);  // A-Z, a-z, '_', 0xC0-0xFF
  [[nodiscard]] static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
  // Whether the text reads back as one name with the same bytes: a name
  // byte, then name bytes and digits. Writers test words with it before
  // writing them bare (a letter of the code page outside the name bytes
  // would end the name early).
  [[nodiscard]] static bool IsName(const char* text);
};
