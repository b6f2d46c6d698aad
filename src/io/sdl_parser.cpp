#include "io/sdl_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/stream.h"

namespace {

thread_local uint64_t t_lastSerial = 0;

// The memory of the thread's largest recent text, lent to the next one.
constexpr size_t kSpareTextLimit = size_t{16} << 20;
thread_local std::string t_spareText;

// Takes the state off the work-context stack. The states of a reader come
// and go in stack order, so it is normally the newest entry; should some
// caller end readers out of order, the entries above it are put back, so the
// stack never keeps a pointer to a destroyed state.
void Unregister(const eReaderContext* state) {
  eDebugStack* stack = eDebugStack::Current();
  const std::vector<eDebugStack::eEntry>& entries = stack->Entries();
  size_t index = entries.size();
  while (index > 0 && !(entries[index - 1].kind == eDebugStack::Reader && entries[index - 1].reader == state)) --index;
  if (index == 0) return;
  std::vector<eDebugStack::eEntry> newer(entries.begin() + static_cast<std::ptrdiff_t>(index), entries.end());
  for (size_t i = 0; i <= newer.size(); ++i) stack->Pop();
  for (eDebugStack::eEntry& entry : newer) {
    if (entry.kind == eDebugStack::Reader) {
      stack->PushReader(entry.reader);
    } else {
      stack->PushText(std::move(entry.text));
    }
  }
}

}  // namespace

eSDLParser::eSDLParser(std::string name, IO::eStream& stream, const eKeywordStack* keywords,
                       const eArguments& arguments, size_t maxSize)
    : named_(!name.empty()), keywords_(keywords), name_(std::move(name)), serial_(++t_lastSerial) {
  const int32_t size = stream.GetLength() - stream.GetPosition();
  if (size > 0) {
    // The thread's last text lends its memory (no fresh pages to fault in),
    // and the bytes are appended as they come: nothing is zeroed first.
    if (t_spareText.capacity() >= static_cast<size_t>(size)) text_.swap(t_spareText);
    text_.clear();
    text_.reserve(static_cast<size_t>(size));
    char piece[0x4000];
    for (int32_t left = size; left > 0;) {
      const int32_t chunk = std::min<int32_t>(left, sizeof piece);
      const int32_t before = stream.GetPosition();
      stream.Read(piece, chunk);
      const int32_t got = stream.GetPosition() - before;
      if (got <= 0) break;
      text_.append(piece, static_cast<size_t>(got));
      left -= got;
    }
  }
  Begin(arguments, maxSize);
}

eSDLParser::eSDLParser(const eSDLDefine& define, const eKeywordStack* keywords, const eArguments& arguments,
                       size_t maxSize)
    : text_(define.body), keywords_(keywords), name_(eFormat("define '%1%'") << define.name), serial_(++t_lastSerial) {
  Begin(arguments, maxSize);
}

void eSDLParser::Begin(const eArguments& arguments, size_t maxSize) {
  // A NUL byte ends the text.
  const size_t nul = text_.find('\0');
  if (nul != std::string::npos) text_.resize(nul);
  if (text_.size() > maxSize || !Substitute(text_, arguments, maxSize)) {
    // Raised before this state is on the work-context stack: the report
    // quotes the include or define use that opened it.
    ERROR_RAISE(eFormat("Text too long after includes, defines and arguments: %1% (more than %2% bytes)")
                << name_ << maxSize);
  }
  eDebugStack::Current()->PushReader(this);
}

eSDLParser::~eSDLParser() {
  Unregister(this);
  if (text_.capacity() > t_spareText.capacity() && text_.capacity() <= kSpareTextLimit) t_spareText.swap(text_);
}

bool eSDLParser::Substitute(std::string& text, const eArguments& arguments, size_t maxSize) {
  std::string pattern;
  std::string result;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
    pattern.assign(1, '%');
    pattern += it->first;
    const std::string& value = it->second;
    size_t from = 0;
    size_t hit = text.find(pattern);
    if (hit == std::string::npos) continue;
    result.clear();
    while (hit != std::string::npos) {
      result.append(text, from, hit - from);
      result += value;
      if (result.size() > maxSize) return false;
      from = hit + pattern.size();
      hit = text.find(pattern, from);
    }
    result.append(text, from, std::string::npos);
    if (result.size() > maxSize) return false;
    text.swap(result);
  }
  return true;
}

void eSDLParser::LexOther(eSDLToken& token) {
  size_t begin = 0;
  size_t end = 0;
  token.kind = eSDLLexer::Lex(text_.c_str(), position_, line_, begin, end);
  Complete(token, begin, end);
}

namespace {

// The number conversions stay out of line: the common numbers are
// converted as they are lexed.

// The value of an integer token's text ([+-]digits): clamped to the 32-bit
// range, as a long conversion clamped to it gives.
[[gnu::noinline]] int32_t IntegerValue(const char* first, const char* last) {
  bool negative = false;
  if (first < last && (*first == '-' || *first == '+')) negative = *first++ == '-';
  int64_t value = 0;
  for (; first < last; ++first) {
    value = value * 10 + (*first - '0');
    if (value > int64_t{1} << 32) value = int64_t{1} << 32;  // far enough past the range to clamp
  }
  if (negative) value = -value;
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

float eSDLParser::FloatValue(const char* first, const char* last) {
  {
    // Short decimals without an exponent: digits m and k decimals with m
    // and 10^k exact in a float make m / 10^k one correctly rounded
    // division, the value the general conversion finds.
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const char* p = first;
    const bool negative = p < last && *p == '-';
    if (p < last && (*p == '-' || *p == '+')) ++p;
    uint32_t mantissa = 0;
    int decimals = -1;
    bool simple = p < last;
    for (; p < last && simple; ++p) {
      if (*p == '.' && decimals < 0) {
        decimals = 0;
      } else if (*p >= '0' && *p <= '9' && mantissa <= (1u << 24) / 10) {
        mantissa = mantissa * 10 + static_cast<uint32_t>(*p - '0');
        if (decimals >= 0) ++decimals;
      } else {
        simple = false;
      }
    }
    if (simple && mantissa <= (1u << 24) && decimals <= 10) {
      const float value = static_cast<float>(mantissa) / kPowers[decimals < 0 ? 0 : decimals];
      return negative ? -value : value;
    }
  }
  const char* from = first < last && *first == '+' ? first + 1 : first;
  float value = 0.0f;
  const std::from_chars_result result = std::from_chars(from, last, value, std::chars_format::general);
  if (result.ec == std::errc()) return value;
  return std::strtof(std::string(first, last).c_str(), nullptr);
}

void eSDLParser::Complete(eSDLToken& token, size_t begin, size_t end) {
  // The lexer's span lies inside the text: no bounds to check.
  const char* first = text_.data() + begin;
  const char* last = text_.data() + end;
  token.text = std::string_view(first, end - begin);
  switch (token.kind) {
    case eSDLToken::Ident:
      if (lexed_.keywords) {
        const int32_t id = eSDLKeyword::FindId(lexed_.keywords, token.text);
        if (id != 0) {
          token.kind = eSDLToken::Keyword;
          token.intValue = id;
        }
      }
      break;
    case eSDLToken::BlockStart:
      if (begin < end) token.text.remove_prefix(1);  // the tag's leading '#'
      break;
    case eSDLToken::Float:
      token.floatValue = FloatValue(first, last);
      token.intValue = TruncateToInt(token.floatValue);
      break;
    case eSDLToken::Int:
      token.intValue = IntegerValue(first, last);
      token.floatValue = static_cast<float>(token.intValue);
      break;
    case eSDLToken::Hex: {
      // The text a hexadecimal number stands for is its decimal value. The
      // span is "0x" and hexadecimal digits, or the '0' alone; a long
      // number wraps as the text conversion's does.
      uint32_t value = 0;
      for (const char* p = first + 2; p < last; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
      }
      token.intValue = static_cast<int32_t>(value);
      token.floatValue = static_cast<float>(token.intValue);
      token.kind = eSDLToken::Int;
      SetDecimalText(token);
      break;
    }
    default:
      break;
  }
}

void eSDLParser::SetDecimalText(eSDLToken& token) {
  char* digits = decimal_[current_];
  token.text = std::string_view(
      digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof decimal_[0], token.intValue).ptr - digits));
}

bool eSDLParser::InText(std::string_view view) const {
  const std::less<const char*> before;
  return view.empty() ||
         (!before(view.data(), text_.data()) && !before(text_.data() + text_.size(), view.data() + view.size()));
}

eSDLParser::eMark eSDLParser::Saved() const {
  eMark mark{tokens_[current_ ^ 1], {}, false, saved_.line, saved_.position, saved_.owner};
  if (!InText(mark.token.text)) {
    mark.madeText.assign(mark.token.text);
    mark.madeTextKept = true;
    mark.token.text = {};
  }
  return mark;
}

void eSDLParser::SetSaved(const eMark& mark) {
  if (mark.owner == serial_) {
    if (lexed_.slot != current_) lexed_.intact = false;  // its slot is overwritten
    eSDLToken& token = tokens_[current_ ^ 1];
    token = mark.token;
    if (mark.madeTextKept) {
      made_[current_ ^ 1] = mark.madeText;
      token.text = made_[current_ ^ 1];
    }
    saved_.line = mark.line;
    saved_.position = mark.position;
    saved_.owner = mark.owner;
  } else {
    saved_.owner = 0;
  }
}

std::string eSDLParser::ReadArgumentValue() {
  if (position_ >= text_.size() || text_[position_] != '(') ERROR_REPORT("'(' required");
  const size_t close = text_.find(')', position_ + 1);
  if (close == std::string::npos) ERROR_REPORT("')' required");
  std::string value = text_.substr(position_ + 1, close - position_ - 1);
  line_ += static_cast<int32_t>(std::count(value.begin(), value.end(), '\n'));
  position_ = close + 1;
  return value;
}

std::string eSDLParser::Describe() const {
  size_t at = position_;
  while (at > 0 && text_[at - 1] != '\n') --at;
  std::string result;
  int32_t line = line_;
  for (int count = 0; count < 5; ++count) {
    if (count > 0) result += '\n';
    result += std::to_string(line);
    result += ":\t";
    while (at < text_.size() && text_[at] != '\n') {
      if (at == position_) result += '\xAB';
      if (text_[at] != '\r') result += text_[at];
      ++at;
    }
    if (at == position_) result += '\xAB';
    if (at >= text_.size()) break;
    ++at;  // the LF
    ++line;
  }
  return result;
}
