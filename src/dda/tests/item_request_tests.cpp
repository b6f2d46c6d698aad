/*
 * Sends the list commands of an editor to a named vector that sits inside a group of another
 * server. Each request carries a command and a path. It is created first, then the mission's
 * DDA_Handle runs and the vector below the matching path fills in the answer. The steps share one
 * mission, so each relies on the items and the order left by the ones before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/handlers.h"
#include "dda/item_request.h"
#include "dda/named_vector.h"
#include "dda/path.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/vector_requests.h"

namespace {

using DDA::eItemRequest;
using DDA::ePath;

class eTrigger : public DDA::eServer {
 public:
  const std::string& GetName() const { return name; }
  void SetName(const char* text) { name = text; }
  void DDA_Handle() override { DDA::Parameter<int>("delay", &delay); }
  std::string name;
  int delay = 0;
};

class eTriggers : public DDA::eNamedVector<eTrigger> {
 public:
  // The copy and move requests in the test depend on these two options.
  eTriggers() { SetOptions(OptDuplicate | OptMove); }
  // Clears while the object is still a full eTriggers. In the base destructor the overrides of
  // this class would no longer be called.
  ~eTriggers() override { Clear(); }
  void ListNewItemNames(DDA::eBrowseItems& names) override {
    names.Add("alarm");
    names.Add("siren");
  }
};

// A mission that shows its triggers in the group "triggers".
class eMission : public DDA::eServer {
 public:
  void DDA_Handle() override {
    // EndGroup belongs only to a group that was entered, so it stays inside the condition.
    if (DDA::BeginGroup("triggers")) {
      triggers.DDA_Handle();
      DDA::EndGroup();
    }
  }
  eTriggers triggers;
};

std::vector<std::string> Names(eTriggers& triggers) {
  std::vector<std::string> names;
  for (eTrigger* item : triggers) names.push_back(item->name);
  return names;
}

TEST(ItemRequest, TheEditorsListCommandsReachTheVectorBelowTheirPath) {
  eMission mission;
  {
    // Each request has its own block so that it ends before the next one starts.
    eItemRequest request(DDA::VectorAdd, ePath("triggers/alarm"));
    mission.DDA_Handle();
    EXPECT_TRUE(request.IsHandled());
    EXPECT_EQ(request.target.Back().index, 0) << "the answer path addresses the new item";
  }
  {
    eItemRequest again(DDA::VectorAdd, ePath("triggers/alarm"));
    mission.DDA_Handle();
    EXPECT_FALSE(again.IsHandled()) << "a taken name is not added twice";
  }
  {
    // The last argument turns the rename into a copy: alarm stays and bell is added after it. For
    // the move below, the same argument means down.
    eItemRequest copy(DDA::VectorRename, ePath("triggers/alarm"), true);
    copy.text.Assign("bell");
    mission.DDA_Handle();
    EXPECT_TRUE(copy.IsHandled());
    EXPECT_EQ(copy.target.ToString(), "triggers/bell");
  }
  {
    // Moves alarm from index 0 to 1, behind bell.
    eItemRequest down(DDA::VectorMove, ePath("triggers/alarm"), true);
    mission.DDA_Handle();
    EXPECT_TRUE(down.IsHandled());
  }
  EXPECT_EQ(Names(mission.triggers), (std::vector<std::string>{"bell", "alarm"}));
  {
    // The trailing slash addresses the vector itself, while a name after it addresses an item.
    eItemRequest vector(DDA::VectorCapabilities, ePath("triggers/"));
    mission.DDA_Handle();
    EXPECT_TRUE(vector.IsHandled());
    EXPECT_EQ(vector.GetAnswer() & DDA::eGenericVector::kItemReply, 0u);
    EXPECT_EQ(vector.GetAnswer() & DDA::eGenericVector::CapDelete, 0u) << "the vector itself is not deleted";
    EXPECT_STREQ(vector.text.c_str(), "input");
    // Created while the request above is still alive; the next call answers this newer one.
    eItemRequest item(DDA::VectorCapabilities, ePath("triggers/bell"));
    mission.DDA_Handle();
    EXPECT_NE(item.GetAnswer() & DDA::eGenericVector::kItemReply, 0u);
    EXPECT_NE(item.GetAnswer() & DDA::eGenericVector::CapDelete, 0u);
  }
  {
    eItemRequest request(DDA::VectorNewNames, ePath("triggers/"));
    mission.DDA_Handle();
    EXPECT_TRUE(request.IsHandled());
    // The vector offers alarm and siren, but alarm is already in the list.
    ASSERT_EQ(request.names.Size(), 1u) << "the taken name is not offered";
    EXPECT_STREQ(request.names.Text(0), "siren");
  }
  {
    eItemRequest request(DDA::VectorItemPaths, ePath("triggers/"));
    mission.DDA_Handle();
    ASSERT_EQ(request.paths.size(), 2u);
    EXPECT_EQ(request.paths[1].ToString(), "triggers/alarm");
    // Element 1 of the path is the item below the group, and its index is the item's place after
    // the move.
    EXPECT_EQ(request.paths[1][1].index, 1);
  }
  {
    eItemRequest missing(DDA::VectorDelete, ePath("tasks/alarm"));
    mission.DDA_Handle();
    EXPECT_FALSE(missing.IsHandled()) << "no collection on the path";
  }
}

}  // namespace
