/*
 * Checks how fatal errors, warnings and processor faults are reported, and how the stack of work
 * contexts adds to their text. Error::Report joins the message, the source position and the
 * current thread's eDebugStack, writes the result to the log, shows it in a box and throws
 * Error::eFatal. The tests put their own handler in place of the box and inspect what it receives.
 * Error flags, box handler, device hooks and context stack outlive a single test, so guards or
 * explicit calls have to reset them. The fault tests run in child processes, since the handler
 * ends the process.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cfenv>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/core_services.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/thread_storage.h"
#include "platform/message_box.h"
#include "platform/result_code_names.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/scripted_message_box.h"

namespace {

const std::string kDashes(66, '-');

// A data-file reader as the work-context stack sees it.
class eFakeReader : public eReaderContext {
 public:
  eFakeReader(std::string name, bool named, int line) : name_(std::move(name)), named_(named), line_(line) {}
  const std::string& ContextName() const override { return name_; }
  // False for a reader that is not a file of its own, such as the body of a define. Location then
  // takes its line but not its name.
  bool ReadsNamedFile() const override { return named_; }
  int CurrentLine() const override { return line_; }
  std::string Describe() const override {
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, \xAB42 would be a single value too large for a char.
    return std::to_string(line_) +
           "\tvalue \xAB"
           "42";
  }

 private:
  std::string name_;
  bool named_;
  int line_;
};

// Pushes readers for a scope and pops them again, also on unwinding.
class eReaderScope {
 public:
  // The stack receives bare pointers, so the readers must outlive this scope. The destructor pops
  // as many entries as were pushed, from the top, so a context pushed inside the scope must be
  // gone before it ends.
  explicit eReaderScope(const std::vector<const eFakeReader*>& readers) : count_(readers.size()) {
    for (const eFakeReader* reader : readers) eDebugStack::Current()->PushReader(reader);
  }
  ~eReaderScope() {
    for (size_t i = 0; i < count_; ++i) eDebugStack::Current()->Pop();
  }

 private:
  size_t count_;
};

// Runs Report and returns the text of the box it showed.
std::string ReportAndCatch(const char* file, int line, const char* message) {
  TestSupport::eScriptedMessageBox boxes;
  EXPECT_THROW(Error::Report(file, line, message), Error::eFatal);
  EXPECT_EQ(boxes.Shown().size(), 1u);
  // The expectations above do not stop the function, so an empty list has to be handled before
  // front is called.
  return boxes.Shown().empty() ? std::string() : boxes.Shown().front().text;
}

TEST(ErrorReport, EmptyContextGivesMessageLineDashesAndBlankLine) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  TestSupport::eScriptedMessageBox boxes;
  Error::Clear();
  // The path has backslashes and mixed case on purpose: only its last part, in lower case, appears
  // in the box.
  EXPECT_THROW(Error::Report("C:\\Work\\Src\\Core\\Loader.CPP", 42, "Can't load x"), Error::eFatal);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  const Platform::eMessageBoxRequest& box = boxes.Shown().front();
  EXPECT_EQ(box.caption, "Exception");
  EXPECT_EQ(box.text, "Can't load x (loader.cpp, 42)\n" + kDashes + "\n\n");
  EXPECT_EQ(box.buttons, Platform::eButtons::Ok);
  EXPECT_TRUE(box.topMost);
  EXPECT_TRUE(Error::IsReported());
  // Clear returns false here although an error had been reported; its effect shows in the flag on
  // the next line.
  EXPECT_FALSE(Error::Clear());
  EXPECT_FALSE(Error::IsReported());
}

TEST(ErrorReport, QuotesNestedContextsAndTheNewestReadersExcerpt) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  // Contexts are quoted from oldest to newest, and the count of > signs falls to one at the
  // newest: three entries give >>>, >> and >. After a blank line comes the text of the reader's
  // Describe.
  eDebugStack::eScopedText map("loading map \"dunes\"");
  eDebugStack::eScopedText spawn("spawn tank");
  const eFakeReader reader("/entity/tank.def", true, 7);
  eReaderScope readers({&reader});
  const std::string text = ReportAndCatch("src/core/loader.cpp", 9, "Bad value");
  EXPECT_EQ(text, "Bad value (loader.cpp, 9)\n" + kDashes + "\n" +
                      ">>> loading map \"dunes\"\n"
                      ">> spawn tank\n"
                      "> file \"/entity/tank.def\"\n"
                      "\n7\tvalue \xAB"
                      "42\n\n");
}

TEST(ErrorReport, RaiseFillsTheFormatterAndAnEmptyTextStartsWithTheSource) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  EXPECT_EQ(ReportAndCatch("a/b.cpp", 3, (eFormat("Can't open %1%") << "x.set").GetText().c_str()),
            "Can't open x.set (b.cpp, 3)\n" + kDashes + "\n\n");
  TestSupport::eScriptedMessageBox boxes;
  EXPECT_THROW(Error::Raise("a/b.cpp", 5, eFormat("")), Error::eFatal);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown().front().text.rfind(" (b.cpp, 5)\n", 0), 0u);
}

// A service's result code, registered as each platform service registers its
// own beside the codes it defines.
const Platform::eResultCode kServiceResults[] = {
    {static_cast<int32_t>(0x8876086Cu), "Service::ERR_INVALIDCALL", "the call or one of its arguments is not valid"},
};
// The second argument is the number of entries in the table and must grow with it.
const Platform::eResultCodeRegistrar g_serviceResults(kServiceResults, 1);

TEST(ErrorReport, AFailedPlatformCallNamesItsResultCode) {
  EXPECT_EQ(CoreTests::FatalMessage([] { ERROR_RAISE_HRESULT(static_cast<int32_t>(0x8876086Cu)); }),
            "Service::ERR_INVALIDCALL (0x8876086C): the call or one of its arguments is not valid");
  // A code without a registered name is shown as a bare number padded to eight digits, so 0x1234
  // becomes 0x00001234.
  EXPECT_EQ(CoreTests::FatalMessage([] { ERROR_RAISE_HRESULT(0x1234); }), "result 0x00001234");
}

TEST(ErrorReport, WritesTheBlockAndReportToTheLogBeforeTheBox) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  CoreTests::eFreshLog log;
  std::string logAtBox;
  TestSupport::eScriptedMessageBox restore;
  // The handler refers to local variables of this test, so it must not stay installed once the
  // test is over.
  Platform::SetMessageBoxHandler([&](const Platform::eMessageBoxRequest&) {
    logAtBox = log.Content();
    return Platform::eAnswer::Ok;
  });
  EXPECT_THROW(Error::Report("x.cpp", 1, "a<b"), Error::eFatal);
  const std::string block = "\r\n" + std::string(17, '*') + " Exception " + std::string(17, '*') + "\r\n";
  const std::string expected = block + "a<b (x.cpp, 1)\r\n" + kDashes + "\r\n\r\n";
  // The same text is expected at both moments, so nothing is added after the box closes. Line ends
  // are \r\n in the log where the box has \n, and the < in the message is kept.
  EXPECT_EQ(logAtBox, expected);
  EXPECT_EQ(log.Content(), expected);
}

// Global so that handlers without captures can write to it. It keeps its content after the test,
// which therefore clears it first.
std::vector<std::string> g_hookEvents;

TEST(ErrorReport, ClearsTheActiveFlagWhileTheBoxIsUp) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  TestSupport::eScriptedMessageBox restore;
  g_hookEvents.clear();
  Core::DeviceCalls().setMainWindowActive.Bind(
      [](bool active) { g_hookEvents.push_back(active ? "active" : "inactive"); });
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) {
    g_hookEvents.push_back("box");
    return Platform::eAnswer::Ok;
  });
  EXPECT_THROW(Error::Report("x.cpp", 1, "m"), Error::eFatal);
  Core::DeviceCalls().setMainWindowActive.Unbind();
  EXPECT_EQ(g_hookEvents, (std::vector<std::string>{"inactive", "box", "active"}));
}

TEST(WorkContexts, EmptyStackDescribesAsNothing) {
  EXPECT_EQ(eDebugStack::Current()->Describe(), "");
  EXPECT_EQ(eDebugStack::Current()->Location(), "");
  eDebugStack::Current()->Pop();  // popping an empty stack is harmless
  EXPECT_TRUE(eDebugStack::Current()->Entries().empty());
}

TEST(WorkContexts, LocationJoinsNamedFilesAndTakesTheNewestLine) {
  const eFakeReader registry("/set/registry.reg", true, 12);
  const eFakeReader mapFile("/maps/a.set", true, 40);
  const eFakeReader include("b.inc", true, 3);
  const eFakeReader other("/set/other.set", true, 5);
  const eFakeReader define("define 'pos'", false, 7);
  const eFakeReader relative("c.set", true, 2);
  struct Case {
    const char* what;
    std::vector<const eFakeReader*> readers;
    std::string location;
  };
  // Location works from the oldest reader to the newest. A relative file name is appended after a
  // slash, a name that starts with a slash replaces the path so far, and a reader without a file
  // adds no name. The line is the newest reader's: /maps/a.set at 40 with b.inc at 3 gives
  // "/maps/a.set/b.inc, 3", and the 40 is dropped. Without any named file the result is empty.
  const Case cases[] = {
      {"one file", {&registry}, "/set/registry.reg, 12"},
      {"relative include", {&mapFile, &include}, "/maps/a.set/b.inc, 3"},
      {"absolute include replaces", {&mapFile, &other}, "/set/other.set, 5"},
      {"define body adds its line only", {&mapFile, &define}, "/maps/a.set, 7"},
      {"define body alone", {&define}, ""},
      {"relative name first", {&relative, &include}, "c.set/b.inc, 3"},
  };
  for (const Case& c : cases) {
    // Pops this case's readers before the next one starts; otherwise their names would run into
    // the next path.
    eReaderScope scope(c.readers);
    EXPECT_EQ(eDebugStack::Current()->Location(), c.location) << c.what;
  }
  EXPECT_TRUE(eDebugStack::Current()->Entries().empty());
}

TEST(WorkContexts, ScopedTextPopsWhenAnExceptionUnwinds) {
  try {
    eDebugStack::eScopedText text("loading");
    EXPECT_EQ(eDebugStack::Current()->Describe(), "> loading\n");
    throw Error::eCustom{};
  } catch (const Error::eCustom&) {
  }
  EXPECT_TRUE(eDebugStack::Current()->Entries().empty());
}

TEST(WorkContexts, EachThreadHasItsOwnStack) {
  eDebugStack::eScopedText text("main thread work");
  eDebugStack* mainStack = eDebugStack::Current();
  EXPECT_EQ(eDebugStack::Current(), mainStack);
  eDebugStack* otherStack = nullptr;
  std::string otherDescribe = "unset";
  bool peekedNothing = false;
  std::thread worker([&] {
    // Peek has to come first: it only looks, whereas Current creates the thread's stack if there
    // is none yet.
    peekedNothing = eThreadStorage<eDebugStack>::Peek() == nullptr;
    otherStack = eDebugStack::Current();
    otherDescribe = otherStack->Describe();
  });
  // The worker writes plain variables, so they may be read only after the join. otherStack is then
  // just compared and not followed, because its thread has ended.
  worker.join();
  EXPECT_TRUE(peekedNothing);
  EXPECT_NE(otherStack, mainStack);
  EXPECT_EQ(otherDescribe, "");
  EXPECT_EQ(eThreadStorage<eDebugStack>::Peek(), mainStack);
}

TEST(CriticalResource, ExposesTheValueOnlyWhileLocked) {
  eCriticalResource<int> resource;
  EXPECT_EQ(resource.Exposed(), nullptr);
  {
    eCriticalResource<int>::eGuard guard(resource);
    *guard = 5;
    ASSERT_NE(resource.Exposed(), nullptr);
    EXPECT_EQ(*resource.Exposed(), 5);
  }
  EXPECT_EQ(resource.Exposed(), nullptr);
}

TEST(ErrorWarning, CarriesTheDataFilePositionOrTheSourceLine) {
  CoreTests::eFreshLog log;
  {
    const eFakeReader mapFile("/maps/a.set", true, 40);
    const eFakeReader include("b.inc", true, 3);
    eReaderScope scope({&mapFile, &include});
    ERROR_WARNING("Unknown word <x>");
  }
  // Names the line of the macro call directly below, so the two lines must stay next to each
  // other.
  const int line = __LINE__ + 1;
  ERROR_WARNING_FMT(eFormat("Missing %1%") << "y");
  const std::string content = log.Content();
  // Each warning line: "[hh:mm:ss] " then the text; the colour tag is gone.
  const std::string first = "Unknown word <x> (/maps/a.set/b.inc, 3)\r\n";
  const std::string second = "Missing y (error_tests.cpp, " + std::to_string(line) + ")\r\n";
  // The time stamp with its trailing space is 11 characters long. The first text thus starts at 11
  // and the second at 11 + first.size() + 11, and the clock value itself is not compared.
  ASSERT_EQ(content.size(), 11 + first.size() + 11 + second.size()) << content;
  EXPECT_EQ(content[0], '[');
  EXPECT_EQ(content.substr(11, first.size()), first);
  EXPECT_EQ(content.substr(11 + first.size() + 11), second);
  EXPECT_FALSE(Error::IsReported());  // a warning is no error
}

TEST(ErrorTerminate, ReleasesTheDevicesAndExitsWithOne) {
  // The statement runs in a child process, so the hook bound there never reaches this one. The
  // text on stderr shows that the shutdown hook ran before the exit.
  EXPECT_EXIT(
      {
        Core::DeviceCalls().shutdown.Bind([] { std::fputs("devices released\n", stderr); });
        Error::Terminate();
      },
      testing::ExitedWithCode(1), "devices released");
}

// The fault handler ends the process; the forked child writes into the
// parent's temporary folder, which the parent then reads.
class FaultHandler : public testing::Test {
 protected:
  // The threadsafe style starts the test program anew in the child, which would then create a
  // temporary folder of its own. The fast style only forks, so both processes use the same log
  // path.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  void TearDown() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

void RaiseSegv() { raise(SIGSEGV); }
void RaiseBus() { raise(SIGBUS); }
// A signal sent by raise carries no floating point cause, so the handler falls back to the general
// message with the signal number, 0x8.
void RaiseFpe() { raise(SIGFPE); }
void DivideByZero() {
  // Without this trap the division would quietly give infinity. The volatile variables keep the
  // compiler from working out the result beforehand.
  feenableexcept(FE_DIVBYZERO);
  volatile double zero = 0.0;
  volatile double result = 1.0 / zero;
  (void)result;
}
void InvalidOperation() {
  // Zero divided by zero counts as an invalid operation and not as a division by zero, so it needs
  // a trap of its own.
  feenableexcept(FE_INVALID);
  volatile double zero = 0.0;
  volatile double result = zero / zero;
  (void)result;
}

[[noreturn]] void FaultInsideWork(void (*fault)()) {
  // Puts a line in the log first, so that the test also shows the fault block being appended and
  // not replacing what was there.
  Core::eLogMessage(Core::eLogMessage::Message) << "started\n";
  eDebugStack::eScopedText text("loading map \"dunes\"");
  const eFakeReader reader("/maps/dunes/map.scn", true, 5);
  // Pushed without a matching Pop, since the process ends before this function could return.
  eDebugStack::Current()->PushReader(&reader);
  Error::InstallTranslator();
  fault();
  // Any code other than the expected 1 will do: a fault that does not end the process then fails
  // the test.
  std::_Exit(3);  // not reached
}

TEST_F(FaultHandler, WritesTheBlockToTheLogAndExitsWithOne) {
  struct Case {
    void (*fault)();
    const char* message;
  };
  const Case cases[] = {
      {&RaiseSegv, "Access violation"},
      {&RaiseBus, "Access violation"},
      {&DivideByZero, "Floating point divide by zero"},
      {&InvalidOperation, "Floating point invalid operation"},
      {&RaiseFpe, "Structured exception with code 0x8"},
  };
  for (const Case& c : cases) {
    CoreTests::eFreshLog log;
    EXPECT_EXIT(FaultInsideWork(c.fault), testing::ExitedWithCode(1), c.message);
    // The block resembles that of Report, but has no source position after the message and no
    // excerpt from the reader, only its file name.
    EXPECT_EQ(log.Content(), std::string("started\r\n") + "\r\n***************** Exception *****************\r\n" +
                                 c.message + "\r\n" + kDashes + "\r\n" +
                                 ">> loading map \"dunes\"\r\n> file \"/maps/dunes/map.scn\"\r\n\r\n");
  }
}

TEST(FaultHandlerRemoval, PutsBackTheHandlersThatWereThere) {
  const int signals[] = {SIGSEGV, SIGBUS, SIGFPE};
  struct sigaction before[3], after[3];
  // With a null new action, sigaction only reads the current handler and changes nothing.
  for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &before[i]);
  Error::InstallTranslator();
  struct sigaction installed {};
  sigaction(SIGSEGV, nullptr, &installed);
  // Shows that installing really changed the handler; otherwise the comparison after the removal
  // would prove nothing.
  EXPECT_NE(installed.sa_sigaction, before[0].sa_sigaction);
  Error::RemoveTranslator();
  for (int i = 0; i < 3; ++i) {
    sigaction(signals[i], nullptr, &after[i]);
    EXPECT_EQ(after[i].sa_sigaction, before[i].sa_sigaction) << signals[i];
  }
}

}  // namespace
