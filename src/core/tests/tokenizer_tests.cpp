/*
 * Checks the scanner that cuts a text into non-empty fields: the constructor finds the first
 * token, Next moves on and returns the new one, and an empty token marks the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/tokenizer.h"

namespace {

TEST(Tokenizer, SkipsEmptyFields) {
  std::vector<std::string> tokens;
  for (Core::eTokenizer t(" a  b ", " "); t.HasToken(); t.Next()) tokens.emplace_back(t.GetToken());
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
  Core::eTokenizer path("/a/bc//d", "/");
  EXPECT_STREQ(path.GetToken(), "a");
  EXPECT_STREQ(path.Next(), "bc");
  EXPECT_STREQ(path.Next(), "d");
  EXPECT_STREQ(path.Next(), "");
  EXPECT_STREQ(path.Next(), "");
  Core::eTokenizer none(nullptr, " ");
  EXPECT_FALSE(none.HasToken());
}

TEST(Tokenizer, OverlongTokenIsCutAndTheScanGoesOn) {
  const std::string text = std::string(20000, 'x') + " next";
  Core::eTokenizer t(text.c_str(), " ");
  // One place of the token size goes to the terminator; the surplus is skipped, not returned as
  // another token.
  EXPECT_EQ(std::string(t.GetToken()).size(), Core::eTokenizer::kTokenSize - 1);
  EXPECT_STREQ(t.Next(), "next");
}

TEST(Tokenizer, ScanningTheTokenBufferItselfWorks) {
  Core::eTokenizer outer("a b,c d", ",");
  Core::eTokenizer inner(outer.GetToken(), " ");
  EXPECT_STREQ(inner.GetToken(), "a");
  EXPECT_STREQ(inner.Next(), "b");
  EXPECT_STREQ(inner.Next(), "");
}

TEST(Tokenizer, BufferIsPerThread) {
  Core::eTokenizer t("main", " ");
  // The join makes the other scan finish before the check, so a buffer shared between threads
  // would hold "worker".
  std::thread([] { Core::eTokenizer other("worker", " "); }).join();
  EXPECT_STREQ(t.GetToken(), "main");
}

}  // namespace
