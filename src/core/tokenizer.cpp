/*
 * Cuts a text into tokens held in one buffer per thread, so scanners on the same thread overwrite
 * each other's token and keep only their position and separators apart.
 */
#include "core/tokenizer.h"

#include <cstring>
#include <functional>

namespace Core {
namespace {

thread_local char t_token[eTokenizer::kTokenSize];

// strchr also matches the terminating null; without the first test the skipping loop in Next would
// run past the end of the text.
bool IsSeparator(char c, const char* separators) { return c != '\0' && std::strchr(separators, c) != nullptr; }

}  // namespace

void eTokenizer::Init(const char* text, const char* separators) {
  if (text == nullptr) text = "";
  // std::less orders pointers into unrelated arrays, which the built-in comparison leaves
  // unspecified.
  const std::less<const char*> before;
  owns_text_ = !before(text, t_token) && before(text, t_token + kTokenSize);
  if (owns_text_) {
    own_text_ = text;
  } else {
    own_text_.clear();
    text_ = text;
  }
  position_ = 0;
  separators_ = separators != nullptr ? separators : "";
  Next();
}

const char* eTokenizer::Next() {
  const char* text = Text();
  while (IsSeparator(text[position_], separators_)) ++position_;
  size_t length = 0;
  while (text[position_] != '\0' && !IsSeparator(text[position_], separators_)) {
    if (length + 1 < kTokenSize) t_token[length++] = text[position_];
    ++position_;
  }
  t_token[length] = '\0';
  return t_token;
}

const char* eTokenizer::GetToken() { return t_token; }

}  // namespace Core
