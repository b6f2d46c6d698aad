#include "io/sdl_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "io/file_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"

namespace {

// The memory of the thread's largest recent text, lent to the next writer:
// a program that saves again and again formats into memory it already has.
constexpr size_t kSpareWriterTextLimit = size_t{16} << 20;
thread_local std::unique_ptr<char[]> t_spareWriterText;
thread_local size_t t_spareWriterCapacity = 0;

// The bytes a quoted string holds as they are: all but the zero that ends
// it and those Core::EscapeInto escapes.
constexpr std::array<bool, 256> kPlainByte = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (const unsigned char c : {'\0', '\\', '"', '\n', '\r', '\t'}) plain[c] = false;
  return plain;
}();

// "00" to "99": digits are made two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The decimal digits of value written to end backwards, two at a time;
// returns the first.
char* DigitsBefore(char* end, uint32_t value) {
  char* first = end;
  for (; value >= 100; value /= 100) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * (value % 100)], 2);
  }
  if (value >= 10) {
    first -= 2;
    std::memcpy(first, &kDigitPairs[2 * value], 2);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  return first;
}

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

// A number from its significant digits (no trailing zeros) and the power of
// ten of the first one, in printf's fixed form or its exponent form (at
// least two exponent digits), as "%g" and the shortest conversion lay them
// out.
char* Layout(char* out, bool negative, const char* digits, int count, int exponent, bool scientific) {
  if (negative) *out++ = '-';
  if (scientific) {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      for (int i = 1; i < count; ++i) *out++ = digits[i];
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
  }
  if (exponent < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exponent; --i) *out++ = '0';
    for (int i = 0; i < count; ++i) *out++ = digits[i];
    return out;
  }
  for (int i = 0; i <= exponent; ++i) *out++ = i < count ? digits[i] : '0';
  if (count > exponent + 1) {
    *out++ = '.';
    for (int i = exponent + 1; i < count; ++i) *out++ = digits[i];
  }
  return out;
}

// The shortest digits of a positive normal float that is a decimal of at
// most seven places below 2^24 (what data files hold nearly always): the
// nearest decimal of 0, 1, 2 ... places that the reader turns back into the
// value. The reader's float division of two exact floats is correctly
// rounded, so it answers as the general conversion would. False where the
// general conversion must decide: a larger value or more places, a power of
// two (whose interval of floats is lopsided) and a value halfway between
// two decimals.
bool ShortDecimal(float magnitude, uint32_t& mantissa, int& places) {
  static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  static constexpr float kFloatScales[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
  // Adding and taking away 2^52 rounds a smaller double to the nearest
  // integer.
  constexpr double kRounder = 4503599627370496.0;
  uint32_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  if ((bits & 0x7FFFFF) == 0) return false;
  for (int d = 0; d < 8; ++d) {
    // Exact: 24 bits of the float times at most 17 of the power of ten.
    const double scaled = static_cast<double>(magnitude) * kScales[d];
    if (scaled >= 16777216.0) return false;
    const double nearest = (scaled + kRounder) - kRounder;
    if (std::fabs(scaled - nearest) == 0.5) return false;
    if (static_cast<float>(nearest) / kFloatScales[d] == magnitude) {
      mantissa = static_cast<uint32_t>(nearest);
      places = d;
      return true;
    }
  }
  return false;
}

// The decimal text of digits / 10^places, as the fixed form of both "%g"
// and the shortest conversion gives it. The numbers are short: at most eight
// digits, each run of them copied as one word of eight bytes (the digits may
// be read and the output written up to eight bytes past their ends).
char* PlainDecimal(char* out, bool negative, const char* digits, int length, int places) {
  if (negative) *out++ = '-';
  if (length <= places) {
    *out++ = '0';
    *out++ = '.';
    for (int i = length; i < places; ++i) *out++ = '0';
    std::memcpy(out, digits, 8);
    return out + length;
  }
  std::memcpy(out, digits, 8);
  out += length - places;
  if (places > 0) {
    *out++ = '.';
    std::memcpy(out, digits + length - places, 8);
    out += places;
  }
  return out;
}

// A value rounded to three decimals, half away from zero, and the rounded
// number of thousandths it came from.
struct eThousandths {
  float value;
  double count;
};

// floor(y) for y >= 0.5 and ceil(y) for y <= -0.5, the zero keeping the
// sign of y as those give it, through the integer conversion: without SSE4.1
// floor and ceil are long sequences. Past 2^62 every double is an integer,
// and NaN and the infinities are their own results.
double TowardZeroInteger(double y) {
  if (!(std::fabs(y) < 4611686018427387904.0)) return y;
  return std::copysign(static_cast<double>(static_cast<int64_t>(y)), y);
}

eThousandths RoundedToThousandths(float value) {
  const double x = static_cast<double>(value) * 1000.0;
  const double count = TowardZeroInteger(x >= 0.0 ? x + 0.5 : x - 0.5);
  return {static_cast<float>(count / 1000.0), count};
}

// The text FormatFloat gives a rounded value, made from its count of
// thousandths when that is quick and certain; null otherwise. Below 8192
// floats lie closer together than 0.0005, so the count is the nearest
// three-place decimal of the value, and at most one three-place decimal
// reads back as it: when the count reads back, the shortest text is the
// count without its trailing zeros. Counts that are multiples of 125 are
// left to FormatFloat: their values are exact decimals, where it takes the
// long way on a tie, and among them are the powers of two it treats apart.
char* FormatThousandths(const eThousandths& rounded, char* buffer) {
  const double magnitude = std::fabs(rounded.count);
  if (!(magnitude >= 1.0 && magnitude < 8192000.0)) return nullptr;
  auto count = static_cast<uint32_t>(magnitude);
  if (count % 125 == 0 || static_cast<float>(count) / 1e3f != std::fabs(rounded.value)) return nullptr;
  int places = 3;
  for (; count % 10 == 0; count /= 10) --places;
  // At most seven digits, written from the last.
  char digits[24];
  char* const end = digits + 8;
  char* const first = DigitsBefore(end, count);
  return PlainDecimal(buffer, rounded.count < 0.0, first, static_cast<int>(end - first), places);
}

// "%g" (six significant digits) when it reads back to the same float, else
// the shortest text that does, fixed or with an exponent. A fixed integer text
// past 32 bits would be clamped by the reader: then the exponent form is
// taken. Writes into `buffer` (at least 64 bytes) and returns the text's end.
//
// For a normal float "%g" reads back exactly when the shortest round-trip
// digits number six or fewer, and then it shows those digits: floats are at
// least eight times closer together than six-digit decimals, so no other
// six-digit decimal lies as near. So the shortest digits decide, and the
// text is laid out from them; only denormals, whose spacing is coarser, take
// the long way of formatting and reading back.
char* FormatFloat(float value, char* buffer) {
  char* const last = buffer + 64;
  // "-0" would read back through the integer conversion as +0.
  if (value == 0.0f && std::signbit(value)) {
    std::memcpy(buffer, "-0.0", 4);
    return buffer + 4;
  }
  if (value == 0.0f) {
    buffer[0] = '0';
    return buffer + 1;
  }
  // A whole number below a million: both "%g" and the shortest text are
  // its decimal digits (powers of two among them), the way most positions
  // and angles of a map are written.
  if (std::fabs(value) < 1e6f) {
    const auto whole = static_cast<int32_t>(value);
    if (static_cast<float>(whole) == value) return std::to_chars(buffer, last, whole).ptr;
  }
  if (std::fabs(value) < std::numeric_limits<float>::min()) {
    auto result = std::to_chars(buffer, last, static_cast<double>(value), std::chars_format::general, 6);
    if (ReadBack(buffer, result.ptr) != value) {
      result = std::to_chars(buffer, last, value);
      if (ReadBack(buffer, result.ptr) != value)
        result = std::to_chars(buffer, last, value, std::chars_format::scientific);
    }
    return result.ptr;
  }
  const bool negative = std::signbit(value);
  char digits[24];
  int count = 0;
  int exponent = 0;
  uint32_t mantissa = 0;
  int places = 0;
  if (ShortDecimal(std::fabs(value), mantissa, places)) {
    // At most eight digits (below 2^24), written from the last.
    char* const end = digits + 8;
    char* const first = DigitsBefore(end, mantissa);
    const auto length = static_cast<int>(end - first);
    exponent = length - 1 - places;
    count = length;
    while (count > 1 && first[count - 1] == '0') --count;
    // Both "%g" and the shortest text take the fixed form here; the
    // shortest one of an integer is the integer, exact below 2^24.
    if (exponent >= -4 && (count > 6 || exponent < 6)) return PlainDecimal(buffer, negative, first, length, places);
    if (first != digits) std::memmove(digits, first, static_cast<size_t>(count));
  } else {
    char shortest[32];
    const auto scientific = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
    // [-]d[.ddd]e(+|-)dd
    const char* p = shortest + (negative ? 1 : 0);
    for (; *p != 'e'; ++p) {
      if (*p != '.' && count < static_cast<int>(sizeof digits)) digits[count++] = *p;
    }
    for (const char* e = p + 2; e != scientific.ptr; ++e) exponent = exponent * 10 + (*e - '0');
    if (p[1] == '-') exponent = -exponent;
  }
  if (count <= 6) return Layout(buffer, negative, digits, count, exponent, exponent < -4 || exponent >= 6);
  // "%g" cannot read back: the shortest text, in the shorter of the two
  // forms (the fixed one on a tie). It reads back by its making, unless it
  // is an integer text past 32 bits, which the reader clamps.
  const int fixedLength = exponent < 0 ? 1 - exponent + count : std::max(count, exponent + 1) + (count > exponent + 1);
  const int magnitude = exponent < 0 ? -exponent : exponent;
  const int scientificLength = count + (count > 1) + 2 + (magnitude >= 100 ? 3 : 2);
  if (scientificLength < fixedLength) return Layout(buffer, negative, digits, count, exponent, true);
  if (count > exponent + 1) return Layout(buffer, negative, digits, count, exponent, false);
  // An integer text: of the texts of that length the nearest, which is the
  // value itself (below 10^14 here, so exact in 64 bits).
  char* end = buffer;
  if (negative) *end++ = '-';
  end = std::to_chars(end, last, static_cast<uint64_t>(std::fabs(value))).ptr;
  if (ReadBack(buffer, end) != value) end = Layout(buffer, negative, digits, count, exponent, true);
  return end;
}

}  // namespace

// --- eSDLWriter::eWriteStream ---------------------------------------------

eSDLWriter::eWriteStream::~eWriteStream() = default;

void eSDLWriter::eWriteStream::WriteInt(int32_t) { hexNext = false; }

void eSDLWriter::eWriteStream::WriteThousandths(float value) { WriteFloat(RoundedToThousandths(value).value); }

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
  const eSDLKeyword* list = keywords_.empty() ? nullptr : keywords_.back();
  eKnownKeyword& known = known_[static_cast<uint32_t>(id) % known_.size()];
  if (list && known.list == list && known.id == id) {
    sink_->WriteName(known.length <= kSDLShortName ? known.copy : known.name, known.length);
    return *this;
  }
  const char* name = list ? eSDLKeyword::FindName(list, id) : nullptr;
  if (!name) ERROR_REPORT("SDLWriter: Unknown keyword ID!");
  if (name) {
    known = {list, id, name, std::strlen(name)};
    if (known.length <= kSDLShortName) std::memcpy(known.copy, name, known.length);
  }
  sink_->WriteIdent(name, id);
  return *this;
}

eSDLWriter& eSDLWriter::OpenBlock(int id) {
  // A keyword named before: the brace and its name in one step.
  const eSDLKeyword* list = keywords_.empty() ? nullptr : keywords_.back();
  const eKnownKeyword& known = known_[static_cast<uint32_t>(id) % known_.size()];
  if (list && known.list == list && known.id == id) {
    sink_->OpenNamedBlock(known.length <= kSDLShortName ? known.copy : known.name, known.length);
    return *this;
  }
  sink_->WriteToken(eSDLToken::BlockStart);
  return WriteKeyword(id);
}

eSDLWriter& eSDLWriter::WriteString(const std::string& text) {
  sink_->WriteQuoted(text.c_str(), text.size());
  return *this;
}


// --- eSDLTextStream ------------------------------------------------------

eSDLTextStream::eSDLTextStream() {
  text_ = std::move(t_spareWriterText);
  capacity_ = t_spareWriterCapacity;
  t_spareWriterCapacity = 0;
  if (!text_) {
    // Never without memory: even an empty token has somewhere to go.
    text_.reset(new char[1024]);
    capacity_ = 1024;
  }
}

eSDLTextStream::~eSDLTextStream() {
  if (capacity_ > t_spareWriterCapacity && capacity_ <= kSpareWriterTextLimit) {
    t_spareWriterText = std::move(text_);
    t_spareWriterCapacity = capacity_;
  }
}

char* eSDLTextStream::Grow(size_t n) {
  size_t capacity = std::max<size_t>(capacity_, 1024);
  while (capacity - size_ < n) capacity *= 2;
  // Streams count in 32 bits: a text past that could never be flushed.
  if (capacity > static_cast<size_t>(std::numeric_limits<int32_t>::max()) + 1) {
    ERROR_RAISE(eFormat("Not enough memory!"));
  }
  std::unique_ptr<char[]> bigger(new char[capacity]);
  if (size_ > 0) std::memcpy(bigger.get(), text_.get(), size_);
  text_ = std::move(bigger);
  capacity_ = capacity;
  return text_.get() + size_;
}

void eSDLTextStream::Put(const char* text, size_t length) {
  char* out = Room(length);
  std::memcpy(out, text, length);
  Commit(out + length);
}

void eSDLTextStream::Put(char c) {
  char* out = Room(1);
  *out = c;
  Commit(out + 1);
}

void eSDLTextStream::Put(const char* text) { Put(text, std::strlen(text)); }

void eSDLTextStream::LongLineBreak() {
  newLinePending = false;
  blankDue_ = false;
  const size_t tabs = depth_ > 0 ? static_cast<size_t>(depth_) : 0;
  // A shallow one that needs room still takes one copy of sixteen bytes.
  static constexpr char kLineBreak[17] = "\r\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
  char* out = Room(std::max<size_t>(16, 2 + tabs));
  if (tabs <= 14) {
    std::memcpy(out, kLineBreak, 16);
    out += 2 + tabs;
  } else {
    *out++ = '\r';
    *out++ = '\n';
    for (size_t i = 0; i < tabs; ++i) *out++ = '\t';
  }
  Commit(out);
}

void eSDLTextStream::WriteToken(int kind) {
  switch (kind) {
    case eSDLToken::BlockStart:
      blocks_.push_back({size_, false});
      BeginToken();
      ++depth_;
      Put('{');
      break;
    case eSDLToken::BlockEnd:
      EndBlock();
      break;
    case eSDLToken::Open:
    case eSDLToken::Close:
      BeginToken();
      Put(kind == eSDLToken::Open ? '(' : ')');
      break;
    default:
      break;
  }
}

void eSDLTextStream::EndMarkedBlock() {
  if (depth_ > 0) --depth_;
  if (!blocks_.empty() && blocks_.back().mark) {
    const size_t marked = blocks_.back().position;
    while (!blocks_.empty() && blocks_.back().mark) blocks_.pop_back();
    if (size_ == marked && !blocks_.empty()) {
      // Nothing was written since the mark: the block goes, with the blank
      // or line break before it.
      size_ = blocks_.back().position;
      blocks_.pop_back();
      return;
    }
  }
  if (!blocks_.empty()) blocks_.pop_back();
  blankDue_ = false;
  BeginToken();
  Put('}');
}

void eSDLTextStream::WriteInt(int32_t value) {
  BeginToken();
  // "%d", or "0x%x" of the value's bits.
  constexpr size_t kRoom = 16;
  char* out = Room(kRoom);
  if (hexNext) {
    out[0] = '0';
    out[1] = 'x';
    Commit(std::to_chars(out + 2, out + kRoom, static_cast<uint32_t>(value), 16).ptr);
  } else {
    Commit(std::to_chars(out, out + kRoom, value).ptr);
  }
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
  // Formatted straight into the text.
  Commit(FormatFloat(value, Room(64)));
  blankDue_ = true;
}

void eSDLTextStream::WriteThousandths(float value) {
  const eThousandths rounded = RoundedToThousandths(value);
  BeginToken();
  if (char* end = FormatThousandths(rounded, Room(64))) {
    Commit(end);
    blankDue_ = true;
    return;
  }
  // Its own start of token finds nothing left to do.
  WriteFloat(rounded.value);
}

void eSDLTextStream::WriteString(const char* text) {
  const char* const raw = text ? text : "";
  WriteQuoted(raw, std::strlen(raw));
}

void eSDLTextStream::WriteQuoted(const char* text, size_t limit) {
  BeginToken();
  // Each byte escapes into two at most.
  char* out = Room(2 * limit + 2);
  *out++ = '"';
  // The bytes that stand for themselves are copied while they last, without
  // measuring the text first; the escaping takes over from the first byte
  // that escapes, up to the text's end.
  size_t i = 0;
  for (; i < limit && kPlainByte[static_cast<unsigned char>(text[i])]; ++i) out[i] = text[i];
  out += i;
  if (i < limit && text[i] != 0) out = Core::EscapeInto(out, std::string_view(text + i));
  *out++ = '"';
  Commit(out);
  blankDue_ = true;
}

void eSDLTextStream::WriteIdent(const char* text, int) {
  BeginToken();
  if (text) {
    // Names are short: copied byte by byte while they fit in a small room,
    // without measuring them first.
    constexpr size_t kShort = 32;
    char* out = Room(kShort);
    size_t i = 0;
    for (; i < kShort && text[i] != 0; ++i) out[i] = text[i];
    if (i < kShort) {
      Commit(out + i);
    } else {
      Put(text);
    }
  }
  blankDue_ = true;
}

void eSDLTextStream::WriteTag(const char* tag) {
  if (!tag || !*tag) return;
  BeginToken();
  Put('#');
  Put(tag);
  blankDue_ = true;
}

void eSDLTextStream::Flush(IO::eStream& target) {
  blankDue_ = false;
  if (size_ == 0) return;
  BeginToken();
  // Streams count in 32 bits.
  if (size_ > static_cast<size_t>(std::numeric_limits<int32_t>::max())) ERROR_RAISE(eFormat("Not enough memory!"));
  target.Write(text_.get(), static_cast<int32_t>(size_));
  size_ = 0;
}

void eSDLTextStream::MarkOptional() { blocks_.push_back({size_, true}); }
