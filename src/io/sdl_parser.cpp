#include "io/sdl_parser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/format.h"
#include "core/string_helpers.h"
#include "io/keyword_list.h"
#include "io/stream.h"

namespace {

thread_local uint64_t t_lastSerial = 0;

// Truncated toward zero and clamped to the 32-bit range; NaN gives 0.
int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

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
    text_.resize(static_cast<size_t>(size));
    stream.Read(text_.data(), size);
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

eSDLParser::~eSDLParser() { Unregister(this); }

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

eSDLToken& eSDLParser::Lex() {
  // The current token becomes the put-back record; swapping keeps both
  // strings' buffers, so lexing seldom allocates.
  std::swap(saved_.token, current_);
  saved_.line = line_;
  saved_.position = position_;
  saved_.owner = serial_;
  size_t begin = 0;
  size_t end = 0;
  current_.kind = eSDLLexer::Lex(text_.c_str(), position_, line_, begin, end);
  Complete(begin, end);
  return current_;
}

void eSDLParser::Complete(size_t begin, size_t end) {
  eSDLToken& token = current_;
  token.text.assign(text_, begin, end - begin);
  switch (token.kind) {
    case eSDLToken::Ident:
      if (keywords_ && !keywords_->empty() && keywords_->back()) {
        const int32_t id = eSDLKeyword::FindId(keywords_->back(), token.text);
        if (id != 0) {
          token.kind = eSDLToken::Keyword;
          token.intValue = id;
        }
      }
      break;
    case eSDLToken::BlockStart:
      if (!token.text.empty()) token.text.erase(0, 1);  // the tag's leading '#'
      break;
    case eSDLToken::Float:
      Core::StringToFloat(token.floatValue, token.text.c_str());
      token.intValue = TruncateToInt(token.floatValue);
      break;
    case eSDLToken::Int:
      Core::StringToInt(token.intValue, token.text.c_str());
      token.floatValue = static_cast<float>(token.intValue);
      break;
    case eSDLToken::Hex:
      Core::StringToInt(token.intValue, token.text.c_str());
      token.text = Core::IntToString(token.intValue);
      token.floatValue = static_cast<float>(token.intValue);
      token.kind = eSDLToken::Int;
      break;
    default:
      break;
  }
}

void eSDLParser::PutBack() {
  if (!HasSaved()) return;
  std::swap(current_, saved_.token);
  line_ = saved_.line;
  position_ = saved_.position;
  saved_.owner = 0;
}

void eSDLParser::SetSaved(const eMark& mark) {
  if (mark.owner == serial_) {
    saved_ = mark;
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
