// A designer's day with the program on a display of its own: started as
// scripts/run.sh starts it ("-edit -level valley:patrol") from a copy of the
// shipped game folder (the day saves), driven by keys and clicks, each step
// checked on a screenshot and in the files, in order:
//
//   save          Ctrl+S: the map's files written, no red mark in the title
//   save as       the menu's "Save as" under "meadow": the program goes on
//                 with that map, whose folder holds the same land files
//   new           the menu's "New": the "Setup landscape" window over an
//                 empty level; its OK makes the new land
//   mission       the unchanged new map closed at once; the sample level
//                 started again, F3: a trigger made in the trigger mode, two
//                 waypoints placed and linked in the waypoint mode, each mode
//                 chosen by a click on its button; Ctrl+S writes them
//   simulate      Ctrl+Scroll Lock on and off: the level comes back, saved
//                 again it writes the same files
//   quit          F2, a hut boxed and dragged (an unsaved change), the
//                 window closed: the question comes, "yes" saves, and the
//                 program ends
//   again         started again: every edit is in the files it loads, and
//                 q on the terminal ends the unchanged level at once
//
// Each step is a function of its own; steps that later issues bring go
// between them. Screen points are those of the 1024 x 768 screen: the map
// and mission editors' 200-pixel panel at the right edge, their menus and
// questions centred. Skipped where Xvfb or xdotool is missing;
// KESTRAND_SCREENSHOTS names a folder to copy the screenshots into.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tests/program_on_a_display.h"

namespace ProgramOnADisplayTests {

namespace {

using namespace std::chrono_literals;

// The shells' menu buttons and the questions' "yes".
constexpr ePoint kMenuSaveAs{510, 333};
constexpr ePoint kMenuNew{510, 435};
constexpr ePoint kYes{485, 411};
// The file pickers: the first row, the second, OK.
constexpr ePoint kPickerFirstRow{390, 212};
constexpr ePoint kPickerSecondRow{400, 230};
constexpr ePoint kPickerOk{571, 589};
// The panel: the land mode's button, the title.
constexpr ePoint kLandButton{1024 - 200 - 28, 48};
// The "Setup landscape" window's OK.
constexpr ePoint kSetupOk{601, 508};
// The middle of a shell's mode button: a column of 32-pixel squares left of
// the panel.
constexpr ePoint ModeButton(int mode) { return {1024 - 200 - 16, 16 + 32 * mode}; }
constexpr int kTriggerMode = 5;
constexpr int kWaypointMode = 3;

class DesignersDay : public eDisplayTest {
 public:
  // The steps, in the day's order.
  void SetUp() override {
    eDisplayTest::SetUp();
    if (IsSkipped()) return;
    data_ = run_ / "data";
    fs::copy(fs::path(std::getenv("KESTRAND_SOURCE_DIR")) / "data", data_, fs::copy_options::recursive);
  }

  fs::path Map(const std::string& name) const { return data_ / "resource" / "map" / name; }
  // What the log holds now: the next wait counts only what follows.
  size_t LogMark() const { return ReadBytes(Log()).size(); }
  bool WaitForLog(const std::string& text, size_t from) {
    return program_->WaitForFileText(Log().string(), text, from);
  }
  ePicture Shot(const char* step) {
    ePicture picture;
    EXPECT_TRUE(Screenshot(picture)) << step << ": no screenshot\n" << program_->Output();
    return picture;
  }
  // Copied at once: a run started again writes its screenshots afresh.
  void Keep(ePicture picture) { KeepScreenshots({&picture}); }

  // Pixels of the title's red mark (255, 128, 128, a few pixels wide and
  // softened by the JPEG) in the panel's title.
  static int RedMark(const ePicture& picture) {
    int count = 0;
    for (int y = 2; y < 16; ++y) {
      for (int x = kScreenWidth - 200; x < kScreenWidth; ++x) {
        const auto c = picture.Pixel(x, y);
        count += c[0] > 170 && c[0] - c[1] > 45 && c[0] - c[2] > 45;
      }
    }
    return count;
  }
  static bool Meadow(const std::array<int, 3>& c) { return c[1] > c[0] + 30 && c[1] > c[2] + 30; }
  static bool Black(const std::array<int, 3>& c) { return c[0] < 20 && c[1] < 20 && c[2] < 20; }
  // The ground of a new land, lit by no environment: dark, but green.
  static bool Ground(const std::array<int, 3>& c) { return c[1] >= 20 && c[1] > c[0] + 8 && c[1] > c[2] + 8; }
  // The orange face of the chosen mode's button (its corner, off the sign).
  static bool Chosen(const ePicture& picture, int mode) {
    const ePoint at = ModeButton(mode);
    const auto c = picture.At(at.x - 12, at.y - 12);
    return c[0] > 150 && c[1] > 100 && c[2] < 100;
  }
  // The grey face of a disabled mode button.
  static bool Disabled(const std::array<int, 3>& c) {
    return std::abs(c[0] - 80) < 30 && std::abs(c[1] - 80) < 30 && std::abs(c[2] - 80) < 30;
  }

  void StartTheDay() {
    program_ = Start(data_, "day.output");
    ASSERT_TRUE(program_->Started());
    ASSERT_TRUE(program_->WaitForOutput("type q to quit")) << program_->Output();
    std::this_thread::sleep_for(2s);  // some frames of the level
  }

  void Save() {
    fs::remove(Map("valley") / "map");
    const size_t mark = LogMark();
    Press("key ctrl+s");
    ASSERT_TRUE(WaitForLog("Map \"valley\" is saved", mark)) << program_->Output();
    EXPECT_EQ(ReadBytes(Map("valley") / "map").rfind("{map", 0), 0u) << "the map written again";
    for (const char* land : {"map.ply", "map.net", "map.grs"}) {
      EXPECT_TRUE(fs::exists(Map("valley") / land)) << land;
    }
    ePicture saved = Shot("save");
    EXPECT_EQ(RedMark(saved), 0) << "no red mark on a saved map";
    EXPECT_TRUE(Meadow(saved.At(300, 500))) << "the level still shown " << Describe(saved.At(300, 500));
    Keep(std::move(saved));
  }

  void SaveAs() {
    const size_t mark = LogMark();
    Press("key Escape");
    Click(kMenuSaveAs.x, kMenuSaveAs.y);
    // The map is saved without its mission: the question first.
    Click(kYes.x, kYes.y);
    // The map picker, its name field holding "valley".
    for (int i = 0; i < 6; ++i) Press("key BackSpace");
    TypeKeys("meadow");
    Click(kPickerOk.x, kPickerOk.y);
    ASSERT_TRUE(WaitForLog("Map saved as 'meadow'", mark)) << program_->Output();
    std::this_thread::sleep_for(1s);  // the reload
    // The same files; the mesh is written anew (its bounds computed), the
    // heights and the grass are the same bytes.
    for (const char* file : {"map.net", "map.grs"}) {
      EXPECT_TRUE(ReadBytes(Map("meadow") / file) == ReadBytes(Map("valley") / file)) << file;
    }
    EXPECT_EQ(ReadBytes(Map("meadow") / "map.ply").rfind("BPLY", 0), 0u);
    EXPECT_EQ(ReadBytes(Map("meadow") / "map.ply").size(), ReadBytes(Map("valley") / "map.ply").size());
    EXPECT_TRUE(fs::exists(Map("meadow") / "map"));
    EXPECT_FALSE(fs::exists(Map("meadow") / "patrol.mi")) << "saved without its mission";
    ePicture meadow = Shot("save as");
    EXPECT_TRUE(Meadow(meadow.At(300, 500))) << "the program goes on with the map " << Describe(meadow.At(300, 500));
    EXPECT_FALSE(Disabled(meadow.At(kLandButton.x, kLandButton.y)))
        << "without a mission the land mode is open " << Describe(meadow.At(kLandButton.x, kLandButton.y));
    EXPECT_FALSE(program_->HasExited());
    Keep(std::move(meadow));
  }

  void New() {
    Press("key Escape");
    // The map is unchanged since it was saved: no question.
    Click(kMenuNew.x, kMenuNew.y);
    std::this_thread::sleep_for(1s);
    ePicture fresh = Shot("new");
    EXPECT_TRUE(Black(fresh.At(100, 100))) << "an empty level " << Describe(fresh.At(100, 100));
    // The "Setup landscape" window in the middle: its face and its title
    // bar.
    const auto face = fresh.At(512, 500);
    EXPECT_FALSE(Black(face)) << "the landscape window " << Describe(face);
    EXPECT_GT(fresh.At(450, 247)[2], fresh.At(450, 247)[0] + 30) << "its title bar " << Describe(fresh.At(450, 247));
    EXPECT_FALSE(program_->HasExited());
    Keep(std::move(fresh));
    // Its OK, inside the window, makes the land of its parameters.
    Click(kSetupOk.x, kSetupOk.y);
    std::this_thread::sleep_for(1s);
    ePicture land = Shot("new land");
    EXPECT_TRUE(Ground(land.At(300, 500))) << "the new land drawn " << Describe(land.At(300, 500));
    EXPECT_TRUE(Ground(land.At(100, 300))) << Describe(land.At(100, 300));
    EXPECT_FALSE(program_->HasExited());
    Keep(std::move(land));
  }

  // Nothing has marked the new map changed: the window's close ends the
  // program at once.
  // The day goes on with the sample level started again.
  void CloseTheNewMapAndStartAgain() {
    CloseWindows();
    int status = -1;
    ASSERT_TRUE(program_->WaitForExit(status)) << "nothing to ask about\n" << program_->Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ForgetScreenshots();
    program_ = Start(data_, "mission.output");
    ASSERT_TRUE(program_->Started());
    ASSERT_TRUE(program_->WaitForOutput("type q to quit")) << program_->Output();
    std::this_thread::sleep_for(2s);
    Press("key F3");
    std::this_thread::sleep_for(300ms);
  }

  void MakeATriggerAndTwoLinkedWaypoints() {
    // The trigger mode, its button clicked: "Add.." of the tree's context
    // menu, a name.
    Click(ModeButton(kTriggerMode).x, ModeButton(kTriggerMode).y);
    std::this_thread::sleep_for(300ms);
    ePicture trigger = Shot("trigger mode");
    EXPECT_TRUE(Chosen(trigger, kTriggerMode)) << "its button pressed";
    Keep(std::move(trigger));
    Click(900, 150, 3);
    Click(910, 157);
    TypeKeys("guard_post");
    Click(577, 424);
    // The waypoint mode, its button clicked: Insert holds the placing, each
    // click places one; the right button lets go. Then the two chosen and
    // linked.
    Click(ModeButton(kWaypointMode).x, ModeButton(kWaypointMode).y);
    std::this_thread::sleep_for(300ms);
    Press("mousemove 300 560");
    Press("key Insert");
    std::this_thread::sleep_for(200ms);
    Click(300, 560);
    Click(500, 640);
    Click(200, 720, 3);
    Click(300, 560);
    Press("keydown shift");
    Click(500, 640);
    Press("keyup shift");
    Click(921, 240);  // "Link"
    ePicture mission = Shot("mission");
    Keep(std::move(mission));
    const size_t mark = LogMark();
    Press("key ctrl+s");
    ASSERT_TRUE(WaitForLog("Current mission saved", mark)) << program_->Output();
    const std::string saved = ReadBytes(Map("valley") / "patrol.mi");
    EXPECT_NE(saved.find("guard_post"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{\"0\" {position"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{\"1\" {position"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{transition \"1\"}"), std::string::npos) << "linked " << saved;
    EXPECT_EQ(saved.find("{position 0 0 0}"), std::string::npos) << "placed on the ground " << saved;
  }

  void SimulateOnAndOff() {
    const std::string mission = ReadBytes(Map("valley") / "patrol.mi");
    size_t mark = LogMark();
    Press("key ctrl+Scroll_Lock");
    ASSERT_TRUE(WaitForLog("Simulation starting...ok", mark)) << program_->Output();
    std::this_thread::sleep_for(1s);  // some of the play
    mark = LogMark();
    Press("key ctrl+Scroll_Lock");
    ASSERT_TRUE(WaitForLog("Simulation finishing...ok", mark)) << program_->Output();
    ePicture back = Shot("simulate");
    EXPECT_TRUE(Meadow(back.At(300, 500))) << "the level back " << Describe(back.At(300, 500));
    Keep(std::move(back));
    mark = LogMark();
    Press("key ctrl+s");
    ASSERT_TRUE(WaitForLog("Current mission saved", mark)) << program_->Output();
    EXPECT_EQ(ReadBytes(Map("valley") / "patrol.mi"), mission) << "the mission as it was before play";
  }

  void CloseWithAnUnsavedChange() {
    // The map editor's entity mode: a hut boxed (the view is the one the
    // simulation started from) and dragged with the right button, which
    // marks the map changed.
    Press("key F2");
    std::this_thread::sleep_for(300ms);
    Drag(505, 345, 595, 410);
    Drag(548, 385, 400, 520, 3);
    std::this_thread::sleep_for(500ms);
    CloseWindows();
    std::this_thread::sleep_for(1s);
    ePicture asked = Shot("close");
    EXPECT_FALSE(program_->HasExited()) << "the close asks first";
    // The question's box in the middle, over the level.
    EXPECT_GT(asked.At(512, 336)[2], asked.At(512, 336)[0] + 30) << "its title bar " << Describe(asked.At(512, 336));
    Keep(std::move(asked));
    const size_t mark = LogMark();
    Click(kYes.x, kYes.y);
    int status = -1;
    ASSERT_TRUE(program_->WaitForExit(status)) << "yes saves and quits";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << program_->Output();
    EXPECT_NE(ReadBytes(Log()).find("Map \"valley\" is saved", mark), std::string::npos) << "saved before the end";
    movedMap_ = ReadBytes(Map("valley") / "map");
  }

  void StartAgainWithEveryEdit() {
    ForgetScreenshots();
    program_ = Start(data_, "again.output");
    ASSERT_TRUE(program_->Started());
    ASSERT_TRUE(program_->WaitForOutput("type q to quit")) << program_->Output();
    const std::string log = ReadBytes(Log());
    EXPECT_EQ(program_->Output().find("error"), std::string::npos) << program_->Output();
    ePicture again = Shot("again");
    EXPECT_TRUE(Meadow(again.At(300, 500))) << Describe(again.At(300, 500));
    EXPECT_EQ(RedMark(again), 0);
    Keep(std::move(again));
    EXPECT_EQ(ReadBytes(Map("valley") / "map"), movedMap_);
    EXPECT_NE(ReadBytes(Map("valley") / "patrol.mi").find("guard_post"), std::string::npos);
    // Unchanged: q on the terminal ends it at once.
    program_->Type("q\n");
    int status = -1;
    ASSERT_TRUE(program_->WaitForExit(status)) << program_->Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    (void)log;
  }

 protected:
  fs::path data_;
  std::unique_ptr<eProgram> program_;
  std::string movedMap_;
};

TEST_F(DesignersDay, FromSavingToStartingAgainWithEveryEdit) {
  StartTheDay();
  if (HasFatalFailure()) return;
  for (void (DesignersDay::*step)() : {&DesignersDay::Save, &DesignersDay::SaveAs, &DesignersDay::New,
                                      &DesignersDay::CloseTheNewMapAndStartAgain, &DesignersDay::MakeATriggerAndTwoLinkedWaypoints,
                                      &DesignersDay::SimulateOnAndOff, &DesignersDay::CloseWithAnUnsavedChange,
                                      &DesignersDay::StartAgainWithEveryEdit}) {
    (this->*step)();
    if (HasFatalFailure()) return;
  }
}

}  // namespace

}  // namespace ProgramOnADisplayTests
