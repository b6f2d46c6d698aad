// The message formatter: a text with numbered placeholders "%1%", "%2%", ...
// filled by appending arguments in order (positional mode), or, for a text
// without "%1%", printf conversions each filled by one argument (printf mode).
//
// Formats may come from data files, so printf mode never trusts them: each
// conversion is checked against the argument's kind before it is formatted
// (see format.cpp), and every result is cut at 8,191 characters.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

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
  eFormat& operator<<(std::string_view text) { return AddString(std::string(text)); }
  eFormat& operator<<(int32_t value) { return AddInt(value); }
  eFormat& operator<<(uint32_t value) { return AddInteger(value); }
  eFormat& operator<<(float value) { return AddFloat(value); }
  eFormat& operator<<(double value) { return AddNumber(value); }
  // Every other integer type (sizes, 64-bit counts, bool, char) keeps its value.
  template <std::integral T>
  eFormat& operator<<(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
      constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
      return AddInteger(static_cast<int64_t>(value > kMax ? kMax : static_cast<uint64_t>(value)));
    } else {
      return AddInteger(static_cast<int64_t>(value));
    }
  }

  // The next printf-mode conversion segment: [start, end); start = -1 when none.
  void FindPlaceholder(int& start, int& end) const;

  const std::string& GetText() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  operator const std::string&() const { return text_; }

 private:
  enum class eKind { String, Integer, Number };
  struct eArgument {
    eKind kind;
    const char* text;  // String
    int64_t integer;   // Integer
    double number;     // Number
  };

  eFormat& AddInteger(int64_t value) { return Add(eArgument{eKind::Integer, nullptr, value, 0.0}); }
  eFormat& AddNumber(double value) { return Add(eArgument{eKind::Number, nullptr, 0, value}); }
  eFormat& Add(const eArgument& argument);
  void AddPositional(const eArgument& argument);
  void AddPrintf(const eArgument& argument);

  std::string text_;
  bool positional_ = false;
  int counter_ = 0;
};
