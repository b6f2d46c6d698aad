// The token scanner: splits a text at any of a set of separator characters.
// Tokens are delivered in a buffer of 16,384 bytes per thread, valid until the
// next scan step on that thread; empty fields between separators never give a
// token, and the empty token ends the scan:
//
//   for (Core::eTokenizer t(text, " "); t.HasToken(); t.Next()) Use(t.GetToken());
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Core {

class eTokenizer {
 public:
  static constexpr size_t kTokenSize = 16384;

  eTokenizer() = default;
  eTokenizer(const char* text, const char* separators) { Init(text, separators); }

  // Keeps both pointers (the caller keeps the texts alive while scanning) and
  // reads the first token. Null texts count as empty. A text that is the
  // thread's token buffer itself is copied first, since scanning overwrites it.
  void Init(const char* text, const char* separators);
  // Skips separators and copies the next token into the thread's buffer,
  // leaving the position on the separator behind it. A token longer than the
  // buffer is cut at 16,383 characters; the scan still resumes behind it.
  const char* Next();

  // The thread's token buffer.
  static const char* GetToken();
  static bool HasToken() { return GetToken()[0] != '\0'; }

 private:
  const char* Text() const { return owns_text_ ? own_text_.c_str() : text_; }

  std::string own_text_;
  bool owns_text_ = false;
  const char* text_ = "";
  size_t position_ = 0;
  const char* separators_ = "";
};

// Calls f(std::string_view token) for each token of text, without touching
// the thread's token buffer: for helpers that may be handed that very buffer
// as their input, or that run inside another scan.
template <class F>
void ForEachToken(std::string_view text, std::string_view separators, F&& f) {
  size_t pos = 0;
  while (true) {
    pos = text.find_first_not_of(separators, pos);
    if (pos == std::string_view::npos) return;
    size_t end = text.find_first_of(separators, pos);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(pos, end - pos));
    pos = end;
  }
}

}  // namespace Core
