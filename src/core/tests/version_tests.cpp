/*
 * Checks the version text, the application title and the two places that report them, the
 * s_version command and the start-up log line. Each test sets the patch count or binds a text
 * source, then compares the exact output. Both settings are program-wide, so the fixture resets
 * them after each test.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/core_services.h"
#include "core/version.h"
#include "testsupport/core/log_capture.h"

namespace {

// Texts as the localised-text table would give them.
std::string TestTexts(const std::string& key) {
  if (key == "product_name") return "Kestrand";
  if (key == "editor_name") return "Editor";
  return key;
}

class Version : public ::testing::Test {
 protected:
  void TearDown() override {
    Core::SetPatchCount(0);
    Core::IoCalls().getText.Unbind();
  }
};

TEST_F(Version, TextCountsThePatchesMountedAtStart) {
  // 12 shows that the count is written in full, not as one digit.
  for (auto [patches, text] : {std::pair{0, "1.04e.0"}, std::pair{2, "1.04e.2"}, std::pair{12, "1.04e.12"}}) {
    Core::SetPatchCount(patches);
    EXPECT_STREQ(Core::GetVersionText(), text);
  }
}

TEST_F(Version, ProductNameJoinsTheLocalisedNamesAndFallsBackToTheKeys) {
  // Must run before the first Bind, while no text source is set.
  EXPECT_STREQ(Core::GetAppTitle(), "product_name editor_name");
  Core::IoCalls().getText.Bind(&TestTexts);
  EXPECT_STREQ(Core::GetAppTitle(), "Kestrand Editor");
  // A text longer than the buffer is cut, never written past it.
  Core::IoCalls().getText.Bind([](const std::string&) { return std::string(400, 'x'); });
  // The 400-character product name alone fills the title, so neither the space nor the editor name
  // appears.
  EXPECT_EQ(std::string(Core::GetAppTitle()), std::string(255, 'x'));
}

TEST_F(Version, CommandAndStartUpLineReportProductAndVersion) {
  CoreTests::eFreshLog log;
  Core::IoCalls().getText.Bind(&TestTexts);
  Core::SetPatchCount(2);

  const Core::eCommand* command = Core::FindCommand("s_version");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->help, "get version of product");
  // The command reads no arguments: any parser will do.
  alignas(64) unsigned char parser[512] = {};
  command->handler(*reinterpret_cast<ActiveTemplate::eParser*>(parser));
  EXPECT_EQ(log.Content(), "Product: Kestrand Editor\r\nVersion: 1.04e.2\r\n");

  Core::LogVersion();
  const std::string content = log.Content();
  // Including ", ver" keeps the command's "Product: Kestrand Editor" from matching.
  const std::string line = content.substr(content.find("Kestrand Editor, ver"));
  EXPECT_TRUE(
      std::regex_match(line, std::regex(R"(Kestrand Editor, ver 1\.04e\.2 \[\d\d\.\d\d\.\d{4}, \d\d:\d\d\]\r\n)")))
      << line;
}

}  // namespace
