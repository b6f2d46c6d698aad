/*
 * Rewrites compiler messages one line at a time: the text is split at newlines, each line goes
 * through a small parser, and a line that parses is put together again with its source's name in
 * front. The parsing helpers share one position, passed by reference, which each step moves past
 * what it has read. A line that fails at any step comes back unchanged, so text that is not a
 * message survives.
 */
#include "platform/d3dx/source_names.h"

#include <cstdint>
#include <optional>

#include "platform/d3dx/preprocessor.h"

namespace D3DX {
namespace {

// Digits at `at` as a number (at most nine of them), moving past them.
std::optional<uint32_t> ReadNumber(std::string_view text, size_t& at) {
  const size_t start = at;
  uint32_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 9) {
    value = value * 10 + static_cast<uint32_t>(text[at] - '0');
    ++at;
  }
  // A tenth digit fails the read instead of being cut off. Nine digits give at most 999999999, so
  // the sum above cannot overflow 32 bits.
  if (at == start || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return std::nullopt;
  return value;
}

bool Expect(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

void SkipSpaces(std::string_view text, size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
}

// The line one message names, and where its text begins after the place;
// nothing for a line that does not start with a place.
std::optional<uint32_t> PlacedLine(std::string_view message, size_t at, size_t& rest) {
  if (!ReadNumber(message, at)) return std::nullopt;  // the source: the line tells it
  std::optional<uint32_t> line;
  if (Expect(message, at, ':')) {
    line = ReadNumber(message, at);
    if (line && Expect(message, at, '(')) {
      if (!ReadNumber(message, at) || !Expect(message, at, ')')) return std::nullopt;
    }
  } else if (Expect(message, at, '(')) {
    // In "0(12) : text" the number in brackets is the line, while in "0:12(5): text" it is the
    // column, read above and dropped. The space before the colon is skipped here only.
    line = ReadNumber(message, at);
    if (!Expect(message, at, ')')) return std::nullopt;
    SkipSpaces(message, at);
  }
  if (!line || !Expect(message, at, ':')) return std::nullopt;
  SkipSpaces(message, at);
  rest = at;
  return line;
}

std::string NameSource(std::string_view message, const std::vector<std::string>& sources) {
  std::string_view severity;
  for (const std::string_view prefix : {std::string_view("ERROR: "), std::string_view("WARNING: ")}) {
    if (message.substr(0, prefix.size()) == prefix) severity = prefix;
  }
  size_t rest = 0;
  const std::optional<uint32_t> line = PlacedLine(message, severity.size(), rest);
  if (!line) return std::string(message);
  const uint32_t number = *line / kPreprocessorSourceLines;
  if (number == 0 || number >= sources.size() || sources[number].empty()) return std::string(message);
  return sources[number] + "(" + std::to_string(*line % kPreprocessorSourceLines) + "): " + std::string(severity) +
         std::string(message.substr(rest));
}

}  // namespace

std::string NameSources(std::string_view messages, const std::vector<std::string>& sources) {
  std::string named;
  while (!messages.empty()) {
    const size_t end = messages.find('\n');
    named += NameSource(messages.substr(0, end), sources);
    // A last line without a newline gets none, so the result ends as the input did.
    if (end == std::string_view::npos) break;
    named += '\n';
    messages.remove_prefix(end + 1);
  }
  return named;
}

}  // namespace D3DX
