// The state kept for one open text of the text data language: the file
// being read, a file it includes, or the body of a define being expanded.
// It lexes and completes tokens, keeps one level of put-back, substitutes the
// arguments of an include or define use once when the text is opened, and
// quotes its position when an error is reported: while it exists it is on
// the calling thread's work-context stack (eDebugStack), so every error and
// warning raised meanwhile names its file and line.
//
// The reader (eSDLReader) owns a stack of these; the control blocks, tags
// and getters are its part.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/debug_stack.h"
#include "io/keyword_list.h"
#include "io/sdl_lexer.h"

namespace IO {
class eStream;
}

// A define made by "(define "name" body)": the body is the raw text between
// the name and the closing parenthesis.
struct eSDLDefine {
  std::string name;
  std::string body;
};

class eSDLParser final : public eReaderContext {
 public:
  // Argument name -> value text, for one include or define use.
  using eArguments = std::map<std::string, std::string>;
  // The reader's keyword lists, innermost last.
  using eKeywordStack = std::vector<const eSDLKeyword*>;

  // A token with the line and read position it was read at: the put-back
  // record, and the "token before" an arithmetic expression.
  struct eMark {
    eSDLToken token;
    // The token's text when it is not a view of the state's own text (a
    // text the reader made lives in a buffer the next tokens reuse).
    std::string madeText;
    bool madeTextKept = false;
    int32_t line = 0;
    size_t position = 0;
    uint64_t owner = 0;  // Serial() of the state it belongs to; 0: none
  };

  // Reads every byte from the stream's position to its end. A non-empty name
  // makes it a named text (its folder becomes the current folder while the
  // reader has it open). The arguments are substituted (Substitute); a text
  // that would grow past maxSize bytes by it is refused with an error.
  eSDLParser(std::string name, IO::eStream& stream, const eKeywordStack* keywords, const eArguments& arguments,
             size_t maxSize);
  // A state over a define's body, named "define '<name>'", not a file.
  eSDLParser(const eSDLDefine& define, const eKeywordStack* keywords, const eArguments& arguments, size_t maxSize);
  ~eSDLParser();
  eSDLParser(const eSDLParser&) = delete;
  eSDLParser& operator=(const eSDLParser&) = delete;

  // Saves the current token with its line and position for put-back, lexes
  // the next token and completes it (Complete). A token read again from
  // the place it was last read at (after a put-back or a look-ahead) is not
  // lexed again while its slot holds it as completed and the same keyword
  // list is innermost; otherwise it is lexed afresh, which gives the same
  // token (whoever read it may have changed it in place).
  //
  // Every token passes through here, so the common shapes are lexed and
  // completed in line (LexCommon); the rest, and every conversion that is
  // not short, goes out of line. The reader's token loop has it in line.
  [[gnu::always_inline]] const eSDLToken& Lex() {
    current_ ^= 1;  // the current token becomes the put-back record
    saved_.line = line_;
    saved_.position = position_;
    saved_.owner = serial_;
    eSDLToken& token = tokens_[current_];
    const eSDLKeyword* keywords = InnermostKeywords();
    if (lexed_.from == position_ && lexed_.intact && lexed_.slot == current_ && lexed_.keywords == keywords) {
      position_ = lexed_.to;
      line_ = lexed_.lineTo;
      return token;
    }
    lexed_.from = position_;
    lexed_.keywords = keywords;
    if (!LexCommon(token, keywords)) LexOther(token);
    lexed_.to = position_;
    lexed_.lineTo = line_;
    lexed_.intact = true;
    lexed_.slot = current_;
    return token;
  }
  // One level: the saved token becomes current again, with its line and
  // position; without a saved token nothing happens.
  void PutBack() {
    if (!HasSaved()) return;
    current_ ^= 1;
    line_ = saved_.line;
    position_ = saved_.position;
    saved_.owner = 0;
  }
  [[nodiscard]] bool HasSaved() const { return saved_.owner != 0; }
  // Where the put-back record was read.
  size_t SavedPosition() const { return saved_.position; }

  // The put-back record as it stands (the token before the last one lexed).
  eMark Saved() const;
  // Makes a mark of this state the put-back record; a mark of another state
  // (or none) clears it, so a put-back never jumps into another text.
  void SetSaved(const eMark& mark);

  // A named argument's value: the byte right at the read position must be
  // '(' ("'(' required") and the value is every byte up to the next ')'
  // ("')' required"); the position moves behind it.
  std::string ReadArgumentValue();

  // Every occurrence of '%' followed by an argument's name is replaced by its
  // value, longest names first (so "%ab" goes before "%a"), each value
  // inserted once and not searched again for its own name. Returns false,
  // leaving the text as it was, when the result would exceed maxSize bytes.
  [[nodiscard]] static bool Substitute(std::string& text, const eArguments& arguments, size_t maxSize);

  const eSDLToken& Current() const { return tokens_[current_]; }
  // The current token for a reader that changes it in place (resolves
  // escapes, lower-cases a name, replaces an expression by its result): a
  // later read from its place then builds it afresh from the text.
  eSDLToken& ChangeCurrent() {
    lexed_.intact = false;
    return tokens_[current_];
  }
  // Gives the current token a text of its own: `edit` gets a copy of its
  // text in the state's buffer for the token and may change it; the token
  // then views the result.
  template <typename Edit>
  void EditCurrentText(Edit&& edit) {
    std::string& made = made_[current_];
    eSDLToken& token = ChangeCurrent();
    if (token.text.data() != made.data()) made.assign(token.text);
    edit(made);
    token.text = made;
  }
  const std::string& Text() const { return text_; }
  size_t Position() const { return position_; }
  int32_t Line() const { return line_; }
  [[nodiscard]] bool IsNamed() const { return named_; }
  const std::string& Name() const { return name_; }
  // Unique per state on the thread, never 0.
  uint64_t Serial() const { return serial_; }

  // eReaderContext.
  const std::string& ContextName() const override { return name_; }
  [[nodiscard]] bool ReadsNamedFile() const override { return named_; }
  int32_t CurrentLine() const override { return line_; }
  // Up to five lines from the start of the current line, each preceded by
  // "<number>:\t", CRs left out, with the byte 0xAB at the read position.
  std::string Describe() const override;

 private:
  void Begin(const eArguments& arguments, size_t maxSize);
  // The token at the read position through the whole lexer, completed.
  void LexOther(eSDLToken& token);
  // Keyword look-up in the innermost list, number values, the tag's '#'.
  void Complete(eSDLToken& token, size_t begin, size_t end);
  // Gives the current token its integer value in decimal as its text.
  void SetDecimalText(eSDLToken& token);
  const eSDLKeyword* InnermostKeywords() const {
    return keywords_ && !keywords_->empty() ? keywords_->back() : nullptr;
  }

  // Truncated toward zero and clamped to the 32-bit range; NaN gives 0.
  static int32_t TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
  }

  // Lexes and completes the shapes that make up nearly every text: names,
  // braces without a tag, strings on one line, hexadecimal numbers and
  // decimal numbers without an exponent, exactly as eSDLLexer::Lex and
  // Complete would. Skips the blanks before the token in any case; returns
  // false, having read nothing else, for every other shape.
  [[gnu::always_inline]] bool LexCommon(eSDLToken& token, const eSDLKeyword* keywords) {
    const auto* const start = reinterpret_cast<const unsigned char*>(text_.c_str());
    const unsigned char* p = start + position_;
    while (kSDLByteClasses[*p] & kSDLBlankByte) {
      if (*p == '\n') ++line_;
      ++p;
    }
    position_ = static_cast<size_t>(p - start);
    const auto view = [](const unsigned char* first, const unsigned char* after) {
      return std::string_view(reinterpret_cast<const char*>(first), static_cast<size_t>(after - first));
    };
    const unsigned c = *p;
    const unsigned char* q = p + 1;
    if (kSDLByteClasses[c] & kSDLNameStart) {
      while (kSDLByteClasses[*q] & kSDLNameByte) ++q;
      token.kind = eSDLToken::Ident;
      token.text = view(p, q);
      position_ = static_cast<size_t>(q - start);
      if (keywords) {
        if (const int32_t id = eSDLKeyword::FindId(keywords, token.text)) {
          token.kind = eSDLToken::Keyword;
          token.intValue = id;
        }
      }
      return true;
    }
    if ((c == '{' && *q != '#') || c == '}') {
      // No text: an empty view right behind the brace, as the lexer's span.
      token.kind = c == '{' ? eSDLToken::BlockStart : eSDLToken::BlockEnd;
      token.text = view(q, q);
      position_ = static_cast<size_t>(q - start);
      return true;
    }
    if (c == '"') {
      // A backslash keeps the byte after it in the string (the reader
      // resolves the escapes); an escaped line end, a line end or the text's
      // end is left to the whole lexer.
      for (;;) {
        while (!(kSDLByteClasses[*q] & kSDLStringStop)) ++q;
        if (*q != '\\' || q[1] == '\0' || q[1] == '\n' || q[1] == '\r') break;
        q += 2;
      }
      if (*q != '"') return false;
      token.kind = eSDLToken::String;
      token.text = view(p + 1, q);
      position_ = static_cast<size_t>(q + 1 - start);
      return true;
    }
    if (c == '0' && *q == 'x') {
      // Completed as an Int whose text is its decimal value; a long number
      // wraps as the text conversion's does.
      uint32_t value = 0;
      for (++q;; ++q) {
        if (kSDLByteClasses[*q] & kSDLDigitByte) {
          value = value * 16 + (*q - '0');
        } else if (static_cast<unsigned>((*q | 0x20) - 'a') < 6) {
          value = value * 16 + ((*q | 0x20) - 'a' + 10);
        } else {
          break;
        }
      }
      position_ = static_cast<size_t>(q - start);
      token.kind = eSDLToken::Int;
      token.intValue = static_cast<int32_t>(value);
      token.floatValue = static_cast<float>(token.intValue);
      SetDecimalText(token);
      return true;
    }
    if (c == '-' || c == '+') {
      if (!(kSDLByteClasses[*q] & kSDLDigitByte)) return false;
    } else if (!(kSDLByteClasses[c] & kSDLDigitByte)) {
      return false;
    } else {
      q = p;
    }
    // A decimal number: its digits are taken into the value as they are
    // scanned. An exponent, or an 'e' right after the digits, is left to the
    // whole lexer, which decides where the number ends.
    uint64_t mantissa = 0;
    const unsigned char* digits = q;
    for (; kSDLByteClasses[*q] & kSDLDigitByte; ++q) mantissa = mantissa * 10 + (*q - '0');
    size_t count = static_cast<size_t>(q - digits);
    const bool negative = c == '-';
    if (*q != '.') {
      if (*q == 'e' || *q == 'E' || count > 18) return false;
      const int64_t value = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
      token.kind = eSDLToken::Int;
      token.intValue = value > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
                       : value < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                     : static_cast<int32_t>(value);
      token.floatValue = static_cast<float>(token.intValue);
    } else {
      const unsigned char* fraction = ++q;
      for (; kSDLByteClasses[*q] & kSDLDigitByte; ++q) mantissa = mantissa * 10 + (*q - '0');
      if (*q == 'e' || *q == 'E') return false;
      const auto decimals = static_cast<size_t>(q - fraction);
      count += decimals;
      // With at most 2^24 as digits m and k <= 10 decimals, m and 10^k are
      // exact in a float and m / 10^k is one correctly rounded division:
      // the value the general conversion finds.
      static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
      float value;
      if (count <= 19 && mantissa <= (uint64_t{1} << 24) && decimals <= 10) {
        value = static_cast<float>(mantissa) / kPowers[decimals];
        if (negative) value = -value;
      } else {
        value = FloatValue(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(q));
      }
      token.kind = eSDLToken::Float;
      token.floatValue = value;
      token.intValue = TruncateToInt(value);
    }
    token.text = view(p, q);
    position_ = static_cast<size_t>(q - start);
    return true;
  }

  // The value of a number token's text, correctly rounded, with what a C
  // conversion gives for a text out of range (infinity, zero or a denormal).
  static float FloatValue(const char* first, const char* last);

  // The last token lexed: where it was read from and to, whether its slot
  // in tokens_ still holds it as completed, and the keyword list that was
  // innermost.
  struct eLexed {
    size_t from = static_cast<size_t>(-1);
    size_t to = 0;
    int32_t lineTo = 0;
    bool intact = false;
    unsigned slot = 0;
    const eSDLKeyword* keywords = nullptr;
  };
  eLexed lexed_;

  [[nodiscard]] bool InText(std::string_view view) const;
  std::string_view Span(size_t begin, size_t end) const { return std::string_view(text_).substr(begin, end - begin); }

  // The current token and the put-back record's token: a lex or a put-back
  // only swaps which is which. A token's text is a view of text_, or of the
  // buffer of its slot in made_ or decimal_ when the reader made it.
  eSDLToken tokens_[2];
  std::string made_[2];
  // The decimal text of a hexadecimal number, per slot ("%d" of its value).
  char decimal_[2][12] = {};
  unsigned current_ = 0;
  int32_t line_ = 1;
  size_t position_ = 0;
  eMark saved_;  // its line, position and owner; its token is tokens_[current_ ^ 1]
  bool named_ = false;
  std::string text_;
  const eKeywordStack* keywords_;
  std::string name_;
  uint64_t serial_;
};
