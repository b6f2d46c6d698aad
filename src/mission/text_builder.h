// The builder of the one-line texts that the editor shows for commands,
// condition terms and unit selections: a string and a flag that says a
// separator was just written. A word is preceded by one blank unless the flag
// is set, and writing a word clears the flag; a fresh builder starts with the
// flag set, so its first word gets no blank. A prefix ("*", "+", "[") is
// written after that blank and leaves the flag set, so the next word follows
// it directly.
#pragma once

#include <string>
#include <string_view>

class eTextBuilder {
 public:
  // A word, after a blank unless a separator was just written.
  eTextBuilder& Word(std::string_view word);
  // A prefix, after a blank unless a separator was just written; the next
  // word follows it without a blank.
  eTextBuilder& Prefix(std::string_view prefix);
  // A blank unless a separator was just written; the flag is set afterwards.
  eTextBuilder& Separate();
  // Text appended as it is; the flag stays as it was.
  eTextBuilder& Raw(std::string_view text);

  // Whether the next word follows without a blank.
  bool IsSeparated() const { return separated_; }
  void SetSeparated(bool separated) { separated_ = separated; }

  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  bool separated_ = true;
};
