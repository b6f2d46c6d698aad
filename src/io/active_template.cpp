/*
 * Runs the command language one line at a time. Execute takes the first token of a line and either
 * defines a variable, logs a command's help or hands the parser to the command's handler, which
 * reads its own arguments. Failures travel as text, from the parser to the context, and
 * ExecuteFile logs them and carries on. The `exec` command leads back into ExecuteFile, so files
 * nest; a depth count and an unwinding flag, both kept per thread, bound that nesting.
 */
#include "io/active_template.h"

#include <algorithm>
#include <cstdint>

#include "core/console.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/rgba_color.h"
#include "core/string_helpers.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/char_table.h"

namespace ActiveTemplate {

namespace {

// The exit request that `q` sends; the shut-down logic of the menu pages
// receives it.
constexpr int kEventExitRequest = 1;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The cast keeps characters above 127 from turning negative where char is signed.
bool IsLetter(char c) { return Platform::IsAlphaChar(static_cast<unsigned char>(c)); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
// A '-' is accepted anywhere in a number, not just in front, so "1-2" is a single token.
bool IsNumberChar(char c) { return IsDigit(c) || c == '.' || c == '-'; }
// Characters that continue a punctuation run.
bool IsPunctuationChar(char c) { return !IsBlank(c) && !IsLetter(c) && !IsDigit(c) && c != '.' && c != '$'; }

// Counts the files open on this thread; 0 means that a line came from outside a file.
thread_local int t_fileDepth = 0;
// Set when `exec` met the depth limit: the nested files stop after their
// current line, back to the outermost one, which goes on. Without it a file
// that runs itself twice would take 2^64 runs to give up.
thread_local bool t_unwinding = false;

// Ties the count to a scope, so it goes down again on every way out, an exception included. A copy
// would count down twice, hence the deleted copying.
class eFileDepthScope {
 public:
  eFileDepthScope() { ++t_fileDepth; }
  ~eFileDepthScope() { --t_fileDepth; }
  eFileDepthScope(const eFileDepthScope&) = delete;
  eFileDepthScope& operator=(const eFileDepthScope&) = delete;
};

std::string AtomNotFound(const std::string& name) { return (eFormat("atom not found : '%1%'") << name).GetText(); }

void Help(eParser& parser) {
  parser.NextToken();
  // The name is copied, and nothing after it on the line is looked at.
  const std::string name = parser.ReadIdent();
  if (!parser.GetError().empty()) return;
  const Core::eCommand* command = Core::FindCommand(name);
  if (!command) {
    parser.SetError(AtomNotFound(name));
  } else if (!command->help.empty()) {
    Core::eLogMessage(Core::eLogMessage::Message) << command->help << "\n";
  } else {
    Core::eLogMessage(Core::eLogMessage::Message) << (eFormat("no hint available for '%1%'") << name).GetText() << "\n";
  }
}

void DefineVariable(eParser& parser, eContext& context) {
  // A copy is needed: NextToken clears the parser's text, and the name is still wanted after the
  // value is read.
  const std::string name = parser.GetText();
  parser.NextToken();
  // The value follows the name directly. In "$size = 5" the '=' is no literal, so the line fails
  // and defines nothing.
  const eValueVariant value = parser.ReadValue();
  if (!parser.GetError().empty()) return;
  if (context.variables.contains(name)) {
    // A line's mistake, reported like any other: the variable keeps its value.
    parser.SetError((eFormat("Variable %1% already defined") << name).GetText());
    return;
  }
  context.variables.emplace(name, value.Clone());
}

void Exec(eParser& parser) {
  parser.NextToken();
  const std::string name = parser.ReadString();
  parser.NextToken();
  // The whole line is checked before anything runs, so trailing text stops the command without
  // opening the file.
  if (!parser.CheckEnd() || !parser.GetError().empty()) return;
  // The outermost file has depth 1, so an `exec` in the 64th nested file is the first to be
  // refused.
  if (FileDepth() >= kMaxFileDepth) {
    parser.SetError((eFormat("exec nested deeper than %1% files") << kMaxFileDepth).GetText());
    t_unwinding = true;
    return;
  }
  // A typed name that would leave the game folders is refused on its line,
  // like a missing file, instead of ending the program.
  const eResourceName resource(name);
  std::string path;
  if (!resource.TryToFileName(path)) {
    parser.SetError((eFormat("Resource name leaves its root folder - %1%") << resource.str()).GetText());
    return;
  }
  // Only a missing file is an error here. Failing lines inside the file were logged there, and its
  // variables ended with its own context.
  if (!ExecuteFile(resource.str())) parser.SetError("file not found");
}

void Quit(eParser& parser) {
  parser.NextToken();
  // Extra text after `q` leaves a syntax error and sends no request.
  if (!parser.CheckEnd()) return;
  eEvent event;
  event.id = kEventExitRequest;
  eEvent::Send(event);
}

const Core::eCommandRegistrar g_exec("exec", &Exec, "exec \"filename\" - execute active template file");
const Core::eCommandRegistrar g_quit("q", &Quit, "quit");

}  // namespace

// --- values -----------------------------------------------------------------

std::unique_ptr<eValue> eValue::Clone() const { return std::make_unique<eValue>(); }

// The base holds no value, so there is nothing to take over.
void eValue::Assign(const eValue&) {}

std::unique_ptr<eValue> eValueVariant::Clone() const { return std::make_unique<eValueVariant>(*this); }

void eValueVariant::Assign(const eValue& other) {
  // Only the field of the new type is written. The others keep old contents, which do not show
  // because the getters choose by type_.
  type_ = other.Type();
  switch (type_) {
    case Int:
      int_ = other.GetInt();
      break;
    case Float:
      float_ = other.GetFloat();
      break;
    case String:
      string_ = other.GetString();
      break;
    default:
      break;
  }
}

// A string gives 0 even when it holds digits; there is no parsing here.
int eValueVariant::GetInt() const {
  if (type_ == Int) return int_;
  if (type_ == Float) {
    // Truncated toward zero, kept inside the int range.
    if (!(float_ > -2147483648.0f)) return float_ != float_ ? 0 : INT32_MIN;
    // INT32_MAX has no exact float, so the bound is the next power of two. The largest float below
    // it, 2147483520, still converts, and 3.9 becomes 3, -3.9 becomes -3.
    if (float_ >= 2147483648.0f) return INT32_MAX;
    return static_cast<int>(float_);
  }
  return 0;
}

float eValueVariant::GetFloat() const {
  // Integers beyond 2^24 may be rounded: 16777217 becomes 16777216.
  if (type_ == Int) return static_cast<float>(int_);
  if (type_ == Float) return float_;
  return 0.0f;
}

std::string eValueVariant::GetString() const {
  switch (type_) {
    case Int:
      return std::to_string(int_);
    case Float:
      return Core::FloatToString(float_);
    case String:
      return string_;
    default:
      return std::string();
  }
}

std::string eValueVariant::Describe() const {
  switch (type_) {
    case Int:
      return GetString() + " (int)";
    case Float:
      return GetString() + " (float)";
    case String:
      return GetString() + " (string)";
    default:
      return "void";
  }
}

// --- context ----------------------------------------------------------------

const eValue* eContext::FindVariable(const std::string& name) const {
  const auto found = variables.find(name);
  // The context keeps ownership; the pointer is good only as long as the variable stays in the
  // map.
  return found == variables.end() ? nullptr : found->second.get();
}

// --- parser -----------------------------------------------------------------

eParser::eParser(const std::string& line, eContext* context) : line_(line), context_(context) {}

// Reads the next token into type_ and text_, from cursor_ on. At the end of the line it gives End
// however often it is called, and an earlier error text stays.
void eParser::NextToken() {
  text_.clear();
  type_ = End;
  // A NUL ends the line as it would end a C string.
  const size_t size = std::min(line_.size(), line_.find('\0'));
  while (true) {
    while (cursor_ < size && IsBlank(line_[cursor_])) ++cursor_;
    // A comment starts only where a token could start, so an apostrophe within quotes or a
    // punctuation run is ordinary text. The outer loop goes round again because blanks or another
    // comment may follow the newline.
    if (cursor_ < size && line_[cursor_] == '\'') {
      while (cursor_ < size && line_[cursor_] != '\n') ++cursor_;
      continue;
    }
    break;
  }
  tokenStart_ = cursor_;
  if (cursor_ >= size) return;

  const char c = line_[cursor_];
  if (c == '"') {
    const size_t close = line_.find('"', cursor_ + 1);
    // A quote that closes only after a NUL lies past the end of the line and counts as missing.
    if (close == std::string::npos || close >= size) {
      type_ = BadString;
      error_ = "parse error";
      // Moving to the end makes later calls return End instead of reading the broken string as
      // words.
      cursor_ = size;
      return;
    }
    text_ = line_.substr(cursor_ + 1, close - cursor_ - 1);
    cursor_ = close + 1;
    type_ = StringText;
  } else if (c == '$') {
    // The '$' is skipped, so the text is the bare name; a '$' alone gives a Variable with an empty
    // name.
    const size_t start = ++cursor_;
    while (cursor_ < size && IsNameChar(line_[cursor_])) ++cursor_;
    text_ = line_.substr(start, cursor_ - start);
    type_ = Variable;
  } else if (IsLetter(c)) {
    while (cursor_ < size && IsNameChar(line_[cursor_])) ++cursor_;
    text_ = line_.substr(tokenStart_, cursor_ - tokenStart_);
    type_ = Identifier;
  } else if (IsNumberChar(c)) {
    while (cursor_ < size && IsNumberChar(line_[cursor_])) ++cursor_;
    text_ = line_.substr(tokenStart_, cursor_ - tokenStart_);
    // The dot alone decides: "-5" is an int token and "5." a float token.
    type_ = text_.find('.') != std::string::npos ? FloatNumber : IntNumber;
  } else if (c == '?' || c == '=') {
    // These two do not join a run that they begin, so "?exec" splits into '?' and the identifier.
    text_.assign(1, c);
    ++cursor_;
    type_ = Punctuation;
  } else {
    while (cursor_ < size && IsPunctuationChar(line_[cursor_])) ++cursor_;
    // At least one character is taken, since the branches above have dealt with all that cannot
    // begin a run; the cursor therefore moves on.
    text_ = line_.substr(tokenStart_, cursor_ - tokenStart_);
    type_ = Punctuation;
  }
}

const eValue* eParser::ReferencedVariable() const {
  // A parser may have no context, and then no variable is known.
  if (type_ != Variable || !context_) return nullptr;
  return context_->FindVariable(text_);
}

int eParser::GetInt() {
  if (type_ == IntNumber) {
    int value = 0;
    return Core::StringToInt(value, text_.c_str());
  }
  // No conversion between types: a float variable is refused even if its value is whole.
  if (const eValue* variable = ReferencedVariable(); variable && variable->Type() == eValue::Int) {
    return variable->GetInt();
  }
  error_ = "incompatible types, must be int";
  return 0;
}

float eParser::GetFloat() {
  // An int literal is accepted as a float, but an int variable is not: 1024 works as an argument,
  // while $size defined as 1024 gives the error.
  if (type_ == FloatNumber || type_ == IntNumber) {
    float value = 0.0f;
    return Core::StringToFloat(value, text_.c_str());
  }
  if (const eValue* variable = ReferencedVariable(); variable && variable->Type() == eValue::Float) {
    return variable->GetFloat();
  }
  error_ = "incompatible types, must be float";
  return 0.0f;
}

std::string eParser::ReadString() {
  if (type_ == StringText) return text_;
  if (const eValue* variable = ReferencedVariable(); variable && variable->Type() == eValue::String) {
    return variable->GetString();
  }
  error_ = "incompatible types, must be string";
  return std::string();
}

std::string eParser::ReadIdent() {
  if (type_ == Identifier) return text_;
  error_ = "ident expected";
  return std::string();
}

eValueVariant eParser::ReadValue() {
  switch (type_) {
    case IntNumber:
      return eValueVariant(GetInt());
    case FloatNumber:
      return eValueVariant(GetFloat());
    case StringText:
      return eValueVariant(text_);
    default:
      // A variable reference ends here too, so one variable cannot be defined from another.
      error_ = "variant value init error";
      return eValueVariant();
  }
}

bool eParser::CheckEnd() {
  // Looks at the current token only, so a handler must step past its last argument first.
  if (type_ == End) return true;
  error_ = "syntax error";
  return false;
}

// --- execution --------------------------------------------------------------

void Execute(eContext& context, const std::string& line) {
  eParser parser(line, &context);
  parser.NextToken();
  switch (parser.GetType()) {
    // An empty line or one holding only a comment succeeds.
    case eParser::End:
    case eParser::BadString:  // "parse error" stands
      break;
    case eParser::Punctuation:
      if (parser.GetText() == "?") {
        Help(parser);
      } else {
        parser.SetError("syntax error");
      }
      break;
    case eParser::IntNumber:
    case eParser::FloatNumber:
    case eParser::StringText:
      parser.SetError("syntax error");
      break;
    case eParser::Identifier: {
      const Core::eCommand* command = Core::FindCommand(parser.GetText());
      // An entry without a handler is reported like an unknown name.
      if (command && command->handler) {
        command->handler(parser);
      } else {
        parser.SetError(AtomNotFound(parser.GetText()));
      }
      break;
    }
    case eParser::Variable:
      DefineVariable(parser, context);
      break;
  }
  // Success leaves the context's text untouched, so an old error stays unless the caller clears
  // it.
  if (!parser.GetError().empty()) context.error = parser.GetError();
}

int FileDepth() { return t_fileDepth; }

bool ExecuteFile(const std::string& name) {
  eResourceName resource(name);
  if (!IO::Repository::Exists(resource)) {
    // "keys.at" is tried as "/at/keys.at"; the name in use from here on is also the one logged.
    resource = eResourceName("/at/" + name);
    if (!IO::Repository::Exists(resource)) return false;
  }
  if (t_fileDepth == 0) t_unwinding = false;  // left over from a run that an error ended
  // Counted before the file is opened, so a failure in opening is also undone by the scope.
  const eFileDepthScope depth;
  const std::unique_ptr<IO::eStream> stream = IO::Repository::Open(resource, IO::eStream::ModeRead);
  eContext context;
  uint32_t number = 1;
  std::string line;
  while (stream->GetPosition() < stream->GetLength() &&
         !stream->HasFlags(IO::eStream::PastEnd | IO::eStream::OpenFailed)) {
    stream->ReadLine(line);
    // Needed before each line, or one failure would be logged again for every good line after it.
    context.error.clear();
    Execute(context, line);
    if (!context.error.empty()) {
      Core::eLogMessage(Core::eLogMessage::Error).AppendColour(Colors::DYellow)
          << (eFormat("%u > %s\n") << number << line).GetText();
      Core::eLogMessage(Core::eLogMessage::Error)
          << (eFormat("%s ('%s')\n") << context.error << resource.str()).GetText();
    }
    ++number;
    // After a refusal each nested file breaks here in turn, from depth 64 down to 2. The outermost
    // clears the flag and reads its next line.
    if (t_unwinding) {
      if (t_fileDepth > 1) break;
      t_unwinding = false;
    }
  }
  // True means that the file was found, not that its lines succeeded.
  return true;
}

}  // namespace ActiveTemplate
