/*
 * Reads, sets and packs two picker properties and an ordinary int through the DDA calls alone,
 * with no window created. The declarations in the small server's handler supply the names, and the
 * test's paths and text searches must match them. Both pickers go through the same checks and
 * differ only in the source their hints report.
 */
#include <gtest/gtest.h>

#include <string>

#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/server.h"
#include "dda/value.h"
#include "editor/mission_parameters.h"
#include "io/sdl_writer.h"
#include "testsupport/io/text_data.h"

namespace MissionParametersTests {

// A mission properties window's declarations: a picker by name, one by
// presentation object, and a plain property beside them.
class eProperties : public DDA::eServer {
 public:
  void DDA_Handle() override {
    SceneEditor::BrowserParameter("texts", "text_browser");
    SceneEditor::PresentationParameter("tasks", reinterpret_cast<const DDA::eItemPresentationExtended*>(&marker));
    DDA::Parameter<int>("number", &number);
  }
  // Only the address is used here, to give the presentation picker a pointer that is not null.
  int marker = 0;
  int number = 4;
};

// Each entry is an empty, read-only text with a browse button; a set is
// dropped and nothing is packed.
TEST(MissionParameters, PickerEntriesAreEmptyButtonsThatTakeAndWriteNothing) {
  eProperties properties;
  // Pairs each declared name with the source its hints must report, so a new kind of picker needs
  // a row here as well as a declaration above.
  const struct {
    const char* name;
    int source;
  } entries[] = {{"texts", DDA::eParamHints::SourceBrowser}, {"tasks", DDA::eParamHints::SourcePresenter}};
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    DDA::eValue value;
    ASSERT_TRUE(DDA::Get(properties, DDA::ePath(entry.name), value, &typeid(std::string)));
    const char* text = value.UnpackStr(&typeid(std::string));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    const DDA::eParamHints& hints = value.hints;
    EXPECT_EQ(hints.GetEditor(), DDA::eParamHints::EditorInput);
    EXPECT_EQ(hints.GetSource(), entry.source);
    EXPECT_TRUE(hints.GetFlag(DDA::eParamHints::FlagBound));
    EXPECT_FALSE(hints.GetFlag(DDA::eParamHints::FlagFreeText));
    EXPECT_TRUE(hints.GetFlag(DDA::eParamHints::FlagBrowserKeepsValue));
    EXPECT_FALSE(hints.GetFlag(DDA::eParamHints::FlagWrite));
    // The result of the set is ignored on purpose: what counts is that a second read still gives
    // the empty text, not "typed".
    DDA::eValue typed;
    typed.PackStr("typed", &typeid(std::string));
    (void)DDA::Set(properties, DDA::ePath(entry.name), typed, &typeid(std::string));
    ASSERT_TRUE(DDA::Get(properties, DDA::ePath(entry.name), value, &typeid(std::string)));
    text = value.UnpackStr(&typeid(std::string));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "") << "a set is dropped";
  }
  // The source's name is checked for "texts" alone, as that picker was declared with one.
  DDA::eValue value;
  ASSERT_TRUE(DDA::Get(properties, DDA::ePath("texts"), value, &typeid(std::string)));
  EXPECT_STREQ(value.hints.GetSourceName(), "text_browser");
  const std::string packed = IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(properties, writer); });
  EXPECT_EQ(packed.find("texts"), std::string::npos) << packed;
  EXPECT_EQ(packed.find("tasks"), std::string::npos) << packed;
  // The ordinary property is the control: were nothing packed at all, the two absence checks above
  // would pass too.
  EXPECT_NE(packed.find("number"), std::string::npos) << packed;
}

}  // namespace MissionParametersTests
