// The reader of the text data language: every loader reads its data files
// through it. It opens a file by resource name (optionally requiring the
// signature that follows the first '{'), hands out tokens through typed
// getters and look-ahead tests, and resolves names into keyword ids through
// the keyword lists the loaders push. Errors are fatal and quote the file,
// the line and an excerpt around the read position.
//
// The loader pattern:
//
//   eSDLReader reader(name, "texture");  // stands inside "{texture ..."
//   reader.PushKeywordList(s_keywords);
//   while (reader.Peek(eSDLToken::BlockStart)) {
//     reader.ExpectBlockStart();
//     switch (reader.GetKeywordId()) {
//       case kSize: size = reader.GetInt(); break;
//       case kMipmap: mipmap = reader.GetBool(); break;
//     }
//     reader.ExpectBlockEnd();
//   }
//   reader.PopKeywordList();
//   reader.Close();  // or let the destructor check
//
// Control blocks in parentheses are handled here and never reach the loader:
//   (define "name" tokens...)        makes a define
//   ("name" [args])                  expands a define
//   (include "file" [args])          reads another file in place
//   (mod [not] "name" tokens...)     keeps the tokens only when the mod is active (or, with not, inactive)
//   (+ a b ...) (- ...) (* ...) (/ ...)   arithmetic, left to right, giving a Float
//                                    (an infinite or NaN result is refused when read)
// Arguments are either "args v0 v1 ..." (positional: %0, %1, ...) or
// "name(value) ..." (named: %name); they are substituted into the text once
// when it is opened. A block whose tag holds '#' ("{##hidden ...}") is skipped
// unless the top of the keep-tags stack is set.
//
// Nesting is bounded: more than kMaxTexts open texts (includes and define
// uses), more than kMaxControlDepth control blocks inside one another, or
// more bytes of texts opened by includes and defines than the expansion
// budget is a fatal error that names the file and line, so a self-including
// file or a recursive define ends with an error rather than a stack overflow.
// The budget grows with the text read (kExpansionBase plus
// kExpansionPerByte for each byte of the texts that are not define uses, up
// to kMaxExpansion), so a few bytes cannot make the reader work for long.
//
// A reader belongs to the thread that made it and must be ended on that
// thread, after any reader made after it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/rect.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_parser.h"

class eRGBAColor;
class eSDLKeyword;

namespace IO {
class eStream;
}

class eSDLReader {
 public:
  static constexpr size_t kMaxTexts = 64;
  static constexpr int kMaxControlDepth = 64;
  static constexpr size_t kMaxExpansion = size_t{16} << 20;
  static constexpr size_t kExpansionBase = size_t{256} << 10;
  static constexpr size_t kExpansionPerByte = 1024;
  // Each text opened after the first costs its size plus this much of the
  // expansion budget, so that many tiny define uses are bounded as well.
  static constexpr size_t kTextOverhead = 1024;

  // Opens the file and requires '{' ("Not SDL file!") followed by a name
  // equal to the signature without regard to ASCII case ("File signature
  // mismatch (read '%s' instead of '%s')"); the reader then stands inside that
  // outer block, whose '}' Close expects. Trailing tokens are an error.
  eSDLReader(const eResourceName& name, const char* signature);
  // Opens the file; no signature. Trailing tokens are an error at Close.
  explicit eSDLReader(const eResourceName& name);
  // One unnamed text of the stream's bytes from its position to its end; the
  // caller keeps the stream. Trailing text is accepted.
  explicit eSDLReader(IO::eStream& stream);
  // Runs Close unless it ran already, an exception is propagating (one that
  // was not yet propagating when the reader was made) or a hardware fault is
  // being handled: then it only frees. A reader destroyed where an error must
  // not escape (inside another destructor) should be closed explicitly first.
  ~eSDLReader() noexcept(false);
  eSDLReader(const eSDLReader&) = delete;
  eSDLReader& operator=(const eSDLReader&) = delete;

  // The end checks, then frees every text: with a signature, the outer '}'
  // must follow ("Block terminator expected!"); then each open text, the
  // innermost first, must be at its end ("End of SDL file expected") unless
  // the reader reads a caller's stream. Closing twice does nothing.
  void Close();

  // Opens another file as the new innermost text: reading goes on in it and
  // returns to the current text at its end.
  void Include(const eResourceName& name);

  // Reads a token and puts it back: Ident accepts Ident or Keyword; Keyword
  // accepts a keyword with the given id, any keyword when id is 0; Number
  // accepts Int or Float; any other kind must match exactly.
  [[nodiscard]] bool Peek(int32_t kind, int32_t id = 0);
  // The kind of the next token, read and put back as Peek does (a Keyword
  // is a Keyword, an Int or a Float itself): one look-ahead for a caller
  // that would otherwise ask Peek about several kinds of the same token.
  [[nodiscard]] eSDLToken::eKind PeekKind();
  // Reads a token; a non-zero kind must match exactly ("unexpected token").
  const eSDLToken& Next(int32_t kind = 0);
  // The last token read, valid until the next read.
  const eSDLToken& Current() const;
  // Steps back over the last token read (one level).
  void PutBack();

  // Int or Float, else "Number expected!"; an infinity or NaN (a number past
  // the float range, an expression such as (/ 1 0)) is "Number out of range!".
  float GetFloat();
  int32_t GetInt();                          // Int, else "Integer expected!"
  bool GetBool();                            // a number != 0; true, reading nothing, when no number follows
  std::string GetString();                   // escapes resolved; else "String expected!"
  std::string GetIdent(bool lower = false);  // Ident or Keyword, else "Identifier expected!"
  int32_t GetKeywordId();                    // a Keyword's id, else "unexpected token"
  tPoint2<int> GetPoint();                   // two integers, x then y (GetInt each)
  void ExpectBlockStart();                   // else "Block start expected!"
  void ExpectBlockEnd();                     // else "Block terminator expected!"
  // '{' and a keyword with the id (any when 0), else "Invalid block
  // identifier!"; the token becomes a BlockKeyword. Returns its id.
  int32_t ExpectBlockKeyword(int32_t id = 0);
  // Skips up to the '}' or ')' that ends the current block, counting nested
  // braces and parentheses; with putBack that terminator is read again next.
  // Returns the raw depth after the skip.
  int32_t SkipBlock(bool putBack);
  // The '{' handed out so far less the '}' (a put-back one no longer counts;
  // a tagged block skipped whole counts neither). A reader that gives up in
  // the middle of a block it started at depth d finds that block's end by
  // skipping while the depth is above d and then once more, as the desktop
  // state does with a damaged node.
  int32_t BlockDepth() const { return blockDepth_; }

  eSDLReader& ReadString(std::string& value);
  // An Int is the packed colour; any other token's text is a colour name,
  // "0x" hexadecimal or decimal bytes.
  eSDLReader& ReadColor(eRGBAColor& value);
  // Seconds in the file, milliseconds returned (truncated toward zero).
  int32_t ReadMilliseconds();

  // Keyword lists: names read while a list is innermost resolve into its ids.
  void PushKeywordList(const eSDLKeyword* list);
  void PopKeywordList();
  // While the top flag is non-zero, blocks whose tag holds '#' are delivered.
  void PushKeepTags(int32_t keep);
  void PopKeepTags();

  // The tag of the most recent block start and of the one before it.
  const std::string& GetCurrentTag() const { return currentTag_; }
  const std::string& GetPreviousTag() const { return previousTag_; }

  // The calling thread's active mod names, tested by "(mod ...)" blocks by
  // exact comparison; callers add and remove names (never one twice).
  static std::vector<std::string>& GetActiveMods();

 private:
  enum eReadFlags : int { kNoTaggedSkip = 1 };

  void Open(const eResourceName& name);
  void OpenFile(const eResourceName& name, const eSDLParser::eArguments& arguments);
  void PushState(std::unique_ptr<eSDLParser> state);
  void PopState(bool check);
  void FreeAll();
  // Room left for texts opened by includes and defines.
  size_t ExpansionLeft() const;
  void CheckNesting() const;
  eSDLParser* Innermost() const { return innermost_; }

  // One token with the control blocks, tags and escapes processed, counted
  // into the block depth.
  const eSDLToken& ReadToken(int flags = 0) {
    const eSDLToken& token = ReadTokenUncounted(flags);
    if (token.kind == eSDLToken::BlockStart) {
      ++blockDepth_;
    } else if (token.kind == eSDLToken::BlockEnd) {
      --blockDepth_;
    }
    return token;
  }
  // The tokens that need no processing (names, numbers, '}', '{' without a
  // tag after one without a tag) are handed on here; the rest go to
  // ReadTokenOnward.
  const eSDLToken& ReadTokenUncounted(int flags) {
    eSDLParser* state = Innermost();
    if (!state) return eSDLToken::EndToken();
    const eSDLToken& token = state->Lex();
    switch (token.kind) {
      case eSDLToken::Ident:
      case eSDLToken::Keyword:
      case eSDLToken::Int:
      case eSDLToken::Float:
      case eSDLToken::BlockEnd:
        return token;
      case eSDLToken::BlockStart:
        if (token.text.empty() && currentTag_.empty()) {
          previousTag_.clear();  // the tag before was none, and so is this one
          return token;
        }
        break;
      default:
        break;
    }
    return ReadTokenOnward(token, flags);
  }
  // Processes a token that ReadToken does not hand on as it is, and reads on
  // while the token it has is consumed here (a control block, a tagged block
  // skipped, the end of an included text).
  const eSDLToken& ReadTokenOnward(const eSDLToken& lexed, int flags);
  // Reads the next token, gives it to `answer` and puts it back (Peek,
  // PeekKind); `answer` is asked about the end token when no text is open.
  template <typename Answer>
  auto LookAhead(Answer answer);
  // After '(' at raw depth 0; true when reading goes on, false when the
  // current token is the block's result.
  [[nodiscard]] bool ControlBlock(const eSDLParser::eMark& before);
  void Arithmetic(char operation, const eSDLParser::eMark& before);
  void DefineBlock();
  void ModBlock();
  eSDLParser::eArguments ReadArguments();

  std::map<std::string, eSDLDefine, std::less<>> defines_;
  int32_t rawDepth_ = 0;
  int32_t blockDepth_ = 0;
  std::vector<std::unique_ptr<eSDLParser>> states_;
  eSDLParser* innermost_ = nullptr;  // states_.back(), or null: asked for every token
  eSDLParser::eKeywordStack keywords_;
  bool signatureMode_ = false;
  bool endCheck_ = true;
  bool inModBlock_ = false;
  std::vector<int32_t> keepTags_;
  std::string currentTag_;
  std::string previousTag_;

  // Safety bounds and bookkeeping.
  int controlDepth_ = 0;  // control blocks being processed, one inside another
  int holdTextEnd_ = 0;   // above 0 while a define body is collected: its text may not end
  size_t expansion_ = 0;  // bytes of texts opened after the first
  size_t input_ = 0;      // bytes of the texts that are not define uses
  bool firstOpened_ = false;
  bool closed_ = false;
  int uncaught_;  // exceptions already propagating when the reader was made
};
