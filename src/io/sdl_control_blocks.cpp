// Token processing of the reader: text ends, string escapes, block tags and
// the control blocks in parentheses (define, define use, include, mod,
// arithmetic), skipping of blocks, and the arguments of includes and define
// uses.
#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "platform/char_table.h"

namespace {

// Raises a counter for a scope and lowers it again, also when an error
// unwinds through it.
class eCounterScope {
 public:
  explicit eCounterScope(int& counter) : counter_(counter) { ++counter_; }
  ~eCounterScope() { --counter_; }
  eCounterScope(const eCounterScope&) = delete;
  eCounterScope& operator=(const eCounterScope&) = delete;

 private:
  int& counter_;
};

bool IsName(int32_t kind) { return kind == eSDLToken::Ident || kind == eSDLToken::Keyword; }

}  // namespace

const eSDLToken& eSDLReader::ReadTokenOnward(const eSDLToken& lexed, int flags) {
  // Reading on takes the next token of the innermost text, the end when
  // none is open.
  for (const eSDLToken* next = &lexed;; next = Innermost() ? &Innermost()->Lex() : &eSDLToken::EndToken()) {
    eSDLParser* state = Innermost();
    const eSDLToken& token = *next;
    switch (token.kind) {
      case eSDLToken::End:
        // An included text or define body is done: go on in the text below.
        // Not while a define body is collected, which must end in its text.
        if (states_.size() > 1 && holdTextEnd_ == 0) {
          PopState(false);
          continue;
        }
        return token;
      case eSDLToken::String:
        // Strings are short: a plain scan, no library call.
        if (std::find(token.text.begin(), token.text.end(), '\\') != token.text.end()) {
          state->EditCurrentText([](std::string& text) { Core::EscapeText(text, false); });
        }
        return token;
      case eSDLToken::BlockStart:
        if (currentTag_.empty() && token.text.empty()) {
          previousTag_.clear();  // the tag before was none, and so is this one
        } else {
          previousTag_.swap(currentTag_);
          currentTag_.assign(token.text);
        }
        if (!keepTags_.empty() && keepTags_.back() != 0) return token;
        if ((flags & kNoTaggedSkip) == 0 && token.text.find('#') != std::string_view::npos) {
          // Nothing of a skipped block is handed out.
          const int32_t depth = blockDepth_;
          SkipBlock(false);
          blockDepth_ = depth;
          continue;
        }
        return token;
      case eSDLToken::Open: {
        if (rawDepth_ > 0) return token;
        // The token before the '(' (the put-back record the lex just made):
        // an expression's result steps back to it, so a put-back evaluates
        // the expression again.
        const eSDLParser::eMark before = state->Saved();
        if (ControlBlock(before)) continue;
        return Innermost()->Current();
      }
      case eSDLToken::Close:
        inModBlock_ = false;
        if (rawDepth_ == 0) continue;
        return token;
      default:
        return token;
    }
  }
}

int32_t eSDLReader::SkipBlock(bool putBack) {
  {
    eCounterScope raw(rawDepth_);
    // Tagged blocks inside are counted like any other block, which skips
    // them whole just as skipping them one by one would, without recursion.
    int nesting = 0;
    for (;;) {
      const int32_t kind = ReadToken(kNoTaggedSkip).kind;
      if (kind == eSDLToken::End || kind == eSDLToken::Error) ERROR_REPORT("Block terminator expected!");
      if (kind == eSDLToken::BlockStart || kind == eSDLToken::Open) {
        ++nesting;
      } else if (kind == eSDLToken::BlockEnd || kind == eSDLToken::Close) {
        if (nesting == 0) break;
        --nesting;
      }
    }
    if (putBack) PutBack();
  }
  return rawDepth_;
}

bool eSDLReader::ControlBlock(const eSDLParser::eMark& before) {
  if (controlDepth_ >= kMaxControlDepth) {
    ERROR_RAISE(eFormat("Control blocks are nested more than %1% deep") << kMaxControlDepth);
  }
  eCounterScope depth(controlDepth_);
  const eSDLToken& next = ReadToken();
  if (next.kind == eSDLToken::String) {
    // Use of a define.
    const auto found = defines_.find(next.text);
    if (found == defines_.end()) ERROR_REPORT("define not found");
    const eSDLParser::eArguments arguments = ReadArguments();
    CheckNesting();
    PushState(std::make_unique<eSDLParser>(found->second, &keywords_, arguments, ExpansionLeft() - kTextOverhead));
    return true;
  }
  if (next.kind == eSDLToken::Operator) {
    Arithmetic(next.text.empty() ? '+' : next.text[0], before);
    return false;
  }
  if (!IsName(next.kind)) ERROR_REPORT("Identifier expected!");
  std::string word(next.text);
  Platform::ToLowerInPlace(word);
  if (word == "include") {
    const eResourceName name(GetString());
    const eSDLParser::eArguments arguments = ReadArguments();
    OpenFile(name, arguments);
    return true;
  }
  if (word == "define") {
    DefineBlock();
    return true;
  }
  if (word == "mod") {
    ModBlock();
    return true;
  }
  ERROR_REPORT("Invalid control block!");
}

void eSDLReader::DefineBlock() {
  std::string name = GetString();
  const eSDLParser* state = Innermost();
  const uint64_t serial = state->Serial();
  const size_t begin = state->Position();
  // The body's braces are handed out where the define is used.
  const int32_t depth = blockDepth_;
  {
    eCounterScope raw(rawDepth_);
    eCounterScope hold(holdTextEnd_);
    int nesting = 0;
    for (;;) {
      const int32_t kind = ReadToken().kind;
      if (kind == eSDLToken::End || kind == eSDLToken::Error) ERROR_REPORT("Block terminator expected!");
      if (kind == eSDLToken::Open) {
        ++nesting;
      } else if (kind == eSDLToken::Close) {
        if (nesting == 0) break;
        --nesting;
      }
    }
  }
  blockDepth_ = depth;
  // The body runs from behind the name to the end of the last token before
  // the ')': the position saved when the ')' was lexed.
  state = Innermost();
  if (state->Serial() != serial || !state->HasSaved()) ERROR_REPORT("Block terminator expected!");
  const size_t end = std::max(begin, state->SavedPosition());
  eSDLDefine& define = defines_[name];
  define.body = state->Text().substr(begin, end - begin);
  define.name = std::move(name);
}

void eSDLReader::ModBlock() {
  if (inModBlock_) ERROR_REPORT("Nested mods not supported");
  inModBlock_ = true;
  bool negate = false;
  const eSDLToken& token = ReadToken();
  if (IsName(token.kind)) {
    std::string word(token.text);
    Platform::ToLowerInPlace(word);
    if (word != "not") ERROR_REPORT("unexpected token");
    negate = true;
  } else {
    PutBack();
  }
  const std::string mod = GetString();
  const std::vector<std::string>& active = GetActiveMods();
  const bool isActive = std::find(active.begin(), active.end(), mod) != active.end();
  // The content up to the block's ')' is kept or skipped; that ')' is read
  // next either way and ends the block.
  if (isActive == negate) {
    const int32_t depth = blockDepth_;
    SkipBlock(true);
    blockDepth_ = depth;
  }
}

void eSDLReader::Arithmetic(char operation, const eSDLParser::eMark& before) {
  float result = GetFloat();
  for (;;) {
    eSDLParser* state = Innermost();
    if (state->Lex().kind == eSDLToken::Close) break;
    state->PutBack();
    const float operand = GetFloat();
    switch (operation) {
      case '+':
        result += operand;
        break;
      case '-':
        result -= operand;
        break;
      case '*':
        result *= operand;
        break;
      case '/':
        result /= operand;  // 1/0 is an infinity, which GetFloat refuses when it reads the result
        break;
      default:
        break;
    }
  }
  eSDLParser* state = Innermost();
  state->EditCurrentText([result](std::string& text) { text = Core::FloatToString(result); });
  eSDLToken& token = state->ChangeCurrent();
  token.kind = eSDLToken::Float;
  token.floatValue = result;
  token.intValue = 0;
  state->SetSaved(before);
}

eSDLParser::eArguments eSDLReader::ReadArguments() {
  // Read with the bare lexer of the innermost text: no control blocks, no
  // tags, strings kept as written.
  eSDLParser* state = Innermost();
  eSDLParser::eArguments arguments;
  const eSDLToken* token = &state->Lex();
  if (token->kind == eSDLToken::Ident && token->text == "args") {
    for (int index = 0;; ++index) {
      token = &state->Lex();
      if (token->kind == eSDLToken::Close) return arguments;
      if (token->kind == eSDLToken::End || token->kind == eSDLToken::Error) ERROR_REPORT("')' required");
      std::string& value = arguments[std::to_string(index)];
      if (token->kind == eSDLToken::String) {
        value.assign(1, '"').append(token->text).append(1, '"');
      } else {
        value.assign(token->text);
      }
    }
  }
  while (IsName(token->kind)) {
    std::string name(token->text);
    arguments[name] = state->ReadArgumentValue();
    token = &state->Lex();
  }
  if (token->kind != eSDLToken::Close) ERROR_REPORT("')' required");
  return arguments;
}
