/*
 * Appends words, prefixes and raw text to one string, with blanks kept by the flag: Word("a"),
 * Prefix("*"), Word("b") gives "a *b".
 */
#include "mission/text_builder.h"

eTextBuilder& eTextBuilder::Word(std::string_view word) {
  Separate();
  text_ += word;
  separated_ = false;
  return *this;
}

eTextBuilder& eTextBuilder::Prefix(std::string_view prefix) {
  Separate();
  text_ += prefix;
  return *this;
}

eTextBuilder& eTextBuilder::Separate() {
  if (!separated_) text_ += ' ';
  separated_ = true;
  return *this;
}

eTextBuilder& eTextBuilder::Raw(std::string_view text) {
  text_ += text;
  return *this;
}
