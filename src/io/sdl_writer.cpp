#include "io/sdl_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "io/file_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"

namespace {

// The float the reader makes of a number text: an integer text (no point, no
// exponent) goes through the integer conversion, clamped to 32 bits, the rest
// through the correctly rounded decimal conversion (the reader's strtof gives
// the same float as from_chars).
float ReadBack(const char* first, const char* last) {
  for (const char* c = first; c != last; ++c) {
    if (*c == '.' || *c == 'e' || *c == 'E') {
      float value = 0.0f;
      std::from_chars(first, last, value);
      return value;
    }
  }
  const std::string text(first, last);
  int value = 0;
  return static_cast<float>(Core::StringToInt(value, text.c_str()));
}

// "%g" (six significant digits) when it reads back to the same float, else
// the shortest text that does, fixed or with an exponent. A fixed integer text
// past 32 bits would be clamped by the reader: then the exponent form is
// taken. to_chars with a precision is printf's "%g", without its cost.
void FormatFloat(float value, std::string& text) {
  // "-0" would read back through the integer conversion as +0.
  if (value == 0.0f && std::signbit(value)) {
    text.assign("-0.0");
    return;
  }
  char buffer[64];
  char* const last = buffer + sizeof buffer;
  auto result = std::to_chars(buffer, last, static_cast<double>(value), std::chars_format::general, 6);
  if (ReadBack(buffer, result.ptr) != value) {
    result = std::to_chars(buffer, last, value);
    if (ReadBack(buffer, result.ptr) != value)
      result = std::to_chars(buffer, last, value, std::chars_format::scientific);
  }
  text.assign(buffer, result.ptr);
}

}  // namespace

// --- eSDLWriter::eWriteStream ---------------------------------------------

eSDLWriter::eWriteStream::~eWriteStream() = default;

void eSDLWriter::eWriteStream::WriteInt(int32_t) { hexNext = false; }

void eSDLWriter::eWriteStream::MarkOptional() {}

// --- eSDLWriter ----------------------------------------------------------

eSDLWriter::eSDLWriter(const eResourceName& name)
    : sink_(std::make_unique<eSDLTextStream>()), uncaughtAtOpen_(std::uncaught_exceptions()) {
  ownedTarget_ = IO::Repository::Open(name, IO::eStream::ModeWrite | IO::eStream::ModeCreate | IO::eStream::Strict);
  target_ = ownedTarget_.get();
}

eSDLWriter::eSDLWriter(IO::eStream& stream)
    : target_(&stream), sink_(std::make_unique<eSDLTextStream>()), uncaughtAtOpen_(std::uncaught_exceptions()) {}

eSDLWriter::~eSDLWriter() noexcept(false) {
  if (std::uncaught_exceptions() > uncaughtAtOpen_) {
    // The save is being abandoned: nothing reaches the target, and an owned
    // file stream destroyed during the unwinding drops its new file.
    target_ = nullptr;
    sink_.reset();
    ownedTarget_.reset();
    return;
  }
  Close();
}

void eSDLWriter::Close() {
  if (!target_) return;
  IO::eStream* target = target_;
  std::unique_ptr<IO::eStream> owned = std::move(ownedTarget_);
  std::unique_ptr<eWriteStream> sink = std::move(sink_);
  target_ = nullptr;
  sink->Flush(*target);
  sink.reset();
  if (!owned) return;
  // Closing commits the new file; a strict stream raises when that fails.
  // The writer opens its files strict, so a failed commit has raised inside
  // Close; a false result that comes back regardless is raised here.
  if (auto* file = dynamic_cast<IO::eFileStream*>(owned.get())) {
    if (!file->Close()) ERROR_RAISE(eFormat("%1% - write error!") << file->GetPath());
  } else if (!owned->Flush()) {
    ERROR_RAISE(eFormat("%1% - write error!") << owned->Describe());
  }
}

eSDLWriter& eSDLWriter::WriteKeyword(int id) {
  const char* name = keywords_.empty() ? nullptr : eSDLKeyword::FindName(keywords_.back(), id);
  if (!name) ERROR_REPORT("SDLWriter: Unknown keyword ID!");
  sink_->WriteIdent(name, id);
  return *this;
}

eSDLWriter& eSDLWriter::OpenBlock(int id) {
  sink_->WriteToken(eSDLToken::BlockStart);
  return WriteKeyword(id);
}

eSDLWriter& eSDLWriter::WriteString(const std::string& text) {
  sink_->WriteString(text.c_str());
  return *this;
}

void eSDLWriter::EndBlock(eSDLWriter& writer) { writer.sink_->WriteToken(eSDLToken::BlockEnd); }

void eSDLWriter::NewLine(eSDLWriter& writer) { writer.sink_->newLinePending = true; }

// --- eSDLTextStream ------------------------------------------------------

eSDLTextStream::eSDLTextStream() : text_(1024) {}

eSDLTextStream::~eSDLTextStream() = default;

void eSDLTextStream::Put(const char* text, size_t length) { text_.Write(text, static_cast<int32_t>(length)); }

void eSDLTextStream::Put(const char* text) { Put(text, std::strlen(text)); }

void eSDLTextStream::BeginToken() {
  if (newLinePending) {
    newLinePending = false;
    blankDue_ = false;
    Put("\r\n", 2);
    for (int i = 0; i < depth_; ++i) Put("\t", 1);
  }
  if (blankDue_) {
    blankDue_ = false;
    Put(" ", 1);
  }
}

void eSDLTextStream::WriteToken(int kind) {
  switch (kind) {
    case eSDLToken::BlockStart:
      blocks_.push_back({text_.GetPosition(), false});
      BeginToken();
      ++depth_;
      Put("{", 1);
      break;
    case eSDLToken::BlockEnd: {
      if (depth_ > 0) --depth_;
      if (!blocks_.empty() && blocks_.back().mark) {
        const int32_t marked = blocks_.back().position;
        while (!blocks_.empty() && blocks_.back().mark) blocks_.pop_back();
        if (text_.GetPosition() == marked && !blocks_.empty()) {
          // Nothing was written since the mark: the block goes, with the
          // blank or line break before it.
          text_.Seek(blocks_.back().position);
          text_.SetEnd();
          blocks_.pop_back();
          break;
        }
      }
      if (!blocks_.empty()) blocks_.pop_back();
      blankDue_ = false;
      BeginToken();
      Put("}", 1);
      break;
    }
    case eSDLToken::Open:
    case eSDLToken::Close:
      BeginToken();
      Put(kind == eSDLToken::Open ? "(" : ")", 1);
      break;
    default:
      break;
  }
}

void eSDLTextStream::WriteInt(int32_t value) {
  BeginToken();
  Put(Core::IntToString(value, hexNext));
  hexNext = false;
  blankDue_ = true;
}

void eSDLTextStream::WriteFloat(float value) {
  BeginToken();
  if (!std::isfinite(value)) {
    ERROR_WARNING_FMT(eFormat("Saving invalid floating number %1%. It was truncated to 0")
                      << Core::FloatToString(value));
    value = 0.0f;
  }
  std::string text;
  FormatFloat(value, text);
  Put(text.data(), text.size());
  blankDue_ = true;
}

void eSDLTextStream::WriteString(const char* text) {
  std::string escaped(text ? text : "");
  Core::EscapeText(escaped, true);
  BeginToken();
  Put("\"", 1);
  Put(escaped.data(), escaped.size());
  Put("\"", 1);
  blankDue_ = true;
}

void eSDLTextStream::WriteIdent(const char* text, int) {
  BeginToken();
  Put(text ? text : "");
  blankDue_ = true;
}

void eSDLTextStream::WriteTag(const char* tag) {
  if (!tag || !*tag) return;
  BeginToken();
  Put("#", 1);
  Put(tag);
  blankDue_ = true;
}

void eSDLTextStream::Flush(IO::eStream& target) {
  blankDue_ = false;
  if (text_.GetLength() == 0) return;
  BeginToken();
  target.Write(text_.GetBuffer(), text_.GetLength());
  text_.Seek(0);
  text_.SetEnd();
}

void eSDLTextStream::MarkOptional() { blocks_.push_back({text_.GetPosition(), true}); }
