/*
 * Covers identifiers that are stored from zero but shown, written and typed from one, with 0 as
 * the text for none. The first tests convert values directly through the registered type, for a
 * byte whose none is 255 and for a short whose none is 0. The last one takes the same type through
 * a server's packed text, a load and a path accessor.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/object_id.h"
#include "dda/handlers.h"
#include "dda/object_id_type.h"
#include "dda/parameter_accessor.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/type_registry.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::FatalMessage;
using DDA::ePath;
using DDATests::Load;
using DDATests::Packed;

using ePlayer = eObjectId<unsigned char, 255, 0>;

// A mine: the player who laid it, shown and written one-based, written only
// while a player is set.
class eMine : public DDA::eServer {
 public:
  // This name appears in the message for a missing property at the end of the last test.
  const char* GetServerName() const override { return "mine entity"; }
  void DDA_Handle() override {
    if (DDA::BeginGroup("mine")) {
      DDA::eParamHints hints;
      // Built anew on each call because the flag follows the current miner. With no miner and
      // mined false the group has no content, and the packed text is empty.
      hints.SetFlag(DDA::eParamHints::FlagWrite, !miner.IsNone());
      DDA::Parameter<ePlayer>("miner", &miner, &hints);
      DDA::SwitchParameter("mined", &mined);
      DDA::EndGroup();
    }
  }
  ePlayer miner;
  bool mined = false;
};

TEST(ObjectIdType, ThePlayerIdentifierConvertsThroughTheTypeRegistryAsAOneBasedNumber) {
  ASSERT_NE(DDA::FindTypeConverters(&typeid(ePlayer)), nullptr);
  struct eCase {
    const char* text;
    const char* back;
    int id;  // the identifier the number names, 255 none
  };
  // The number less one is the identifier: 0x12 is 18 and gives 17. 256 would give 255, which is
  // none itself, so 255 is the highest number that names a player.
  const eCase cases[] = {
      {"1", "1", 0}, {"0x12", "18", 17}, {"0", "0", 255}, {"256", "0", 255}, {"300", "0", 255}, {"-3", "0", 255},
  };
  for (const eCase& c : cases) {
    DDA::eValue value;
    // The type has to be set first, as it selects the converter for the text.
    value.SetType(&typeid(ePlayer));
    DDA::FromString(value, c.text);
    EXPECT_EQ(value.GetType(), &typeid(ePlayer));
    EXPECT_STREQ(DDA::ToString(value), c.back) << c.text;
    // Starts at a valid identifier, so the none cases show that Take really overwrites it.
    ePlayer id(7);
    DDA::eValueTraits<ePlayer>::Take(value, id);
    EXPECT_EQ(id.Get(), c.id) << c.text;
  }
}

TEST(ObjectIdType, TheActorIdentifierConvertsLikeThePlayersWithZeroAsNone) {
  using eActor = eObjectId<unsigned short, 0, 0>;
  ASSERT_NE(DDA::FindTypeConverters(&typeid(eActor)), nullptr);
  struct eCase {
    const char* text;
    const char* back;
    int id;  // 0 none
  };
  // Here none is 0, so the text 1 leads to identifier 0 and reads back as none. 65536 gives 65535,
  // the largest short, and 65537 is out of range.
  const eCase cases[] = {{"6", "6", 5}, {"0", "0", 0}, {"1", "0", 0}, {"65536", "65536", 65535}, {"65537", "0", 0}};
  for (const eCase& c : cases) {
    DDA::eValue value;
    value.SetType(&typeid(eActor));
    DDA::FromString(value, c.text);
    EXPECT_STREQ(DDA::ToString(value), c.back) << c.text;
    eActor id(7);
    DDA::eValueTraits<eActor>::Take(value, id);
    EXPECT_EQ(id.Get(), c.id) << c.text;
  }
}

TEST(ObjectIdType, AListBoundIdentifierShowsItsEntry) {
  static const char* const kPlayers[] = {"none", "red", "blue", nullptr};
  DDA::eValue value;
  value.hints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListMode(DDA::eParamHints::ListIndex)
      .SetStringTable(kPlayers)
      .SetFlag(DDA::eParamHints::FlagBound, true)
      .SetFlag(DDA::eParamHints::FlagFreeText, false);
  // The list is indexed by the one-based number: identifier 1 becomes 2, which is blue. Index 0 is
  // left for none.
  DDA::eValueTraits<ePlayer>::Store(value, ePlayer(1));
  EXPECT_STREQ(DDA::ToString(value), "blue");
}

TEST(ObjectIdType, APropertyIsWrittenReadAndReachedByPathOneBased) {
  eMine mine;
  EXPECT_EQ(Packed(mine), "") << "no player, nothing written";
  mine.miner.Set(0);
  EXPECT_NE(Packed(mine).find("{miner 1}"), std::string::npos) << Packed(mine);

  eMine loaded;
  Load(loaded, "{mine {miner 3} {mined}}");
  EXPECT_EQ(loaded.miner.Get(), 2);
  EXPECT_TRUE(loaded.mined);
  Load(loaded, "{mine {miner 0}}");
  EXPECT_TRUE(loaded.miner.IsNone());

  DDA::eParameter<ePlayer> miner(&mine, "mine/miner");
  EXPECT_EQ(miner.Get().GetOneBased(), 1);
  // The constructor takes the stored identifier, not the shown number, so the field becomes 4 and
  // would be written as 5.
  miner.Set(ePlayer(4));
  EXPECT_EQ(mine.miner.Get(), 4);

  DDA::eValue number;
  // Asking for an int raises instead of converting. Only the start of the type name is compared,
  // which leaves the rest of its spelling open.
  EXPECT_NE(FatalMessage([&] {
              DDA::Get(mine, ePath("mine/miner"), number, &typeid(int));
            }).find("Required type: 'eObjectId<unsigned char"),
            std::string::npos);
  DDA::eParameter<ePlayer> missing(&mine, "mine/owner");
  EXPECT_EQ(FatalMessage([&] { missing.Get(); }), "Property \"mine/owner\" not found in class \"mine entity\"");
}

}  // namespace
