/*
 * Reads a text data language as tokens from a stack of open texts, with the innermost text
 * supplying the next token. The constructors and OpenFile make a parser for a text and PushState
 * stacks it; PopState and FreeAll take it off again and undo the folder path that a named text
 * pushed. The typed getters read through ReadToken, which keeps the block depth, and PutBack
 * reverses both that count and the tags, so a look-ahead leaves the reader where it stood. Close
 * makes the end checks while the texts are still open and then frees them; when an error is
 * already under way, the constructors and the destructor only free.
 */
#include "io/sdl_reader.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/error.h"
#include "core/format.h"
#include "core/rgba_color.h"
#include "core/thread_storage.h"
#include "io/file_refusal.h"
#include "io/file_system.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/char_table.h"

namespace {

// Gives the thread storage a type of its own to hold, so the list handed out by GetActiveMods is
// not mixed with another use of a string vector.
struct eActiveMods {
  std::vector<std::string> names;
};

}  // namespace

eSDLReader::eSDLReader(const eResourceName& name, const char* signature)
    : signatureMode_(true), endCheck_(true), uncaught_(std::uncaught_exceptions()) {
  states_.reserve(8);
  try {
    Open(name);
    if (ReadToken().kind != eSDLToken::BlockStart) ERROR_REPORT("Not SDL file!");
    const std::string read = GetIdent(true);
    const char* expected = signature ? signature : "";
    if (!eSDLKeyword::SameName(read, expected)) {
      ERROR_RAISE(eFormat("File signature mismatch (read '%s' instead of '%s')") << read << expected);
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the folder paths
    // pushed by PushState must be taken back here.
    closed_ = true;
    FreeAll();
    throw;
  }
}

// signatureMode_ stays false, so Close expects no outer '}' and only checks that the texts are at
// their end.
eSDLReader::eSDLReader(const eResourceName& name) : endCheck_(true), uncaught_(std::uncaught_exceptions()) {
  states_.reserve(8);
  try {
    Open(name);
  } catch (...) {
    closed_ = true;
    FreeAll();
    throw;
  }
}

// The text has no name, so no folder is pushed for it and relative names keep resolving as they
// did before.
eSDLReader::eSDLReader(IO::eStream& stream) : endCheck_(false), uncaught_(std::uncaught_exceptions()) {
  states_.reserve(8);
  PushState(std::make_unique<eSDLParser>(std::string(), stream, &keywords_, eSDLParser::eArguments(),
                                         std::numeric_limits<size_t>::max()));
}

eSDLReader::~eSDLReader() noexcept(false) {
  if (closed_) return;
  // The count is compared with the one at construction, not with zero: a reader made while one
  // exception was already propagating still gets its end checks if the count is 1 again here.
  if (std::uncaught_exceptions() > uncaught_ || Error::InStructuredException()) {
    // Something else is being reported: free without checking, so no second
    // error is raised while the first one unwinds.
    closed_ = true;
    FreeAll();
    return;
  }
  Close();
}

void eSDLReader::Close() {
  if (closed_) return;
  // Set before the checks, so that a check that throws is not run a second time by the destructor.
  closed_ = true;
  try {
    if (!Error::InStructuredException()) {
      // The outer '}' has to be read before the loop below, which removes the texts it would be
      // read from.
      if (signatureMode_ && endCheck_ && !states_.empty()) ExpectBlockEnd();
      while (!states_.empty()) PopState(true);
    }
  } catch (...) {
    FreeAll();
    throw;
  }
  FreeAll();
}

void eSDLReader::Open(const eResourceName& name) {
  rawDepth_ = 0;
  blockDepth_ = 0;
  inModBlock_ = false;
  OpenFile(name, eSDLParser::eArguments());
}

void eSDLReader::Include(const eResourceName& name) { OpenFile(name, eSDLParser::eArguments()); }

void eSDLReader::OpenFile(const eResourceName& name, const eSDLParser::eArguments& arguments) {
  IO::CheckMayOpen(*this, name.str().c_str());
  size_t maxSize = std::numeric_limits<size_t>::max();
  // The first text is exempt from the bounds; its size sets the budget for those opened after it.
  if (firstOpened_) {
    CheckNesting();
    // CheckNesting has just refused a remainder of kTextOverhead or less, so this cannot wrap
    // below zero and leaves room for at least one byte.
    maxSize = ExpansionLeft() - kTextOverhead;
  }
  // Strict: a file that is listed but cannot be opened or read is an error,
  // not an empty text.
  std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead | IO::eStream::Strict);
  if (!stream) ERROR_RAISE(eFormat("File not found - %1%") << name.str());
  auto state = std::make_unique<eSDLParser>(name.str(), *stream, &keywords_, arguments, maxSize);
  stream.reset();
  PushState(std::move(state));
}

size_t eSDLReader::ExpansionLeft() const {
  // The input is compared before it is multiplied, so a huge size cannot overflow. A 100-byte file
  // gives 262144 + 100 * 1024 = 364544 bytes; from (16777216 - 262144) / 1024 = 16128 bytes of
  // input on, the budget is the full kMaxExpansion.
  const size_t budget = input_ >= (kMaxExpansion - kExpansionBase) / kExpansionPerByte
                            ? kMaxExpansion
                            : kExpansionBase + input_ * kExpansionPerByte;
  return expansion_ < budget ? budget - expansion_ : 0;
}

void eSDLReader::CheckNesting() const {
  // Tested before the new text is pushed, so a 64th open text is accepted and a 65th refused.
  if (states_.size() >= kMaxTexts) {
    ERROR_RAISE(eFormat("Includes and defines are nested more than %1% deep") << kMaxTexts);
  }
  if (ExpansionLeft() <= kTextOverhead) {
    ERROR_RAISE(eFormat("Includes and defines expand to more than %1% bytes") << expansion_);
  }
}

void eSDLReader::PushState(std::unique_ptr<eSDLParser> state) {
  // An included file counts on both sides: 1000 bytes raise the budget by 1024000 and use up 1000
  // + 1024 = 2024 of it. A later unnamed text only uses the budget up. Closing a text gives
  // nothing back.
  if (!firstOpened_ || state->IsNamed()) input_ += state->Text().size();
  if (firstOpened_) expansion_ += state->Text().size() + kTextOverhead;
  firstOpened_ = true;
  if (state->IsNamed()) {
    // Relative names read inside the text resolve against its folder.
    const eResourceName folder(eResourceName(state->Name()).GetPart(eResourceName::PartFolder));
    // Must be matched by one PopPath when the text goes, which PopState and FreeAll decide by the
    // same IsNamed test.
    IO::System::PushPath(folder.ToFileName());
  }
  states_.push_back(std::move(state));
  innermost_ = states_.back().get();
}

void eSDLReader::PopState(bool check) {
  // The text leaves the stack and its path is popped before the check below can raise an error, so
  // FreeAll, called by Close on that error, does not pop the same path twice.
  std::unique_ptr<eSDLParser> state = std::move(states_.back());
  states_.pop_back();
  innermost_ = states_.empty() ? nullptr : states_.back().get();
  if (state->IsNamed()) IO::System::PopPath();
  if (check && endCheck_ && std::uncaught_exceptions() <= uncaught_ && !Error::InStructuredException()) {
    // Still on the work-context stack here, so the report quotes it.
    if (state->Lex().kind != eSDLToken::End) ERROR_REPORT("End of SDL file expected");
  }
}

void eSDLReader::FreeAll() {
  innermost_ = nullptr;
  // Goes from the innermost text outward, because the pushed paths form a stack too. Nothing is
  // lexed here, so no end check can raise an error.
  while (!states_.empty()) {
    std::unique_ptr<eSDLParser> state = std::move(states_.back());
    states_.pop_back();
    if (state->IsNamed()) IO::System::PopPath();
  }
}

namespace {

// Whether the token answers a look-ahead for `kind` (Peek).
[[gnu::always_inline]] inline bool PeekMatches(const eSDLToken& token, int32_t kind, int32_t id) {
  switch (kind) {
    case eSDLToken::Ident:
      // A name found in the keyword lists arrives as a Keyword, yet a loader asking for a plain
      // name must accept it as well.
      return token.kind == eSDLToken::Ident || token.kind == eSDLToken::Keyword;
    case eSDLToken::Keyword:
      return token.kind == eSDLToken::Keyword && (id == 0 || token.intValue == id);
    case eSDLToken::Number:
      return token.kind == eSDLToken::Int || token.kind == eSDLToken::Float;
    default:
      return token.kind == kind;
  }
}

}  // namespace

template <typename Answer>
[[gnu::always_inline]] inline auto eSDLReader::LookAhead(Answer answer) {
  // Loaders look ahead before nearly every token. A token that ReadToken
  // hands on unprocessed is put back in its text at once: the block depth
  // it would count is uncounted by the put-back, and the tags are left as
  // ReadToken and PutBack leave them (a '{' without a tag after one without
  // a tag: none current, none before).
  if (eSDLParser* state = Innermost()) {
    const eSDLToken& lexed = state->Lex();
    bool plain = false;
    switch (lexed.kind) {
      case eSDLToken::Ident:
      case eSDLToken::Keyword:
      case eSDLToken::Int:
      case eSDLToken::Float:
      case eSDLToken::BlockEnd:
        plain = true;
        break;
      case eSDLToken::BlockStart:
        plain = lexed.text.empty() && currentTag_.empty();
        break;
      default:
        break;
    }
    if (plain) {
      // The answer is taken before the put-back, while the token is still the current one.
      const auto result = answer(lexed);
      if (lexed.kind == eSDLToken::BlockStart) previousTag_.clear();
      state->PutBack();
      return result;
    }
    // Control blocks, tags and the ends of included texts: the whole way.
    const eSDLToken& token = ReadTokenOnward(lexed, 0);
    if (token.kind == eSDLToken::BlockStart) {
      ++blockDepth_;
    } else if (token.kind == eSDLToken::BlockEnd) {
      --blockDepth_;
    }
    const auto result = answer(token);
    // Uses the reader's own PutBack and not the state found above: reading onward may have opened
    // or ended a text, so the token can belong to another parser.
    PutBack();
    return result;
  }
  return answer(eSDLToken::EndToken());
}

bool eSDLReader::Peek(int32_t kind, int32_t id) {
  return LookAhead([kind, id](const eSDLToken& token) { return PeekMatches(token, kind, id); });
}

eSDLToken::eKind eSDLReader::PeekKind() {
  return LookAhead([](const eSDLToken& token) { return token.kind; });
}

const eSDLToken& eSDLReader::Next(int32_t kind) {
  const eSDLToken& token = ReadToken();
  if (kind != 0 && token.kind != kind) ERROR_REPORT("unexpected token");
  return token;
}

const eSDLToken& eSDLReader::Current() const {
  const eSDLParser* state = Innermost();
  return state ? state->Current() : eSDLToken::EndToken();
}

void eSDLReader::PutBack() {
  eSDLParser* state = Innermost();
  // With nothing saved, the depth and tags must stay untouched too, or a second PutBack in a row
  // would count the same brace twice.
  if (!state || !state->HasSaved()) return;
  const int32_t kind = state->Current().kind;
  if (kind == eSDLToken::BlockStart) {
    --blockDepth_;
  } else if (kind == eSDLToken::BlockEnd) {
    ++blockDepth_;
  }
  if (kind == eSDLToken::BlockStart || kind == eSDLToken::BlockKeyword) {
    // The tag before becomes the current one again; none is known before it.
    if (previousTag_.empty()) {
      currentTag_.clear();
    } else {
      // With "b" current and "a" before it, this leaves "a" current and none before.
      currentTag_.swap(previousTag_);
      previousTag_.clear();
    }
  }
  state->PutBack();
}

float eSDLReader::GetFloat() {
  const eSDLToken& token = ReadToken();
  if (token.kind != eSDLToken::Int && token.kind != eSDLToken::Float) ERROR_REPORT("Number expected!");
  // A text past the float range (1e39) converts to an infinity and an
  // expression can give one or a NaN ((/ 1 0), (/ 0 0)); taken in, it would
  // be saved as 0. Too small a number reads as 0 or a denormal, which is
  // kept.
  if (!std::isfinite(token.floatValue)) ERROR_REPORT("Number out of range!");
  return token.floatValue;
}

int32_t eSDLReader::GetInt() {
  const eSDLToken& token = ReadToken();
  // A Float is refused even when it is whole, so the result of (+ 1 2) can be read by GetFloat but
  // not here.
  if (token.kind != eSDLToken::Int) ERROR_REPORT("Integer expected!");
  return token.intValue;
}

bool eSDLReader::GetBool() {
  // {mipmap} gives true and {mipmap 0} false. The look-ahead also accepts a Float, so {mipmap 0.5}
  // goes on to GetInt and ends with its error.
  if (Peek(eSDLToken::Number)) return GetInt() != 0;
  return true;
}

std::string eSDLReader::GetString() {
  const eSDLToken& token = ReadToken();
  if (token.kind != eSDLToken::String) ERROR_REPORT("String expected!");
  // Returned as a copy, because the token is only valid until the next read.
  return std::string(token.text);
}

std::string eSDLReader::GetIdent(bool lower) {
  const int32_t kind = ReadToken().kind;
  if (kind != eSDLToken::Ident && kind != eSDLToken::Keyword) ERROR_REPORT("Identifier expected!");
  // A name came from a text, so one is open.
  eSDLParser* state = Innermost();
  // Edits the current token itself, so Current shows the lower-case text afterwards as well.
  if (lower) state->EditCurrentText([](std::string& text) { Platform::ToLowerInPlace(text); });
  return std::string(state->Current().text);
}

int32_t eSDLReader::GetKeywordId() {
  const eSDLToken& token = ReadToken();
  if (token.kind != eSDLToken::Keyword) ERROR_REPORT("unexpected token");
  return token.intValue;
}

tPoint2<int> eSDLReader::GetPoint() {
  tPoint2<int> point;
  // Two separate statements fix the order of the reads; as arguments of one call they could be
  // evaluated y first.
  point.x = GetInt();
  point.y = GetInt();
  return point;
}

void eSDLReader::ExpectBlockStart() {
  if (ReadToken().kind != eSDLToken::BlockStart) ERROR_REPORT("Block start expected!");
}

void eSDLReader::ExpectBlockEnd() {
  if (ReadToken().kind != eSDLToken::BlockEnd) ERROR_REPORT("Block terminator expected!");
}

int32_t eSDLReader::ExpectBlockKeyword(int32_t id) {
  ExpectBlockStart();
  const eSDLToken& read = ReadToken();
  if (read.kind != eSDLToken::Keyword || (id != 0 && read.intValue != id)) ERROR_REPORT("Invalid block identifier!");
  // Changes the parser's own token, so Current reports a BlockKeyword from here on, while intValue
  // still holds the id.
  eSDLToken& token = Innermost()->ChangeCurrent();
  token.kind = eSDLToken::BlockKeyword;
  return token.intValue;
}

eSDLReader& eSDLReader::ReadString(std::string& value) {
  value = GetString();
  return *this;
}

eSDLReader& eSDLReader::ReadColor(eRGBAColor& value) {
  const eSDLToken& token = ReadToken();
  if (token.kind == eSDLToken::Int) {
    // The cast keeps the bit pattern, so -1 becomes 0xFFFFFFFF.
    value.SetValue(static_cast<uint32_t>(token.intValue));
  } else {
    value.FromString(std::string(token.text).c_str());
  }
  return *this;
}

int32_t eSDLReader::ReadMilliseconds() {
  // 1.5 seconds gives 1500. The product is formed in double, where no finite float times 1000 can
  // overflow.
  const double milliseconds = std::trunc(static_cast<double>(GetFloat()) * 1000.0);
  if (std::isnan(milliseconds)) return 0;
  // Clamped before the cast, since converting a double outside the int32_t range is undefined:
  // 3000000 seconds would be 3000000000 and gives 2147483647.
  return static_cast<int32_t>(std::clamp(milliseconds, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                         static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Only the pointer is stored, so the list must outlive its time on the stack. The parsers were
// given the address of keywords_, so a push also reaches texts that are already open.
void eSDLReader::PushKeywordList(const eSDLKeyword* list) { keywords_.push_back(list); }

void eSDLReader::PopKeywordList() {
  // Popping an empty stack does nothing, but a missed or extra pop shifts which list is innermost
  // for the loaders around this one.
  if (!keywords_.empty()) keywords_.pop_back();
}

void eSDLReader::PushKeepTags(int32_t keep) { keepTags_.push_back(keep); }

void eSDLReader::PopKeepTags() {
  if (!keepTags_.empty()) keepTags_.pop_back();
}

// Hands out the thread's own list by reference, so a change is shared by the readers of this
// thread and lasts beyond any one of them.
std::vector<std::string>& eSDLReader::GetActiveMods() { return eThreadStorage<eActiveMods>::Get()->names; }
