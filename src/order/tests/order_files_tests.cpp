// The order registry, saved queues, the orders' checksum bytes and the
// debug dump.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "order/complex_order.h"
#include "order/order_flags.h"
#include "order/tests/order_test_fixture.h"
#include "order/tests/test_orders.h"
#include "testsupport/io/text_data.h"

namespace OrderTests {

namespace {

using Order::eComplexOrder;
using Order::eOrder;

// Two records of one name: lookups take the first.
class eFirstOfTwo : public eNamedWait {
 public:
  // The name differs from the second class's, so a lookup's result tells which of the two records
  // made it.
  const char* GetClassName() const override { return "eTwice"; }
};
class eSecondOfTwo : public eNamedWait {
 public:
  const char* GetClassName() const override { return "eTwiceToo"; }
};
// Both records are made before any test runs, in the order they stand here, since one file's
// globals are initialised from top to bottom. Swapping the two lines would change which one the
// lookup takes.
const Order::eRegistration g_firstOfTwo("eTwice", &Order::Create<eFirstOfTwo>);
const Order::eRegistration g_secondOfTwo("ETWICE", &Order::Create<eSecondOfTwo>);

class OrderFiles : public eOrderTest {};

TEST_F(OrderFiles, TheRegistryFindsNamesWithoutRegardToCaseAndTakesTheFirstRecord) {
  const tRef<eOrder> complex = Order::CreateByName("ECOMPLEXORDER");
  ASSERT_TRUE(complex);
  EXPECT_STREQ(complex->GetClassName(), "eComplexOrder");
  const tRef<eOrder> twice = Order::CreateByName("etwice");
  ASSERT_TRUE(twice);
  EXPECT_STREQ(twice->GetClassName(), "eTwice");
  // A name without a record, an empty one and a null pointer each give a null reference, not an
  // error.
  EXPECT_FALSE(Order::CreateByName("eNoSuchOrder"));
  EXPECT_FALSE(Order::CreateByName(""));
  EXPECT_FALSE(Order::CreateByName(nullptr));
  EXPECT_TRUE(complex->IsRegistered());
  EXPECT_FALSE(eUnsaved().IsRegistered());
}

// The text is the queue's body alone: each child stands in its own braces, with none around the
// queue itself.
std::string Saved(const eComplexOrder& queue) {
  return IoTests::Written([&queue](eSDLWriter& writer) { queue.Save(writer); });
}

// Takes text in the form Saved gives, so the outermost blocks become the children of the returned
// queue.
tRef<eComplexOrder> Loaded(const std::string& text) {
  tRef<eComplexOrder> queue(new eComplexOrder(), kAdoptRef);
  IoTests::eTextReader reader(text);
  queue->Load(*reader);
  reader->Close();
  return queue;
}

tRef<eNamedWait> Wait(int32_t ms, const char* name) {
  tRef<eNamedWait> wait(new eNamedWait(), kAdoptRef);
  wait->ms = ms;
  wait->name = name;
  return wait;
}

// Four orders go in and three come back. Saving the loaded queue again compares everything that is
// written, including the nested queue, which is not looked into directly.
TEST_F(OrderFiles, ASavedQueueLeavesOutUnregisteredOrdersAndReadsBackToTheSameBytes) {
  const tRef<eComplexOrder> queue(new eComplexOrder(), kAdoptRef);
  queue->Push(Wait(1500, "gate"), 0);
  queue->Push(tRef<eOrder>(new eUnsaved(), kAdoptRef), 0);
  tRef<eScriptedStep> step(new eScriptedStep(), kAdoptRef);
  step->mark = 7;
  queue->Push(step, 0);
  tRef<eComplexOrder> nested(new eComplexOrder(), kAdoptRef);
  nested->Push(Wait(20, "inner"), 0);
  queue->Push(nested, 0);
  const std::string saved = Saved(*queue);
  EXPECT_EQ(saved.find("eUnsaved"), std::string::npos) << saved;
  size_t blocks = 0;
  for (const char c : saved) blocks += c == '{';
  // One brace each for the gate wait, the scripted step, the nested queue and the wait inside it.
  EXPECT_EQ(blocks, 4u) << saved;
  const tRef<eComplexOrder> loaded = Loaded(saved);
  ASSERT_EQ(loaded->Count(), 3u);
  EXPECT_EQ(static_cast<eNamedWait*>(loaded->GetChild(0))->name, "gate");
  EXPECT_EQ(static_cast<eScriptedStep*>(loaded->GetChild(1))->mark, 7);
  EXPECT_EQ(Saved(*loaded), saved);
}

TEST_F(OrderFiles, AnUnknownClassIsWarnedAboutAndTheRestOfTheQueueKept) {
  const tRef<eComplexOrder> loaded =
      Loaded("{eNamedWait 5 \"a\"} {eunknownorder 1 2} {eScriptedStep 3} {eUnsaved} {eNamedWait 6 \"b\"}");
  EXPECT_EQ(warnings_.Count("Cannot load order \"eunknownorder\""), 1u);
  // The text spells this class with a capital, but the warning gives the name in lower case.
  EXPECT_EQ(warnings_.Count("Cannot load order \"eunsaved\""), 1u);
  ASSERT_EQ(loaded->Count(), 3u);
  // Finding "b" at index 2 shows that the unknown block's leftover values 1 and 2 were skipped
  // with it and did not upset the blocks behind.
  EXPECT_EQ(static_cast<eNamedWait*>(loaded->GetChild(2))->name, "b");
}

TEST_F(OrderFiles, ComplexOrdersNestedTooDeeplyInAFileAreSkipped) {
  std::string text;
  for (int i = 0; i < eComplexOrder::kMaxLoadDepth + 5; ++i) text += "{eComplexOrder ";
  for (int i = 0; i < eComplexOrder::kMaxLoadDepth + 5; ++i) text += "}";
  const tRef<eComplexOrder> loaded = Loaded(text);
  // Five levels or more are too many, yet there is one warning: the first block past the limit is
  // skipped with all it contains.
  EXPECT_EQ(warnings_.Count("nested deeper than"), 1u);
  int depth = 0;
  for (const eOrder* order = loaded.Get(); order;) {
    // The cast holds because the text names no other class; the walk ends at the queue whose front
    // is null.
    const auto* complex = static_cast<const eComplexOrder*>(order);
    order = complex->Front();
    depth += order != nullptr;
  }
  // The loaded queue itself takes up one level of the limit, and the loop counts only the queues
  // below it.
  EXPECT_EQ(depth, eComplexOrder::kMaxLoadDepth - 1);
}

// What a checksum made of the given words and bytes gives.
class eExpectedBytes {
 public:
  eExpectedBytes& Int(int32_t value) {
    checksum_.Add(&value, sizeof value);
    return *this;
  }
  // The length counts the closing zero, and the zero is added too: "eNamedWait" gives 11, then 11
  // bytes.
  eExpectedBytes& Name(const char* name) {
    Int(static_cast<int32_t>(std::strlen(name) + 1));
    checksum_.Add(name, std::strlen(name) + 1);
    return *this;
  }
  uint32_t Value() const { return checksum_.GetValue(); }

 private:
  eChecksum checksum_;
};

TEST_F(OrderFiles, OrdersAddTheirNameFlagsAndResultAndAComplexOneOnlyItsFrontChild) {
  const tRef<eScriptedStep> step(new eScriptedStep({0}), kAdoptRef);
  step->SetRetries(3);
  step->Update();
  eChecksum single;
  step->AddToChecksum(single);
  // Three retries and a started step both show in the flags word; the last 0 is the running
  // result.
  EXPECT_EQ(single.GetValue(),
            eExpectedBytes().Name("eScriptedStep").Int(static_cast<int32_t>(0x10003)).Int(0).Value());

  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  complex->Push(Wait(5, "front"), 0);
  complex->Push(Wait(6, "behind"), 0);
  eChecksum queue;
  complex->AddToChecksum(queue);
  // The 2 is the number of children. The front wait follows with no flags and a running result;
  // the one behind counts only in that number.
  EXPECT_EQ(queue.GetValue(), eExpectedBytes().Int(2).Name("eNamedWait").Int(0).Int(0).Value());
  eChecksum empty;
  tRef<eComplexOrder>(new eComplexOrder(), kAdoptRef)->AddToChecksum(empty);
  EXPECT_EQ(empty.GetValue(), eExpectedBytes().Int(0).Value());
  step->Stop();
}

TEST_F(OrderFiles, TheDumpIndentsChildrenAndMarksTheWaitingOnes) {
  const tRef<eComplexOrder> complex(new eComplexOrder(), kAdoptRef);
  complex->Push(Wait(5, "gate"), 0);
  const tRef<eScriptedStep> step(new eScriptedStep({0}), kAdoptRef);
  complex->Push(step, 0);
  complex->Push(tRef<eOrder>(new eUnsaved(), kAdoptRef), 0);
  // The wait's own text has two lines, and the second is indented like the first. Children behind
  // the front carry the waiting mark instead, and no line break ends the dump.
  EXPECT_EQ(complex->DumpText(),
            "[eComplexOrder] \n"
            "  [eNamedWait] waits 5\n"
            "  for gate\n"
            "waiting   [eScriptedStep] \n"
            "waiting   [eUnsaved] ");
  step->Update();
  step->SetChild(Wait(1, "child"));
  EXPECT_EQ(step->DumpText(), "[eScriptedStep] \n  [eNamedWait] waits 1\n  for child");
  // Stopping releases the child; an order destroyed while holding one warns, and the fixture would
  // count that as a failure.
  step->Stop();
}

TEST_F(OrderFiles, ARandomDelayIsUnderASecondAndDrawsOnce) {
  Order::eOrderFlags flags(Order::eOrderFlags::Queue);
  flags.SetRandomDelay();
  EXPECT_GE(flags.delay, 0);
  EXPECT_LT(flags.delay, 1000);
  // The fixture seeds the generator anew for each test, so the count holds this call's draws
  // alone.
  EXPECT_EQ(Core::g_GameRandom.GetCount(), 1u);
}

}  // namespace

}  // namespace OrderTests
