// The message formatter: a text with numbered placeholders "%1%", "%2%", ...
// filled by appending arguments in order (positional mode), or, for a text
// without "%1%", printf conversions each filled by one argument (printf mode).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class eFormat {
 public:
  explicit eFormat(const char* format);
  explicit eFormat(std::string_view format);
  eFormat(const eFormat& other);
  eFormat& operator=(const eFormat& other);

  eFormat& AddString(const char* text);
  eFormat& AddString(const std::string& text) { return AddString(text.c_str()); }
  eFormat& AddInt(int32_t value);
  eFormat& AddFloat(float value);

  // Chaining helpers: fmt << "a" << 5 << 1.5f.
  eFormat& operator<<(const char* text) { return AddString(text); }
  eFormat& operator<<(const std::string& text) { return AddString(text); }
  eFormat& operator<<(int32_t value) { return AddInt(value); }
  eFormat& operator<<(uint32_t value) { return AddInt(static_cast<int32_t>(value)); }
  eFormat& operator<<(float value) { return AddFloat(value); }

  // The next printf-mode conversion segment: [start, end); start = -1 when none.
  void FindPlaceholder(int& start, int& end) const;

  const std::string& GetText() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  operator const std::string&() const { return text_; }

 private:
  std::string text_;
  bool positional_ = false;
  int counter_ = 0;
};
