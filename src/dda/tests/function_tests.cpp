/*
 * Exercises functions that servers declare among their properties, and function objects that carry
 * a call as data. A call by path hands argument records to the declaration in DDA_Handle, where
 * they are matched by position. A function object instead holds its own arguments, is tied to a
 * registered name, and can be run on a server, stored in a property or turned into text and back.
 * The registrations are shared by all the tests here, while servers and objects are built afresh
 * in each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/operation_record.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/tests/reflection_test_support.h"
#include "dda/value.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"

namespace {

using CoreTests::FatalMessage;
using DDA::ePath;
using DDATests::Load;
using DDATests::Packed;

// The function objects of the tests.
struct eGearFunction : DDA::eFunction {
  using eFunction::eFunction;
  // This one declaration gives the argument to everything that handles the object: the stored text
  // "{gear 3}", the display text "chassis/Gear(3)" and reading back.
  void DeclareArguments() { DDA::Parameter<int>("gear", &gear); }
  int gear = 0;
};

struct eStopFunction : DDA::eFunction {
  using eFunction::eFunction;
  // With nothing declared, the display text is the bare name, without parentheses.
  void DeclareArguments() {}
};

// The registered name is also the path at which a target must declare the function. "chassis/Gear"
// therefore fits eVehicle, while "Stop" does not, because the vehicle declares its Stop inside the
// chassis group.
DDA::tFunctionRegistration<eGearFunction> gGear("chassis/Gear");
DDA::tFunctionRegistration<eStopFunction> gStop("Stop");

// A vehicle with a property before and after its functions: Gear (three
// arguments, an int result) and Stop (none, no result) in group chassis.
class eVehicle : public DDA::eServer {
 public:
  // This name appears in the "not found" message.
  const char* GetServerName() const override { return "vehicle"; }
  void DDA_Handle() override {
    DDA::Parameter<int>("speed", &speed);
    if (DDA::BeginGroup("chassis")) {
      // Tells which step the current request asks for. Describing and calling share a branch
      // because both need the arguments declared, whereas executing takes them from the function
      // object and declares none.
      switch (DDA::DeclareFunction("Gear", &typeid(int))) {
        case DDA::FunctionDescribe:
        case DDA::FunctionCall: {
          // The arguments are locals filled with defaults. Describing the function, or failing
          // while an argument is unpacked, therefore leaves the vehicle's own fields as they were.
          int newGear = gear;
          float ratio = 1.5f;
          std::string mode = "auto";
          DDA::Parameter<int>("gear", &newGear);
          DDA::Parameter<float>("ratio", &ratio);
          DDA::Parameter<std::string>("mode", &mode);
          // True for a call and false for a description, so the effects belong inside this branch.
          // It has to follow the last Parameter, since the locals hold the caller's arguments only
          // by then.
          if (DDA::EndFunction()) {
            ++calls;
            gear = newGear;
            lastRatio = ratio;
            lastMode = mode;
            // Calling with gear 4 delivers 40.
            DDA::FunctionResult()->Set<int>(gear * 10);
          }
          break;
        }
        case DDA::FunctionExecute:
          ++calls;
          // The template argument must match the type registered under this path, because the
          // members of the object are read through it.
          gear = DDA::FunctionObject<eGearFunction>()->gear;
          break;
      }
      // The first test keeps EndFunction from running when this function is not the one addressed,
      // and EndFunction itself keeps a description from counting as a stop.
      if (DDA::DeclareFunction("Stop", nullptr) != DDA::FunctionNone && DDA::EndFunction()) ++stops;
      DDA::EndGroup();
    }
    DDA::Parameter<int>("weight", &weight);
  }

  int speed = 3, weight = 7;
  int gear = 1, calls = 0, stops = 0;
  float lastRatio = 0;
  std::string lastMode;
};

// A mission command that keeps a function object.
class eCommand : public DDA::eServer {
 public:
  void DDA_Handle() override {
    DDA::FunctionParameter("action", &action);
    DDA::Parameter<int>("delay", &delay);
  }
  // Owns its function object. An empty holder means that no action is set, and the property is
  // then left out of the packed text.
  DDA::eFunctionHolder action;
  int delay = 0;
};

DDA::eArgument IntArgument(int value) {
  DDA::eArgument argument;
  argument.value.Set<int>(value);
  // The type is stated separately from the value and has to agree with what was stored; a mismatch
  // raises when the argument is unpacked.
  argument.type = &typeid(int);
  return argument;
}

std::unique_ptr<eGearFunction> MakeGear(int gear) {
  // The registration passed here gives the object its name, which text output and execution both
  // depend on.
  auto object = std::make_unique<eGearFunction>(&gGear);
  object->gear = gear;
  return object;
}

TEST(Function, CallMatchesArgumentsByPosition) {
  eVehicle vehicle;
  DDA::eValue result;

  // Two arguments for three: the third keeps the value its declaration gives.
  std::vector<DDA::eArgument> two = {IntArgument(4), {}};
  two[1].value.Set<float>(2.5f);
  two[1].type = &typeid(float);
  // The last argument states the result type the caller expects. Passing null there, as the later
  // calls do, skips that check, and the result pointer may be null as well.
  EXPECT_TRUE(DDA::Call(vehicle, ePath("chassis/Gear"), &result, &two, &typeid(int)));
  EXPECT_EQ(vehicle.calls, 1);
  EXPECT_EQ(vehicle.gear, 4);
  EXPECT_EQ(vehicle.lastRatio, 2.5f);
  EXPECT_EQ(vehicle.lastMode, "auto");
  int delivered = 0;
  EXPECT_TRUE(result.Get<int>(delivered));
  EXPECT_EQ(delivered, 40);

  // More arguments than declared: the extra ones are ignored.
  std::vector<DDA::eArgument> four = {IntArgument(2), {}, {}, IntArgument(9)};
  four[1].value.Set<float>(0.5f);
  four[1].type = &typeid(float);
  four[2].value.PackStr("manual", &typeid(std::string));
  four[2].type = &typeid(std::string);
  EXPECT_TRUE(DDA::Call(vehicle, ePath("chassis/Gear"), nullptr, &four, nullptr));
  EXPECT_EQ(vehicle.gear, 2);
  EXPECT_EQ(vehicle.lastMode, "manual");

  // No argument records: every argument keeps its declared value. A function
  // without arguments ignores the ones it is given.
  EXPECT_TRUE(DDA::Call(vehicle, ePath("chassis/Gear"), nullptr, nullptr, nullptr));
  EXPECT_EQ(vehicle.gear, 2);
  // The ratio is back at 1.5 although the previous call passed 0.5, because its local starts
  // afresh each time. Gear stays at 2 for another reason: its default is the vehicle's current
  // gear.
  EXPECT_EQ(vehicle.lastRatio, 1.5f);
  EXPECT_TRUE(DDA::Call(vehicle, ePath("chassis/Stop"), nullptr, &two, nullptr));
  EXPECT_EQ(vehicle.stops, 1);
  // Three calls of Gear; Stop has a counter of its own.
  EXPECT_EQ(vehicle.calls, 3);

  // Properties are untouched by function requests.
  EXPECT_EQ(vehicle.speed, 3);
  EXPECT_EQ(vehicle.weight, 7);
}

TEST(Function, PathsAreMatchedByteForByte) {
  eVehicle vehicle;
  // In turn: wrong case, missing group, a step beyond the function, a group alone, a property, and
  // an unknown name. A property's path does not count as a function even though it exists.
  for (const char* path : {"chassis/gear", "Gear", "chassis/Gear/x", "chassis/", "speed", "chassis/Missing"}) {
    EXPECT_FALSE(DDA::Call(vehicle, ePath(path), nullptr, nullptr, nullptr)) << path;
    DDA::eListing listing;
    EXPECT_FALSE(DDA::DescribeFunction(vehicle, ePath(path), listing)) << path;
  }
  EXPECT_EQ(vehicle.calls, 0);
  EXPECT_EQ(vehicle.stops, 0);
  EXPECT_EQ(DDA::FormatNotFound("Function", vehicle, "chassis/gear"),
            "Function \"chassis/gear\" not found in class \"vehicle\"");
}

TEST(Function, DescribeListsTheArgumentsWithoutCalling) {
  eVehicle vehicle;
  // Set away from its initial 1, so the listed "3" shows that a description reports the defaults
  // of the moment.
  vehicle.gear = 3;
  DDA::eListing listing;
  const std::type_info* resultType = nullptr;
  ASSERT_TRUE(DDA::DescribeFunction(vehicle, ePath("chassis/Gear"), listing, &resultType));
  EXPECT_EQ(vehicle.calls, 0);
  EXPECT_EQ(resultType, &typeid(int));
  ASSERT_EQ(listing.size(), 3u);
  const char* paths[] = {"gear", "ratio", "mode"};
  const char* texts[] = {"3", "1.5", "auto"};
  const std::type_info* types[] = {&typeid(int), &typeid(float), &typeid(std::string)};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(listing[i].path.ToString(), paths[i]);
    EXPECT_STREQ(listing[i].text.c_str(), texts[i]);
    EXPECT_EQ(listing[i].value.GetType(), types[i]);
  }

  DDA::eListing none;
  EXPECT_TRUE(DDA::DescribeFunction(vehicle, ePath("chassis/Stop"), none, &resultType));
  EXPECT_TRUE(none.empty());
  // The variable still held the type of Gear's result, so this shows that describing a function
  // without a result clears it.
  EXPECT_EQ(resultType, nullptr);
  EXPECT_EQ(vehicle.stops, 0);
}

TEST(Function, WrongTypesRaiseAndLeaveTheContextStackClean) {
  eVehicle vehicle;
  EXPECT_EQ(FatalMessage([&] { DDA::Call(vehicle, ePath("chassis/Gear"), nullptr, nullptr, &typeid(float)); }),
            "Type mismatch when calling function \"chassis/Gear\"\nRequired type: 'int'\nEncounted type: 'float'");
  // The error leaves through DDA_Handle in the middle of a request. A request left behind here
  // would be taken for the current one by whatever runs next.
  EXPECT_EQ(DDA::CurrentRequest(), nullptr);

  std::vector<DDA::eArgument> wrong = {IntArgument(5)};
  wrong[0].type = &typeid(float);  // an int's bytes claimed as a float
  // The bytes are refused at the first Parameter, before EndFunction is reached, which is why the
  // call counter stays at 0.
  EXPECT_NE(FatalMessage([&] { DDA::Call(vehicle, ePath("chassis/Gear"), nullptr, &wrong, nullptr); }).find("Unpack"),
            std::string::npos);
  EXPECT_EQ(DDA::CurrentRequest(), nullptr);
  EXPECT_EQ(DDA::CurrentOperation(), nullptr);
  EXPECT_EQ(vehicle.calls, 0);

  // Later requests work normally.
  std::vector<DDA::eArgument> right = {IntArgument(5)};
  EXPECT_TRUE(DDA::Call(vehicle, ePath("chassis/Gear"), nullptr, &right, &typeid(int)));
  EXPECT_EQ(vehicle.gear, 5);
}

TEST(Function, FunctionsAreListedInPathOrderAndLeaveThePackedTextWhole) {
  eVehicle vehicle;
  DDA::ePathSet paths;
  DDA::ListFunctions(vehicle, paths);
  std::vector<std::string> texts;
  for (const ePath& path : paths) texts.push_back(path.ToString());
  EXPECT_EQ(texts, (std::vector<std::string>{"chassis/Gear", "chassis/Stop"}));

  // A function declared after a written property ends that property's block.
  EXPECT_EQ(Packed(vehicle), "\r\n{speed 3}\r\n{weight 7}\r\n");
}

TEST(Function, RegisteredNamesAreFoundWithoutRegardToCase) {
  EXPECT_EQ(DDA::FindFunction("CHASSIS/GEAR"), &gGear);
  EXPECT_EQ(DDA::FindFunction("stop"), &gStop);
  // A group that merely leads to a function is not found as one.
  EXPECT_EQ(DDA::FindFunction("chassis"), nullptr);
  bool seen = false;
  // Only membership is tested, so the list may hold further functions in whatever order.
  for (const DDA::eFunctionNode* node = DDA::FirstFunction(); node; node = node->next) seen |= node == &gGear;
  EXPECT_TRUE(seen);
}

TEST(Function, ExecuteRunsTheFunctionObjectOnItsTarget) {
  eVehicle vehicle;
  auto gear = MakeGear(6);
  // The object's name, "chassis/Gear", leads to the declaration in the vehicle, whose execute
  // branch copies the 6 into gear.
  EXPECT_TRUE(DDA::ExecuteFunction(vehicle, gear.get()));
  EXPECT_EQ(vehicle.gear, 6);
  EXPECT_EQ(vehicle.calls, 1);

  // A target that does not declare the function: not found, nothing changes.
  eCommand other;
  other.delay = 2;
  EXPECT_FALSE(DDA::ExecuteFunction(other, gear.get()));
  EXPECT_EQ(other.delay, 2);
  eStopFunction stop(&gStop);  // "Stop" lies in group chassis, not at the top
  EXPECT_FALSE(DDA::ExecuteFunction(vehicle, &stop));
  EXPECT_FALSE(DDA::ExecuteFunction(vehicle, nullptr));
  EXPECT_EQ(vehicle.calls, 1);
}

TEST(FunctionObject, DisplayTextNamesTheCallAndItsArguments) {
  // Starts with old content to show that a null function clears the text instead of leaving it.
  std::string text = "old";
  DDA::FunctionText(nullptr, text);
  EXPECT_EQ(text, "");
  DDA::FunctionText(MakeGear(3).get(), text);
  EXPECT_EQ(text, "chassis/Gear(3)");
  eStopFunction stop(&gStop);
  DDA::FunctionText(&stop, text);
  EXPECT_EQ(text, "Stop");

  DDA::eParamHints hints;
  DDA::FunctionHints(hints);
  EXPECT_STREQ(hints.GetSourceName(), "function_browser");
  EXPECT_EQ(hints.GetSource(), DDA::eParamHints::SourceBrowser);
  EXPECT_EQ(hints.GetEditor(), DDA::eParamHints::EditorInput);
  EXPECT_TRUE(hints.GetFlag(DDA::eParamHints::FlagBound));
  EXPECT_FALSE(hints.GetFlag(DDA::eParamHints::FlagFreeText));
  // Compares the whole mask, so setting one more hint in FunctionHints fails here until this line
  // is extended.
  EXPECT_EQ(hints.setMask, (1u << 6) | (1u << 7) | (1u << 9) | (1u << 10));
}

TEST(FunctionObject, StoredInADataFileItReadsBack) {
  eCommand command;
  command.action = MakeGear(3);
  command.delay = 5;
  const std::string text = Packed(command);
  // The name comes first and the arguments follow as blocks inside the same property, so the
  // closing brace ends both before delay begins.
  EXPECT_EQ(text, "\r\n{action \"chassis/Gear\"\r\n\t{gear 3}\r\n}\r\n{delay 5}\r\n");

  // The second text differs in the case of the name and in its layout, yet must lead to the same
  // registration and the same argument.
  for (const std::string& stored : {text, std::string("{action \"CHASSIS/GEAR\" {gear 3}} {delay 5}")}) {
    CoreTests::eWarnings warnings;
    eCommand loaded;
    Load(loaded, stored);
    ASSERT_NE(loaded.action, nullptr) << stored;
    EXPECT_EQ(loaded.action->Node(), &gGear);
    EXPECT_EQ(static_cast<eGearFunction&>(*loaded.action).gear, 3);
    EXPECT_EQ(loaded.delay, 5);
    EXPECT_TRUE(warnings.Lines().empty()) << stored;
  }

  // Without a function the property is not written.
  eCommand empty;
  EXPECT_EQ(Packed(empty), "\r\n{delay 0}\r\n");
}

TEST(FunctionObject, AnUnknownNameIsWarnedAboutAndSkipped) {
  CoreTests::eWarnings warnings;
  eCommand loaded;
  // The holder starts filled, so the null found after loading shows that an unknown name discards
  // the previous function instead of keeping it.
  loaded.action = MakeGear(1);
  Load(loaded, "{action \"chassis/Fly\" {height 3 {deep 1}} 4} {delay 8}");
  EXPECT_EQ(loaded.action, nullptr);
  // Reading delay proves that the skip passed over the nested block and the loose 4 and stopped
  // exactly at the brace that closes action.
  EXPECT_EQ(loaded.delay, 8);
  EXPECT_EQ(warnings.Count("Unknown dda function : \"chassis/Fly\""), 1u);
  // The skipped content adds no warnings of its own.
  EXPECT_EQ(warnings.Lines().size(), 1u);

  // The same in a value, whose text stands outside any block.
  DDA::eValue value;
  const std::string unknown = "\"nothing\" {a 1}";
  IO::eBufferStream stream(const_cast<char*>(unknown.data()), static_cast<int32_t>(unknown.size()));
  // The type marks the text as that of a function, the form in which FunctionFromValue expects it.
  value.FromStream(stream, &typeid(DDA::eFunction*));
  DDA::eFunctionHolder holder = MakeGear(1);
  DDA::FunctionFromValue(holder, value);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(warnings.Count("Unknown dda function : \"nothing\""), 1u);

  // A byte that begins no token, behind the unknown name, ends the skip with
  // an error rather than being read over and over.
  for (const char* stray : {"{action \"nosuch\" ,}", "{action \"nosuch\" {a 1} ;} {delay 1}"}) {
    SCOPED_TRACE(stray);
    eCommand broken;
    EXPECT_NE(CoreTests::RaisedMessage([&] { Load(broken, stray); }).find("Block terminator expected!"),
              std::string::npos);
  }
}

TEST(FunctionObject, TravelsAsItsTextInValues) {
  DDA::eValue value;
  // The object is a temporary that is gone after this statement. The value stays usable because it
  // holds the object's text, even though its type is that of a function pointer.
  DDA::FunctionToValue(MakeGear(4).get(), value);
  EXPECT_EQ(value.GetType(), &typeid(DDA::eFunction*));
  // The length is taken from Size, so the comparison does not depend on a terminating zero. Unlike
  // in a file, no property block surrounds the text and the argument is not indented.
  EXPECT_EQ(std::string(static_cast<const char*>(value.Data()), value.Size()), "\"chassis/Gear\"\r\n{gear 4}\r\n");
  DDA::eFunctionHolder holder;
  DDA::FunctionFromValue(holder, value);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(static_cast<eGearFunction&>(*holder).gear, 4);

  // Through the property: a get delivers the text, a set rebuilds the object,
  // and the editor sees the call's text.
  eCommand command;
  command.action = MakeGear(2);
  DDA::eValue got;
  ASSERT_TRUE(DDA::Get(command, ePath("action"), got, &typeid(DDA::eFunction*)));
  eCommand target;
  ASSERT_TRUE(DDA::Set(target, ePath("action"), got, &typeid(DDA::eFunction*)));
  ASSERT_NE(target.action, nullptr);
  // The two servers own separate objects, so changing or destroying one leaves the other intact.
  EXPECT_NE(target.action.get(), command.action.get());
  EXPECT_EQ(static_cast<eGearFunction&>(*target.action).gear, 2);

  DDA::eListEntry entry;
  entry.path.Assign("action");
  DDA::FunctionToValue(MakeGear(8).get(), entry.value);
  EXPECT_TRUE(DDA::SetFromEditor(target, entry));
  EXPECT_EQ(static_cast<eGearFunction&>(*target.action).gear, 8);
  // The entry is refilled from what the property now holds, which matches the text that was sent.
  EXPECT_EQ(std::string(static_cast<const char*>(entry.value.Data()), entry.value.Size()),
            "\"chassis/Gear\"\r\n{gear 8}\r\n");

  DDA::eListing listing;
  {
    // In force until the block ends; DDA_Handle fills the listing through it.
    DDA::eRequest request;
    request.mode = DDA::eRequest::List | DDA::eRequest::WantText;
    request.listing = &listing;
    target.DDA_Handle();
  }
  ASSERT_EQ(listing.size(), 2u);
  // The listing shows the short call form, whereas the value of a get carries the storable text.
  EXPECT_STREQ(listing[0].text.c_str(), "chassis/Gear(8)");
  EXPECT_STREQ(listing[0].value.hints.GetSourceName(), "function_browser");
}

}  // namespace
