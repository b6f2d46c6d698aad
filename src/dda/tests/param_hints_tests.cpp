/*
 * Tests the record that tells how a property is edited, listed and written, and how two such
 * records are joined. Setters change a part and also mark it in setMask. Merge copies only the
 * marked parts of the other record, and Combine chooses between a whole copy and a merge by
 * looking at the receiver's own marks. Several tests therefore fill unmarked fields with odd
 * values to show that they stay behind.
 */
#include <gtest/gtest.h>

#include "dda/param_hints.h"
#include "dda/value.h"
#include "reflection_test_support.h"

namespace {

using DDA::eParamHints;

// Every field of two records, for comparisons that must cover the whole record.
void ExpectSameRecord(const eParamHints& a, const eParamHints& b) {
  // Field by field, so that a failure points at the part that differs.
  EXPECT_EQ(a.sourceData, b.sourceData);
  EXPECT_EQ(a.sourceArgument, b.sourceArgument);
  EXPECT_EQ(a.packed, b.packed);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.setMask, b.setMask);
}

using DDATests::kQualities;

TEST(Hints, TheDefaultRecordIsATextInputThatIsWrittenAndSetsNothing) {
  const eParamHints& hints = eParamHints::Default();
  EXPECT_EQ(hints.sourceData, nullptr);
  EXPECT_EQ(hints.sourceArgument, 0);
  EXPECT_EQ(hints.GetEditor(), eParamHints::EditorInput);
  EXPECT_EQ(hints.GetSource(), eParamHints::SourceNone);
  EXPECT_EQ(hints.GetListMode(), eParamHints::ListNone);
  // Bits 1 and 6 are set, and bit 1 is the write flag.
  EXPECT_EQ(hints.flags, 0x42);
  EXPECT_EQ(hints.setMask, 0);
  ExpectSameRecord(eParamHints(), hints);
  ExpectSameRecord(DDA::eValue().hints, hints);

  eParamHints changed;
  changed.SetEditor(eParamHints::EditorSlider).SetFlag(eParamHints::FlagHex, true);
  // The reset has to clear the marks as well, or a later Combine would merge into this record
  // instead of copying the other one whole.
  ExpectSameRecord(changed.InitDefault(), hints);
}

TEST(Hints, SettersChainAndMarkWhatTheySet) {
  eParamHints hints(eParamHints::FlagWrite, false);
  EXPECT_FALSE(hints.IsWritten());
  // The mark says that the flag was chosen, not that it is on: here it is set to false and still
  // marked.
  EXPECT_EQ(hints.setMask, 1u << eParamHints::FlagWrite);

  hints.SetEditor(eParamHints::EditorCombo).SetListMode(eParamHints::ListIndex).SetStringTable(kQualities);
  EXPECT_EQ(hints.GetEditor(), eParamHints::EditorCombo);
  EXPECT_EQ(hints.GetListMode(), eParamHints::ListIndex);
  EXPECT_EQ(hints.GetSource(), eParamHints::SourceStringTable);
  EXPECT_EQ(hints.GetStringTable(), kQualities);
  EXPECT_EQ(hints.setMask, (1u << eParamHints::FlagWrite) | eParamHints::MaskEditor | eParamHints::MaskListMode |
                               eParamHints::MaskSource);

  // Clearing drops both source words but keeps the mark, because having no source is then a
  // deliberate setting.
  hints.SetListFunction("gih_player", 7).ClearSource();
  EXPECT_EQ(hints.GetSource(), eParamHints::SourceNone);
  EXPECT_EQ(hints.sourceData, nullptr);
  EXPECT_EQ(hints.sourceArgument, 0);
  EXPECT_TRUE(hints.IsSet(eParamHints::MaskSource));
  // The other packed fields survive a change of source.
  EXPECT_EQ(hints.GetEditor(), eParamHints::EditorCombo);
  EXPECT_EQ(hints.GetListMode(), eParamHints::ListIndex);

  uint8_t byte = 0x42;
  // 0x42 has bits 1 and 6. Clearing bit 1 leaves 0x40, and setting bit 7 gives 0xC0.
  DDA::SetHintBit(byte, 1, false);
  DDA::SetHintBit(byte, 7, true);
  EXPECT_EQ(byte, 0xC0);
}

TEST(Hints, BrowserHintsMergedIntoAHandlersDefaultsBindTheValueAndKeepItWritten) {
  eParamHints browser;
  DDA::MakeBrowserHints(browser, "texture_browser");
  // Bits 6 and 7 are marked but the write bit is not, which is why the receiver keeps its own
  // write setting in the merge below.
  EXPECT_EQ(browser.setMask, (1u << 6) | (1u << 7) | eParamHints::MaskEditor | eParamHints::MaskSource);

  eParamHints hints;
  hints.SetFlag(eParamHints::FlagHex, true);  // the handler's own setting
  hints.Merge(browser);
  EXPECT_EQ(hints.GetEditor(), eParamHints::EditorInput);
  EXPECT_EQ(hints.GetSource(), eParamHints::SourceBrowser);
  EXPECT_STREQ(hints.GetSourceName(), "texture_browser");
  EXPECT_EQ(hints.sourceArgument, 0);
  EXPECT_TRUE(hints.GetFlag(eParamHints::FlagBound));
  EXPECT_FALSE(hints.GetFlag(eParamHints::FlagFreeText));
  EXPECT_TRUE(hints.IsWritten());
  EXPECT_TRUE(hints.GetFlag(eParamHints::FlagHex));
  // Merging leaves the receiving record's own marks alone.
  EXPECT_EQ(hints.setMask, 1u << eParamHints::FlagHex);
}

TEST(Hints, MergingOnlyAClearedWriteBitChangesNothingElse) {
  eParamHints other;
  other.SetFlag(eParamHints::FlagWrite, false);
  other.packed = 0xFF;  // unmarked parts of the other record are never copied
  other.sourceData = kQualities;
  other.sourceArgument = 99;

  eParamHints hints;
  hints.Merge(other);
  eParamHints expected;
  // The default 0x42 without the write bit, which is bit 1.
  expected.flags = 0x40;
  ExpectSameRecord(hints, expected);
}

TEST(Hints, MergeCopiesTheArgumentAloneAndTheSourceWithBothWords) {
  eParamHints callerArgument;
  callerArgument.sourceArgument = 5;
  // Marked by hand, with no source mark, so the merge changes the argument from 1 to 5 and keeps
  // the function name.
  callerArgument.setMask = eParamHints::MaskArgument;

  eParamHints hints;
  hints.SetListFunction("gih_relation", 1);
  hints.Merge(callerArgument);
  EXPECT_EQ(hints.GetSource(), eParamHints::SourceListFunction);
  EXPECT_STREQ(hints.GetSourceName(), "gih_relation");
  EXPECT_EQ(hints.sourceArgument, 5);

  eParamHints callerSource;
  callerSource.SetStringTable(kQualities);
  // A marked source brings its argument along: the 5 from before is replaced by the 0 that belongs
  // to the string table.
  hints.Merge(callerSource);
  EXPECT_EQ(hints.GetSource(), eParamHints::SourceStringTable);
  EXPECT_EQ(hints.GetStringTable(), kQualities);
  EXPECT_EQ(hints.sourceArgument, 0);
}

TEST(Hints, CombineTakesAnUnmarkedRecordWholeKeepsItForNullAndMergesOverOwnSettings) {
  eParamHints caller;
  caller.SetEditor(eParamHints::EditorSet);
  caller.flags = 0x01;  // unmarked, yet taken with the whole record

  eParamHints fresh;
  // The receiver has no marks, so it has nothing of its own to protect and becomes a copy,
  // including the flag byte 0x01.
  fresh.Combine(&caller);
  ExpectSameRecord(fresh, caller);

  eParamHints kept = caller;
  // A null pointer means that the caller gave no hints, and the record stays as it is.
  kept.Combine(nullptr);
  ExpectSameRecord(kept, caller);

  eParamHints own;
  own.SetFlag(eParamHints::FlagHex, true);
  // One mark of its own is enough to switch from copying to merging. The editor is marked in
  // caller and comes over, while the flags stay at 0x46.
  own.Combine(&caller);
  EXPECT_EQ(own.GetEditor(), eParamHints::EditorSet);
  EXPECT_EQ(own.flags, 0x42 | 0x04);  // caller's unmarked flag byte is not copied
  EXPECT_EQ(own.setMask, 1u << eParamHints::FlagHex);
}

TEST(Hints, SwitchHintsCarryTheValueInTheWriteBit) {
  eParamHints on, off;
  DDA::MakeSwitchHints(on, true);
  DDA::MakeSwitchHints(off, false);
  EXPECT_EQ(on.GetEditor(), eParamHints::EditorCheck);
  EXPECT_TRUE(on.IsWritten());
  EXPECT_FALSE(off.IsWritten());
  // The write flag is marked for a false switch too, so a merge carries the cleared bit to the
  // receiver.
  EXPECT_EQ(off.setMask, (1u << eParamHints::FlagWrite) | eParamHints::MaskEditor);
}

}  // namespace
