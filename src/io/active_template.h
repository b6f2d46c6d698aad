// The start-up command language: one command per line, run from the console
// window, from the start-up files "initialize.at" and "startup.at", and from
// files run by the command `exec`.
//
//   ' a comment
//   $size 1024            defines a variable (int, float or string)
//   exec "keys.at"        runs a command with its arguments
//   ? exec                logs the command's help line
//
// A line's failure is a text in its context, never an exception: the file
// executor logs it with the line number and goes on with the next line.
// Commands are the handlers of the console's command table (core/console.h);
// each reads its own arguments through the eParser it is given.
//
// The language reads files through the repository, so it lives with the io
// area although the console's command table is in the core.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace ActiveTemplate {

// A void value; the base of the variable values.
class eValue {
 public:
  enum eType { Void = 0, Int = 1, Float = 2, String = 3 };

  virtual ~eValue() = default;
  virtual std::unique_ptr<eValue> Clone() const;
  virtual int Type() const { return Void; }
  virtual void Assign(const eValue& other);
  virtual int GetInt() const { return 0; }
  virtual float GetFloat() const { return 0.0f; }
  virtual std::string GetString() const { return "?"; }
  // The value for a listing: "5 (int)", "1.5 (float)", "a (string)", "void".
  virtual std::string Describe() const { return GetString(); }
};

class eValueVariant : public eValue {
 public:
  eValueVariant() = default;
  explicit eValueVariant(int value) : type_(Int), int_(value) {}
  explicit eValueVariant(float value) : type_(Float), float_(value) {}
  explicit eValueVariant(std::string value) : type_(String), string_(std::move(value)) {}

  std::unique_ptr<eValue> Clone() const override;
  int Type() const override { return type_; }
  // Takes the other's type and its value as the other's getters give it.
  void Assign(const eValue& other) override;
  int GetInt() const override;
  float GetFloat() const override;
  std::string GetString() const override;
  std::string Describe() const override;

 private:
  int type_ = Void;
  int int_ = 0;
  float float_ = 0.0f;
  std::string string_;
};

// Where lines run: the variables they define and the error of the last line.
// The console window keeps one for its life; each executed file gets its own.
class eContext {
 public:
  // The variable of that name (compared exactly), or null.
  const eValue* FindVariable(const std::string& name) const;

  std::map<std::string, std::unique_ptr<eValue>> variables;
  std::string error;  // empty when the last line succeeded; the caller clears it before each line
};

// Reads the tokens of one line. The readers look at the current token and do
// not advance: a handler calls NextToken before each argument. A reader that
// fails sets the error text (replacing an earlier one) and returns a neutral
// value.
class eParser {
 public:
  enum eTokenType {
    Punctuation = 0,  // '?' or '=' alone, else a run of other non-word characters
    BadString = 1,    // a '"' without its closing '"' on the line
    Identifier = 2,   // a letter, then letters, digits and '_'
    FloatNumber = 3,  // a number token with a '.'
    IntNumber = 4,    // a number token without one
    StringText = 5,   // between double quotes, no escapes
    Variable = 6,     // '$' and a name; the text is the name
    End = 7,
  };

  eParser(const std::string& line, eContext* context);
  eParser(const eParser&) = delete;
  eParser& operator=(const eParser&) = delete;

  void NextToken();

  int GetInt();
  float GetFloat();
  std::string ReadString();
  std::string ReadIdent();
  // An int, float or string literal; otherwise "variant value init error" and a void value.
  eValueVariant ReadValue();
  // True at the end of the line; otherwise "syntax error".
  [[nodiscard]] bool CheckEnd();

  int GetType() const { return type_; }
  const std::string& GetText() const { return text_; }
  const std::string& GetError() const { return error_; }
  void SetError(const std::string& error) { error_ = error; }
  eContext* GetContext() const { return context_; }

 private:
  // The variable the current token refers to, when it is a reference to a
  // defined variable.
  const eValue* ReferencedVariable() const;

  int type_ = End;
  std::string error_;
  std::string text_;
  std::string line_;
  size_t tokenStart_ = 0;
  size_t cursor_ = 0;
  eContext* context_;
};

// Runs one line; the outcome is left in the context's error text.
void Execute(eContext& context, const std::string& line);

// Runs a file line by line in a new context, logging each failing line with
// its number. A name the repository does not know is tried again under
// "/at/". False when neither exists.
[[nodiscard]] bool ExecuteFile(const std::string& name);

// How deeply `exec` may nest files (a file that runs itself stops there with
// an error on its `exec` line).
inline constexpr int kMaxFileDepth = 64;
// The number of files being executed on this thread.
int FileDepth();

}  // namespace ActiveTemplate
