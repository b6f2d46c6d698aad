// The window layer's shared machinery, through its virtual back end: what a
// window procedure hears and when, the order a queue hands messages out in,
// timers, painting, activation across threads and display modes.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/virtual_window_system.h"

namespace NativeWindowTests {

namespace {

using namespace Platform::Window;

// Every message the recording procedure hears, as "<window>:<message>:<wParam>".
struct eHeard {
  // Procedures run on the thread that owns the window, and some tests use several threads, so the
  // lines are read and written under this lock.
  std::mutex lock;
  std::vector<std::string> lines;
  // What the procedure answers to kMsgCreate: 0 lets the window be made, -1 refuses it.
  intptr_t createAnswer = 0;
  // When false, the procedure swallows paint messages without validating, so the window stays in
  // need of painting.
  bool validatePaint = true;
};

// A window procedure is a plain function and cannot carry a test's state, so the record is shared
// by all tests and SetUp has to reset it.
eHeard& Heard() {
  static eHeard heard;
  return heard;
}

// The system of the running test, for RecordingProc; it must be set before a window is created.
eWindowSystem* g_system = nullptr;

intptr_t RecordingProc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  eHeard& heard = Heard();
  {
    // Held only while the line is added. The default handling below can send further messages to
    // this same procedure, as a close does when it destroys the window, and taking a std::mutex
    // twice on one thread would hang.
    std::lock_guard guard(heard.lock);
    heard.lines.push_back(std::to_string(window) + ":" + std::to_string(message) + ":" + std::to_string(wParam));
  }
  if (message == kMsgCreate) return heard.createAnswer;
  if (message == kMsgPaint && !heard.validatePaint) return 0;
  return g_system->DefWindowProc(window, message, wParam, lParam);
}

// Must build exactly the format RecordingProc writes, since the tests compare whole lines.
std::string Line(eHandle window, uint32_t message, uintptr_t wParam = 0) {
  return std::to_string(window) + ":" + std::to_string(message) + ":" + std::to_string(wParam);
}

class WindowSystem : public testing::Test {
 protected:
  void SetUp() override {
    g_system = &system_;
    Clear();
    Heard().createAnswer = 0;
    Heard().validatePaint = true;
    eWindowClass windowClass;
    windowClass.name = "TEST";
    windowClass.procedure = &RecordingProc;
    ASSERT_TRUE(system_.RegisterClass(windowClass));
  }
  void TearDown() override { g_system = nullptr; }

  eHandle Create() { return system_.CreateWindow("TEST", "t", kStylePopup, 0, 0, 64, 48); }
  // Hands out a copy, so the caller can compare it after the lock is released.
  static std::vector<std::string> Lines() {
    std::lock_guard guard(Heard().lock);
    return Heard().lines;
  }
  static void Clear() {
    std::lock_guard guard(Heard().lock);
    Heard().lines.clear();
  }
  // Dispatches what the calling thread's queue holds now.
  void Drain() {
    // The loop ends only when nothing is pending. It relies on the default handling to validate
    // paints: with validatePaint off, a visible window in need of painting would keep it going for
    // ever.
    eMessage message;
    while (system_.PeekMessage(message, 0, true)) system_.DispatchMessage(message);
  }

  // A new system for each test, so classes, windows, timers and display modes do not carry over
  // from one to the next.
  eVirtualWindowSystem system_;
};

TEST_F(WindowSystem, CreationAndDestructionMessagesComeInsideTheCalls) {
  eWindowClass duplicate;
  duplicate.name = "TEST";
  duplicate.procedure = &RecordingProc;
  EXPECT_FALSE(system_.RegisterClass(duplicate));
  EXPECT_FALSE(system_.RegisterClass(eWindowClass{.name = "NOPROC"}));
  EXPECT_EQ(system_.CreateWindow("UNKNOWN", "", 0, 0, 0, 1, 1), 0u);

  const eHandle window = Create();
  ASSERT_NE(window, 0u);
  // No message has been fetched yet, so this line can only come from a call made inside
  // CreateWindow.
  EXPECT_EQ(Lines(), std::vector<std::string>{Line(window, kMsgCreate)});
  EXPECT_FALSE(system_.IsWindowVisible(window)) << "windows start hidden";

  // Another thread may not destroy it.
  bool destroyedElsewhere = true;
  // Joined at once, so the answer is written before it is read. It starts as true, so the check
  // passes only if the call really refused.
  std::thread([&] { destroyedElsewhere = system_.DestroyWindow(window); }).join();
  EXPECT_FALSE(destroyedElsewhere);

  // Left in the queue on purpose: destroying the window must take it away, as the peek further
  // down checks.
  system_.PostMessage(window, kMsgUser, 0, 0);
  Clear();
  ASSERT_TRUE(system_.DestroyWindow(window));
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(window, kMsgDestroy), Line(window, kMsgNcDestroy)}));
  EXPECT_FALSE(system_.IsWindow(window));
  eMessage message;
  EXPECT_FALSE(system_.PeekMessage(message, 0, true)) << "its posted messages went with it";

  // A procedure that refuses the creation leaves no window.
  Heard().createAnswer = -1;
  Clear();
  EXPECT_EQ(Create(), 0u);
  // Creation, kMsgDestroy and kMsgNcDestroy: a refused window is taken down like any other. Its
  // handle never reaches the test, so the next check compares only what follows the first colon.
  ASSERT_EQ(Lines().size(), 3u);
  EXPECT_EQ(Lines()[1].substr(Lines()[1].find(':')), ":" + std::to_string(kMsgDestroy) + ":0");
}

TEST_F(WindowSystem, QueuesHandOutPostedThenQuitThenPaintThenTimers) {
  const eHandle window = Create();
  const eHandle other = Create();
  system_.SetTimer(window, 7, 10);
  system_.InvalidateRect(window, nullptr, true);
  system_.PostQuitMessage(3);
  system_.PostMessage(other, kMsgUser + 1, 0, 0);
  system_.PostMessage(window, kMsgUser + 2, 0, 0);
  // Longer than the timer's 10 ms, so that the timer, the paint, the quit and both posted messages
  // are all pending together and only the queue's order decides.
  std::this_thread::sleep_for(std::chrono::milliseconds(15));

  eMessage message;
  // Looks without removing, so the same message is still there for the filtered get below.
  ASSERT_TRUE(system_.PeekMessage(message, window, false));
  EXPECT_EQ(message.message, kMsgUser + 2u) << "a filter skips other windows' messages";
  ASSERT_TRUE(system_.PeekMessage(message, 0, true));
  EXPECT_EQ(message.message, kMsgUser + 1u);
  ASSERT_EQ(system_.GetMessage(message, window), 1);
  EXPECT_EQ(message.message, kMsgUser + 2u);
  ASSERT_EQ(system_.GetMessage(message, window), 1);
  EXPECT_EQ(message.message, kMsgPaint) << "the quit message is only for an unfiltered get";
  // A get answers 0 for the quit message, and the exit code 3 arrives in wParam.
  ASSERT_EQ(system_.GetMessage(message, 0), 0);
  EXPECT_EQ(message.wParam, 3u);
  // Fetching the paint message did not validate the window. Dispatching one by hand lets the
  // default handling do so; otherwise the next get would hand out a paint again and not the timer.
  system_.DispatchMessage({window, kMsgPaint, 0, 0});
  ASSERT_EQ(system_.GetMessage(message, 0), 1);
  EXPECT_EQ(message.message, kMsgTimer);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_EQ(system_.GetTimerInterval(window, 7), 10);
  EXPECT_TRUE(system_.KillTimer(window, 7));
  EXPECT_FALSE(system_.PeekMessage(message, 0, false));

  EXPECT_EQ(system_.GetMessage(message, 9999), -1) << "no such window";
  // The window belongs to the test's thread, so a get filtered by it from another thread is an
  // error, not a wait.
  int foreign = 0;
  std::thread([&] { foreign = system_.GetMessage(message, window); }).join();
  EXPECT_EQ(foreign, -1) << "a window of another thread";
}

TEST_F(WindowSystem, AWaitingGetWakesForTimersAndForMessagesFromOtherThreads) {
  const eHandle window = Create();
  // Taken before the timer is set, so the time measured cannot come out shorter than the timer's
  // 20 ms.
  const auto start = std::chrono::steady_clock::now();
  system_.SetTimer(window, 1, 20);
  eMessage message;
  ASSERT_EQ(system_.GetMessage(message, 0), 1);
  EXPECT_EQ(message.message, kMsgTimer);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  // Without this the timer would fire again and could be fetched in place of the posted message.
  system_.KillTimer(window, 1);

  // With the timer gone and nothing posted, a limited wait has to give up and answer false.
  EXPECT_FALSE(system_.WaitMessage(1));
  std::thread poster([&] {
    // Gives the get below time to start waiting, so that the post has to wake it and is not merely
    // found in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    system_.PostMessage(window, kMsgUser, 5, 0);
  });
  ASSERT_EQ(system_.GetMessage(message, 0), 1);
  EXPECT_EQ(message.message, kMsgUser);
  EXPECT_EQ(message.wParam, 5u);
  poster.join();
}

TEST_F(WindowSystem, PaintingValidatesErasesAndPresents) {
  const eHandle window = Create();
  system_.ShowWindow(window, eShow::Normal);
  EXPECT_TRUE(system_.IsWindowVisible(window));
  // Drops the messages of the creation and the showing, so that only the paint is compared.
  Clear();
  // The paint reaches the procedure inside this call, without a message being fetched.
  system_.UpdateWindow(window);
  EXPECT_EQ(Lines(), std::vector<std::string>{Line(window, kMsgPaint)}) << "showing asks for a paint";
  eMessage message;
  EXPECT_FALSE(system_.PeekMessage(message, 0, false)) << "the default handling validated it";

  const eRect part{10, 10, 20, 20};
  system_.InvalidateRect(window, &part, true);
  ePaintStruct paint;
  eDC* dc = system_.BeginPaint(window, paint);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(paint.paint, part);
  EXPECT_TRUE(paint.erase);
  // Asks for the whole window, but the context is clipped to the invalid part {10, 10, 20, 20}:
  // (10, 10) turns white and (9, 10) stays black.
  dc->FillRect({0, 0, 64, 48}, 0xFFFFFF);
  system_.EndPaint(window, paint);
  const eBitmap frame = system_.CapturedFrame(window);
  EXPECT_EQ(frame.At(10, 10), 0xFFFFFFFF);
  EXPECT_EQ(frame.At(9, 10), 0xFF000000) << "drawing is clipped to the update region";
  // Only the repainted rectangle is handed to the screen, not the whole window.
  EXPECT_EQ(system_.Calls().back(), "present " + std::to_string(window) + " 10,10,20,20");

  // A procedure that paints nothing and validates nothing is asked again and
  // again.
  Heard().validatePaint = false;
  system_.InvalidateRect(window, nullptr, false);
  // Each round removes and dispatches a paint message, yet the next peek finds another, because
  // the need to paint ends with validation and not with the message.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(system_.PeekMessage(message, 0, true));
    EXPECT_EQ(message.message, kMsgPaint);
    system_.DispatchMessage(message);
  }
  system_.ValidateRect(window, nullptr);
  EXPECT_FALSE(system_.PeekMessage(message, 0, false));
}

TEST_F(WindowSystem, AWindowNothingDrawsOnHoldsNoPixels) {
  const eHandle window = Create();
  // The bitmap follows the new size, but growing it must not make it store pixels.
  system_.MoveWindow(window, 0, 0, 1280, 1024, true);
  system_.ShowWindow(window, eShow::Normal);
  system_.UpdateWindow(window);
  const std::unique_ptr<eDC> dc = system_.GetDC(window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->Bitmap().Bounds(), (eRect{0, 0, 1280, 1024}));
  EXPECT_FALSE(dc->Bitmap().HasPixels()) << "created, resized, shown and painted by the default handling";
  EXPECT_FALSE(system_.CapturedFrame(window).HasPixels());

  dc->FillRect({0, 0, 1, 1}, 0x123456);
  // A second context sees what the first one drew, which shows that both work on the window's
  // bitmap and not on copies.
  EXPECT_TRUE(system_.GetDC(window)->Bitmap().HasPixels()) << "a context draws on the window's own pixels";
  EXPECT_EQ(system_.GetDC(window)->Bitmap().At(0, 0), ToPixel(0x123456));
}

TEST_F(WindowSystem, ActivationMovesBetweenThreadsWithActivateAppMessages) {
  const eHandle main = Create();
  // Gaining the focus sends kMsgActivateApp before kMsgActivate; losing it, as checked further
  // down, sends them the other way round.
  ASSERT_TRUE(system_.SetForegroundWindow(main));
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(main, kMsgCreate), Line(main, kMsgActivateApp, 1),
                                               Line(main, kMsgActivate, 1)}))
      << "sent at once to a window of the calling thread";

  // A window on another thread takes the focus: its thread hears at once,
  // the main thread's window finds the news in its queue.
  eHandle splash = 0;
  std::thread([&] {
    splash = Create();
    Clear();
    system_.SetForegroundWindow(splash);
    EXPECT_EQ(Lines(), (std::vector<std::string>{Line(splash, kMsgActivateApp, 1), Line(splash, kMsgActivate, 1)}));
    // Must happen on this thread, since only the owner may destroy a window.
    system_.DestroyWindow(splash);
  }).join();
  // Clears what the splash heard while it was destroyed. The main window's messages are not lost
  // by this: they still wait in this thread's queue until Drain dispatches them.
  Clear();
  Drain();
  // Exactly two lines: the main window learns that it lost the focus, and does not get it back
  // when the splash goes away.
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(main, kMsgActivate, 0), Line(main, kMsgActivateApp, 0)}));

  ASSERT_TRUE(system_.SetForegroundWindow(main));
  Clear();
  // Stands for the user switching to another program: no window of this one is in the foreground
  // afterwards, hence the handle 0.
  system_.FocusOtherProgram();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(main, kMsgActivate, 0), Line(main, kMsgActivateApp, 0)}));
  EXPECT_EQ(system_.GetForegroundWindow(), 0u);

  // Going away with the focus is a deactivation first.
  system_.FocusWindow(main);
  Clear();
  system_.DestroyWindow(main);
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(main, kMsgActivate, 0), Line(main, kMsgActivateApp, 0),
                                               Line(main, kMsgDestroy), Line(main, kMsgNcDestroy)}));
}

TEST_F(WindowSystem, DisplayModesAreVirtualAndTheDesktopFollowsThem) {
  eDisplayMode mode;
  ASSERT_TRUE(system_.EnumDisplaySettings(kRegistrySettings, mode));
  // The mode stored for the desktop, to which a change to null returns at the end.
  EXPECT_EQ(mode, (eDisplayMode{1024, 768, 32, 60}));
  const eDisplayMode wide{1280, 1024, 32, 0};
  EXPECT_EQ(system_.ChangeDisplaySettings(&wide), eDisplayChange::Successful);
  EXPECT_EQ(system_.GetDesktopRect(), (eRect{0, 0, 1280, 1024}));
  ASSERT_TRUE(system_.EnumDisplaySettings(kCurrentSettings, mode));
  EXPECT_EQ(mode.refresh, 60) << "refresh 0 takes the first listed";
  const eDisplayMode odd{800, 600, 32, 60};
  // A size that is not in the list is refused, and the desktop must keep the mode set before.
  EXPECT_EQ(system_.ChangeDisplaySettings(&odd), eDisplayChange::BadMode);
  EXPECT_EQ(system_.GetDesktopRect().Width(), 1280);
  EXPECT_EQ(system_.ChangeDisplaySettings(nullptr), eDisplayChange::Successful);
  EXPECT_EQ(system_.GetDesktopRect(), (eRect{0, 0, 1024, 768}));
  // An index past the end of the list answers false, which is how a caller listing the modes knows
  // where to stop.
  EXPECT_FALSE(system_.EnumDisplaySettings(100, mode));
}

TEST_F(WindowSystem, ADesktopSmallerThanTheWorkingModeStillTakesIt) {
  // An 800 x 600 display that lists nothing else.
  system_.SetModes({{800, 600, 32, 60}}, {800, 600, 32, 60});
  // Not in the list and larger than the display, yet accepted. Its refresh of 0 is filled in, so
  // the mode read back says 60.
  const eDisplayMode working{1024, 768, 32, 0};
  EXPECT_EQ(system_.ChangeDisplaySettings(&working), eDisplayChange::Successful);
  EXPECT_EQ(system_.GetDesktopRect(), (eRect{0, 0, 1024, 768}));
  eDisplayMode mode;
  ASSERT_TRUE(system_.EnumDisplaySettings(kCurrentSettings, mode));
  EXPECT_EQ(mode, (eDisplayMode{1024, 768, 32, 60}));
  // The exception is narrow: another unlisted size is refused, and so is the same size at 8 bits.
  for (const eDisplayMode& refused : {eDisplayMode{640, 480, 32, 60}, eDisplayMode{1024, 768, 8, 60}}) {
    EXPECT_EQ(system_.ChangeDisplaySettings(&refused), eDisplayChange::BadMode) << refused.width;
  }
  EXPECT_EQ(system_.ChangeDisplaySettings(nullptr), eDisplayChange::Successful);
  EXPECT_EQ(system_.GetDesktopRect(), (eRect{0, 0, 800, 600}));
}

TEST_F(WindowSystem, CloseRequestsAndPointerMovesArriveAsMessages) {
  const eHandle window = Create();
  system_.ShowWindow(window, eShow::Normal);
  // Posted and not sent, so the window is still there when the pointer moves below and goes only
  // once the queue is drained.
  system_.RequestClose(window, kCloseByWindowManager);
  system_.MovePointer(5, 5);
  system_.MovePointer(6, 5);
  // Drops what showing the window sent, leaving only what Drain brings out.
  Clear();
  Drain();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Line(window, kMsgClose, 1), Line(window, kMsgDestroy),
                                               Line(window, kMsgNcDestroy)}))
      << "posted messages come before the paint; the default close destroys, and the pointer's message goes "
         "with the window";
  ePoint point;
  system_.GetCursorPos(point);
  // The position outlives the window and is that of the last of the two moves.
  EXPECT_EQ(point, (ePoint{6, 5}));
}

TEST_F(WindowSystem, AColourShapeIsMadeOncePerKeyAndStaysOverAWindowWithoutAClassCursor) {
  const eHandle window = Create();
  system_.ShowWindow(window, eShow::Normal);
  eCursorImage image;
  image.width = 2;
  image.height = 1;
  image.hotSpot = {1, 0};
  image.pixels = {0xFF112233u, 0x80445566u};
  EXPECT_FALSE(system_.SetColorCursor(7, nullptr)) << "a new key needs its image";
  const eCursorImage empty;
  EXPECT_FALSE(system_.SetColorCursor(7, &empty)) << "an empty image makes no shape";
  ASSERT_TRUE(system_.SetColorCursor(7, &image));
  // Changes the image under a key already in use; the pixels read back below must still be the
  // first ones.
  image.pixels = {0, 0};
  ASSERT_TRUE(system_.SetColorCursor(7, &image)) << "a known key keeps its shape";
  EXPECT_TRUE(system_.SetColorCursor(7, nullptr));
  EXPECT_EQ(system_.LastColorCursor().pixels, (std::vector<uint32_t>{0xFF112233u, 0x80445566u}));
  EXPECT_EQ(system_.LastColorCursor().hotSpot, (ePoint{1, 0}));

  system_.SetCursor(eCursor::Color);
  // A pointer move makes the window choose its cursor again, which is where a class cursor would
  // replace the colour shape.
  system_.MovePointer(5, 5);
  Drain();
  EXPECT_EQ(system_.GetCursor(), eCursor::Color) << "the class has no cursor of its own to put instead";

  system_.ClearColorCursors();
  // Key 7 is unknown once more, so without an image it is refused like a new one.
  EXPECT_FALSE(system_.SetColorCursor(7, nullptr));
  EXPECT_TRUE(system_.LastColorCursor().pixels.empty());
}

TEST_F(WindowSystem, TheClipboardKeepsTextUntilReplaced) {
  std::string text = "left over";
  // An empty clipboard answers false and also empties the string, so old text cannot pass for a
  // result.
  EXPECT_FALSE(system_.GetClipboardText(text));
  EXPECT_EQ(text, "");
  // The explicit length of 4 keeps the zero byte inside the text, where a plain literal would end
  // after "a"; the last byte lies outside ASCII, so both must survive the round trip.
  ASSERT_TRUE(system_.SetClipboardText(std::string("a\0b\xE9", 4)));
  ASSERT_TRUE(system_.GetClipboardText(text));
  EXPECT_EQ(text, std::string("a\0b\xE9", 4));
}

}  // namespace

}  // namespace NativeWindowTests
