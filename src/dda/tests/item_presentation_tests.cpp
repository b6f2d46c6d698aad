/*
 * Checks that a hints record can carry a presentation object which is found again and opened with
 * the record's own argument, while the value list for such a record stays empty. The recording
 * class stands in for a real dialog and only notes what it was called with.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "dda/item_presentation.h"
#include "dda/param_hints.h"
#include "dda/value_list.h"

namespace {

class eRecordingPresentation : public DDA::eItemPresentationExtended {
 public:
  eDialog* Open(const DDA::eParamHints& hints, intptr_t argument) const override {
    opened = &hints;
    openedArgument = argument;
    return nullptr;
  }
  // Mutable because Open is const, yet has to record its call.
  mutable const DDA::eParamHints* opened = nullptr;
  mutable intptr_t openedArgument = 0;
};

TEST(ItemPresentation, HintsOfSourceKindFiveNameThePresentationAndOfferNoValues) {
  eRecordingPresentation presentation;
  DDA::eParamHints hints;
  // The source kind sits above the three low bits, which hold the editor. Writing packed directly
  // replaces both at once.
  hints.packed = static_cast<uint8_t>(DDA::eParamHints::EditorInput | (DDA::eParamHints::SourcePresenter << 3));
  hints.sourceData = &presentation;
  hints.sourceArgument = 7;

  EXPECT_TRUE(DDA::GetValueList(hints, 0).Empty());
  const DDA::eItemPresentationExtended* named = hints.GetPresenter();
  ASSERT_EQ(named, &presentation);
  named->Open(hints, hints.sourceArgument);
  EXPECT_EQ(presentation.opened, &hints);
  EXPECT_EQ(presentation.openedArgument, 7);
  named->Accept(nullptr, "text");  // the base takes nothing into the editor
}

}  // namespace
