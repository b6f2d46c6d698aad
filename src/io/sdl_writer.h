// The writer of the text data language: scene files, saved options, the
// editor's desktop state, key-tree files, vector files and the property dumps
// that copy reflected objects. Everything it writes reads back through
// eSDLReader to the same tokens.
//
//   eSDLWriter writer(eResourceName("@options.set"));
//   writer.PushKeywordList(s_keywords);
//   writer.OpenBlock(kOptions) << eSDLWriter::NewLine;
//   writer.OpenBlock(kName).WriteString("north") << eSDLWriter::EndBlock << eSDLWriter::NewLine;
//   writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
//   writer.PopKeywordList();
//   writer.Close();
//
// Tokens are formatted into memory and reach the target only when the writer
// is closed, in one copy. A file target is written to a temporary file that
// replaces the old file on closing, so a save that fails or is abandoned
// halfway (an error raised while writing) leaves the old file as it was.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/keyword_list.h"
#include "io/resource_name.h"

namespace IO {
class eStream;
}

class eSDLTextStream;

// Keyword names of at most this many bytes are copied into the text as one
// fixed block (see eSDLTextStream::OpenNamedBlock).
inline constexpr size_t kSDLShortName = 24;

class eSDLWriter {
 public:
  // The token sink: formats tokens and keeps the layout.
  class eWriteStream {
   public:
    virtual ~eWriteStream();
    virtual void WriteString(const char* text) = 0;
    virtual void WriteFloat(float value) = 0;
    // The value rounded to three decimals, half away from zero (as
    // transforms are written). The base writes the rounded float.
    virtual void WriteThousandths(float value);
    // The base only clears the hex flag.
    virtual void WriteInt(int32_t value);
    // A bare token by its kind number (eSDLToken::eKind): block start and end,
    // open and close parenthesis.
    virtual void WriteToken(int kind) = 0;
    // A name, written as given (the caller passes a valid one); id is the
    // keyword id it came from, or -1.
    virtual void WriteIdent(const char* text, int id) = 0;
    // "#tag" (nothing for an empty tag); right after a block start it touches
    // the brace.
    virtual void WriteTag(const char* tag) = 0;
    // Moves everything formatted so far into the target.
    virtual void Flush(IO::eStream& target) = 0;
    // Set right after a block's keyword: when nothing follows before the
    // block's end, the whole block is dropped. The base ignores it.
    virtual void MarkOptional();

    bool hexNext = false;         // the next integer is written in hexadecimal
    bool newLinePending = false;  // the next token begins on a new line
  };

  using eManipulator = void (*)(eSDLWriter&);

  // Writes the named file through the repository (write, create, strict).
  explicit eSDLWriter(const eResourceName& name);
  // Writes into the caller's stream, which the writer does not own.
  explicit eSDLWriter(IO::eStream& stream);
  // Closes a writer that was not closed yet, unless an exception is
  // unwinding past it: then the text is dropped and an owned file keeps its
  // old content. Closing can raise (a failed write), hence noexcept(false).
  ~eSDLWriter() noexcept(false);
  eSDLWriter(const eSDLWriter&) = delete;
  eSDLWriter& operator=(const eSDLWriter&) = delete;

  // Flushes the text into the target and, when the writer opened the target,
  // closes it (a failed write raises). A second call does nothing.
  void Close();

  // The name of the id in the innermost keyword list; an id it does not hold
  // is the fatal error "SDLWriter: Unknown keyword ID!".
  eSDLWriter& WriteKeyword(int id);
  // '{' directly followed by the keyword.
  eSDLWriter& OpenBlock(int id);
  eSDLWriter& WriteString(const std::string& text);

  // Manipulators: writer << eSDLWriter::EndBlock << eSDLWriter::NewLine.
  static void EndBlock(eSDLWriter& writer);
  static void NewLine(eSDLWriter& writer);
  eSDLWriter& Apply(eManipulator manipulator) {
    manipulator(*this);
    return *this;
  }
  eSDLWriter& operator<<(eManipulator manipulator) { return Apply(manipulator); }

  // A class pushes its keyword list before writing its keywords and pops it
  // afterwards; keywords are looked up in the innermost list only.
  void PushKeywordList(const eSDLKeyword* list) { keywords_.push_back(list); }
  void PopKeywordList() {
    if (!keywords_.empty()) keywords_.pop_back();
  }

  // The next integer is written in hexadecimal.
  void SetHexNext();
  // See eWriteStream::MarkOptional.
  void MarkOptional();

  // Integers, floats, names, tags and bare tokens go to the sink directly.
  eWriteStream& Stream();

 private:
  IO::eStream* target_ = nullptr;
  // Always the text sink: the writer's own tokens reach it without a
  // virtual call.
  std::unique_ptr<eSDLTextStream> sink_;
  std::unique_ptr<IO::eStream> ownedTarget_;
  std::vector<const eSDLKeyword*> keywords_;
  // Names of recently written keywords by list and id: a writer names the
  // same few keywords over and over, and a list is searched node by node.
  struct eKnownKeyword {
    const eSDLKeyword* list = nullptr;
    int32_t id = 0;
    const char* name = nullptr;
    size_t length = 0;
    // A short name's bytes again, zero-padded: copied as one fixed block.
    char copy[kSDLShortName] = {};
  };
  std::array<eKnownKeyword, 32> known_{};
  int uncaughtAtOpen_ = 0;
};

// The text sink: one blank between tokens, a new line with one tab per open
// block, CR LF line ends, escaped strings and numbers the reader reads back.
class eSDLTextStream final : public eSDLWriter::eWriteStream {
 public:
  eSDLTextStream();
  ~eSDLTextStream() override;

  void WriteString(const char* text) override;
  // The text up to its first zero byte, of at most `limit` bytes (a
  // std::string's size: its text ends there), as WriteString writes it.
  void WriteQuoted(const char* text, size_t limit);
  void WriteFloat(float value) override;
  void WriteThousandths(float value) override;
  void WriteInt(int32_t value) override;
  void WriteToken(int kind) override;
  void WriteIdent(const char* text, int id) override;
  void WriteTag(const char* tag) override;
  void Flush(IO::eStream& target) override;
  void MarkOptional() override;

  // The writer's own tokens, as WriteToken and WriteIdent would write them:
  // a block start directly followed by a name of the given length, a name,
  // a block end. A name of at most kSDLShortName bytes must lie in a buffer
  // of kSDLShortName: the whole buffer is copied, one fixed copy without a
  // call, and the text ends after the name.
  void OpenNamedBlock(const char* name, size_t length) {
    blocks_.push_back({size_, false});
    BeginToken();
    ++depth_;
    char* out = Room(1 + std::max(length, kSDLShortName));
    *out = '{';
    CopyName(out + 1, name, length);
    Commit(out + 1 + length);
    blankDue_ = true;
  }
  void WriteName(const char* name, size_t length) {
    BeginToken();
    char* out = Room(std::max(length, kSDLShortName));
    CopyName(out, name, length);
    Commit(out + length);
    blankDue_ = true;
  }
  // A block without marks in it ends here; the rest is EndMarkedBlock's.
  void EndBlock() {
    if (blocks_.empty() || blocks_.back().mark) {
      EndMarkedBlock();
      return;
    }
    if (depth_ > 0) --depth_;
    blocks_.pop_back();
    blankDue_ = false;
    BeginToken();
    char* out = Room(1);
    *out = '}';
    Commit(out + 1);
  }

 private:
  // One open block, or an optional-content mark inside the block below it.
  struct eBlockEntry {
    size_t position;  // text position of the block's leading separator, or of the mark
    bool mark;
  };

  // The blank or line break due before a token, if any.
  void BeginToken() {
    if (newLinePending) {
      LineBreak();  // all the separation
    } else if (blankDue_) {
      blankDue_ = false;
      char* out = Room(1);
      *out = ' ';
      Commit(out + 1);
    }
  }
  // The usual shallow line break, with room for it at hand, is one copy of
  // sixteen bytes here; the rest is LongLineBreak's.
  void LineBreak() {
    static constexpr char kLineBreak[17] = "\r\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    if (static_cast<unsigned>(depth_) <= 14u && capacity_ - size_ >= 16) {
      newLinePending = false;
      blankDue_ = false;
      std::memcpy(text_.get() + size_, kLineBreak, 16);
      size_ += 2 + static_cast<size_t>(depth_);
      return;
    }
    LongLineBreak();
  }
  void LongLineBreak();
  // EndBlock with an optional-content mark on top (or no block open).
  void EndMarkedBlock();
  static void CopyName(char* out, const char* name, size_t length) {
    if (length <= kSDLShortName) {
      std::memcpy(out, name, kSDLShortName);
    } else {
      std::memcpy(out, name, length);
    }
  }
  void Put(const char* text, size_t length);
  void Put(const char* text);
  void Put(char c);
  // Room for n more bytes at the end of the text; Commit(end) then takes
  // what was written up to `end` into it.
  char* Room(size_t n) { return capacity_ - size_ >= n ? text_.get() + size_ : Grow(n); }
  char* Grow(size_t n);
  void Commit(const char* end) { size_ = static_cast<size_t>(end - text_.get()); }

  std::vector<eBlockEntry> blocks_;
  int depth_ = 0;  // open blocks: the indentation
  bool blankDue_ = false;
  // The text so far; it reaches the target only when flushed.
  std::unique_ptr<char[]> text_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

inline void eSDLWriter::EndBlock(eSDLWriter& writer) { writer.sink_->EndBlock(); }
inline void eSDLWriter::NewLine(eSDLWriter& writer) { writer.sink_->newLinePending = true; }
inline void eSDLWriter::SetHexNext() { sink_->hexNext = true; }
inline void eSDLWriter::MarkOptional() { sink_->MarkOptional(); }
inline eSDLWriter::eWriteStream& eSDLWriter::Stream() { return *sink_; }
