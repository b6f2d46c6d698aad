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

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/debug_stack.h"
#include "io/sdl_lexer.h"

class eSDLKeyword;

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
  // lexed again: its kind, span and values are kept from the first time.
  const eSDLToken& Lex();
  // One level: the saved token becomes current again, with its line and
  // position; without a saved token nothing happens.
  void PutBack();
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
  // Keyword look-up in the innermost list, number values, the tag's '#'.
  void Complete(size_t begin, size_t end);
  const eSDLKeyword* InnermostKeywords() const {
    return keywords_ && !keywords_->empty() ? keywords_->back() : nullptr;
  }

  // The last token lexed, as the lexer and completion left it: where it was
  // read from and to, the span of its text, its values and the keyword list
  // it was looked up in.
  struct eLexed {
    size_t from = static_cast<size_t>(-1);
    size_t to = 0;
    int32_t lineTo = 0;
    size_t textBegin = 0;
    size_t textEnd = 0;
    eSDLToken::eKind kind = eSDLToken::End;
    bool name = false;  // lexed as a name (Ident, or Keyword after the look-up)
    bool hex = false;   // a completed hexadecimal number: its text is the decimal value
    bool intact = false;  // its slot in tokens_ still holds it as completed
    unsigned slot = 0;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    const eSDLKeyword* keywords = nullptr;
  };
  eLexed lexed_;

  [[nodiscard]] bool InText(std::string_view view) const;
  std::string_view Span(size_t begin, size_t end) const {
    return std::string_view(text_).substr(begin, end - begin);
  }

  // The current token and the put-back record's token: a lex or a put-back
  // only swaps which is which. A token's text is a view of text_, or of the
  // buffer of its slot in made_ when the reader made it.
  eSDLToken tokens_[2];
  std::string made_[2];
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
