// A designer's day with the program on a display of its own: started as
// scripts/run.sh starts it ("-edit valley:patrol") from a copy of the
// shipped game folder (the day saves), driven by keys and clicks, each step
// checked on a screenshot and in the files, in order:
//
//   entities      the near hut chosen with a click and moved with the right
//                 button: drawn at its new place, not at its old; Delete
//                 and Ctrl+Z take it away and bring it back there
//   units         the tank chosen with a click: Delete takes it away,
//                 Ctrl+Z brings it back with its player and identifier
//   tree          a tree chosen in the browser placed with a click
//   save          Ctrl+S: the map's files written with those edits (the
//                 units among them with their players), no red
//                 mark in the title
//   save as       the menu's "Save as" under "meadow": the program goes on
//                 with that map, whose folder holds the same land files
//   land          meadow has no mission, so its land mode is open: a height
//                 stroke raises the ground drawn, Ctrl+Z and another stroke
//                 go on without a fault, a grass stroke adds tufts inside
//                 the ring; Ctrl+S writes the changed land files
//   look around   the camera scrolls while the mouse is held at the right
//                 edge (the huts drawn further left, by about what the
//                 default scroll speed gives), zooms in with five wheel
//                 notches (the huts drawn larger) and turns while the middle
//                 button drags (the huts elsewhere), the map editor's bar
//                 standing over the level throughout; the map opened with
//                 the picker is looked at as the first level was
//   new           the menu's "New": the "Setup landscape" window over an
//                 empty level; its OK makes the new land
//   mission       the new landscape marks the new map changed, so closing
//                 the window asks, and "no" ends the program without a
//                 name to save under; the sample level started again, F3:
//                 a trigger made in the trigger mode, two waypoints placed
//                 and linked in the waypoint mode; Ctrl+S writes them,
//                 with the level's named cover beside the west hut
//   simulate      Ctrl+Scroll Lock on and off: the first soldier waves in
//                 the play (the mission's "animation" command), the level
//                 comes back with his arm at rest, saved again it writes the
//                 same files
//   quit          F2, the far hut chosen and moved (an unsaved change), the
//                 window closed: the question comes, "yes" saves, and the
//                 program ends
//   again         started again: every edit is in the files it loads, and
//                 q on the terminal ends the unchanged level at once
//
// Each step is a function of its own; steps that later issues bring go
// between them. Screen points are those of the 1024 x 768 screen: the map
// and mission editors' 200-pixel panel at the right edge, their menus and
// questions centred; points in the level are where the camera the program
// starts with (and keeps across reloads, and comes back to when a map is
// opened) shows them, until the simulation's camera lifts the view over the
// ground: after it the far hut is found on the screen. Skipped where Xvfb or
// xdotool is missing; KESTRAND_SCREENSHOTS names a folder to copy the
// screenshots into.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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
constexpr ePoint kNo{527, 411};
// The file picker's OK: saving, opening.
constexpr ePoint kPickerOk{571, 589};
constexpr ePoint kOpenPickerOk{601, 619};
constexpr ePoint kMenuLoad{510, 401};
// The panel: the land mode's button, the title.
constexpr ePoint kLandButton{1024 - 200 - 28, 48};
// The "Setup landscape" window's OK.
constexpr ePoint kSetupOk{601, 508};
// The middle of a shell's mode button: a column of 32-pixel squares left of
// the panel.
constexpr ePoint ModeButton(int mode) { return {1024 - 200 - 16, 16 + 32 * mode}; }
constexpr int kTriggerMode = 5;
// The entity browser's rows: the "sample" folder, and its "tree" once open.
constexpr ePoint kSampleFolder{868, 162};
constexpr ePoint kTreeRow{858, 216};
// The land bar's tools.
constexpr ePoint kGrassTool{970, 129};
// In the level as the program shows it first: the near hut (world 600,
// 610), where it is moved to, and where a tree is placed.
constexpr ePoint kNearHut{570, 370};
constexpr ePoint kNearHutWall{570, 400};
constexpr ePoint kHutMovedTo{300, 550};
constexpr ePoint kMovedHutWall{295, 550};
constexpr ePoint kTreePlaced{150, 650};
// Meadow wherever the day's edits go.
constexpr ePoint kOpenMeadow{100, 400};
constexpr ePoint kTreeCrown{120, 580};
// The tank (world 490, 430): its hull's face.
constexpr ePoint kTank{764, 555};
// The far hut (world 700, 720) and where the day's last edit moves it.
constexpr ePoint kFarHut{430, 310};
constexpr ePoint kFarHutMovedTo{650, 600};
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

  // Waits until the program has run whole frames since the last input, so
  // that the window or menu the input opens is there for the next one however
  // slowly the machine runs. Only where a window opens: elsewhere the waits
  // are part of what a step measures (how far the view scrolls at an edge).
  void Settle() { ASSERT_TRUE(program_->Sync()) << program_->Output(); }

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
  // softened by the JPEG, whose colour bleeds the title's blue into it) in
  // the panel's title.
  static int RedMark(const ePicture& picture) {
    int count = 0;
    for (int y = 2; y < 16; ++y) {
      for (int x = kScreenWidth - 200; x < kScreenWidth; ++x) {
        const auto c = picture.Pixel(x, y);
        count += c[0] > 150 && c[0] - c[1] > 45 && c[0] - c[2] > 25;
      }
    }
    return count;
  }
  static bool Meadow(const std::array<int, 3>& c) { return c[1] > c[0] + 30 && c[1] > c[2] + 30; }
  // A hut's plank wall, and a tree's dark crown.
  static bool Wall(const std::array<int, 3>& c) { return c[0] > c[1] + 10 && c[1] > c[2] + 10; }
  static bool Crown(const std::array<int, 3>& c) { return c[1] > c[0] + 15 && c[1] > c[2] + 15 && c[1] < 120; }
  // The units' blue: soldiers' uniforms and the tank's steel.
  static bool Unit(const std::array<int, 3>& c) { return c[2] > c[0] + 25 && c[2] > c[1] + 10; }
  // How many pixels of the box differ by more than a little between the
  // pictures: what a change drew.
  static int Changed(const ePicture& a, const ePicture& b, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const auto p = a.Pixel(x, y);
        const auto q = b.Pixel(x, y);
        count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
      }
    }
    return count;
  }
  static bool Black(const std::array<int, 3>& c) { return c[0] < 20 && c[1] < 20 && c[2] < 20; }
  // The pixels of the first soldier's red sleeve in the level (left of the
  // panel, whose title may carry the red mark): shown only when his arm is
  // raised.
  static int Sleeve(const ePicture& picture) {
    int count = 0;
    for (int y = 0; y < static_cast<int>(picture.height); ++y) {
      for (int x = 0; x < kScreenWidth - 240; ++x) {
        const auto c = picture.Pixel(x, y);
        count += c[0] > 60 && c[0] > c[1] + 45 && c[0] > c[2] + 45;
      }
    }
    return count;
  }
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
    // The start flow ran once: the start page, which reloaded the game data,
    // opened the level and went, said nothing.
    const std::string log = ReadBytes(Log());
    EXPECT_NE(log.find("The first page: start"), std::string::npos) << log;
    EXPECT_EQ(log.find("The first page: start"), log.rfind("The first page: start")) << "one start";
    EXPECT_EQ(program_->Output().find("warning"), std::string::npos) << program_->Output();
    EXPECT_EQ(program_->Output().find("error"), std::string::npos) << program_->Output();
  }


  // The near hut chosen with a click, moved with a right click: drawn where
  // it went in the next frame and no longer where it stood; Delete takes it
  // away, Ctrl+Z brings it back where it went.
  void MoveDeleteAndBringBackAHut() {
    Click(kNearHut.x, kNearHut.y);
    Click(kHutMovedTo.x, kHutMovedTo.y, 3);
    std::this_thread::sleep_for(300ms);
    ePicture moved = Shot("hut moved");
    EXPECT_TRUE(Wall(moved.At(kMovedHutWall.x, kMovedHutWall.y)))
        << "the hut drawn where it went " << Describe(moved.At(kMovedHutWall.x, kMovedHutWall.y));
    EXPECT_TRUE(Meadow(moved.At(kNearHutWall.x, kNearHutWall.y)))
        << "and not where it stood " << Describe(moved.At(kNearHutWall.x, kNearHutWall.y));
    EXPECT_GT(RedMark(moved), 0) << "the map changed";
    Keep(std::move(moved));
    Press("key Delete");
    std::this_thread::sleep_for(300ms);
    ePicture deleted = Shot("hut deleted");
    EXPECT_TRUE(Meadow(deleted.At(kMovedHutWall.x, kMovedHutWall.y)))
        << "the hut deleted " << Describe(deleted.At(kMovedHutWall.x, kMovedHutWall.y));
    Keep(std::move(deleted));
    Press("key ctrl+z");
    std::this_thread::sleep_for(300ms);
    ePicture back = Shot("hut back");
    EXPECT_TRUE(Wall(back.At(kMovedHutWall.x, kMovedHutWall.y)))
        << "the hut back where it went " << Describe(back.At(kMovedHutWall.x, kMovedHutWall.y));
    Keep(std::move(back));
  }

  // The "sample" folder of the browser opened, its tree chosen and placed
  // with a click on the meadow.
  void PlaceATree() {
    DoubleClick(kSampleFolder.x, kSampleFolder.y);
    Click(kTreeRow.x, kTreeRow.y);
    Click(kTreePlaced.x, kTreePlaced.y);
    Press("mousemove 600 700");  // the chosen kind's preview off the tree
    std::this_thread::sleep_for(300ms);
    ePicture placed = Shot("tree placed");
    EXPECT_TRUE(Crown(placed.At(kTreeCrown.x, kTreeCrown.y)))
        << "the tree's crown " << Describe(placed.At(kTreeCrown.x, kTreeCrown.y));
    Keep(std::move(placed));
  }

  // The tank, an actor of player 1, chosen with a click: Delete takes it
  // away, Ctrl+Z brings it back.
  void DeleteAndBringBackTheTank() {
    Click(kTank.x, kTank.y);
    Press("key Delete");
    std::this_thread::sleep_for(300ms);
    ePicture deleted = Shot("tank deleted");
    EXPECT_TRUE(Meadow(deleted.At(kTank.x, kTank.y))) << "the tank deleted " << Describe(deleted.At(kTank.x, kTank.y));
    Keep(std::move(deleted));
    Press("key ctrl+z");
    std::this_thread::sleep_for(300ms);
    ePicture back = Shot("tank back");
    EXPECT_TRUE(Unit(back.At(kTank.x, kTank.y))) << "the tank back " << Describe(back.At(kTank.x, kTank.y));
    Keep(std::move(back));
  }

  void Save() {
    fs::remove(Map("valley") / "map");
    const size_t mark = LogMark();
    Press("key ctrl+s");
    ASSERT_TRUE(WaitForLog("Map \"valley\" is saved", mark)) << program_->Output();
    const std::string map = ReadBytes(Map("valley") / "map");
    EXPECT_EQ(map.rfind("{map", 0), 0u) << "the map written again";
    // Three trees shipped, one placed; the near hut where it was moved.
    size_t trees = 0;
    for (size_t at = map.find("{Entity \"tree\""); at != std::string::npos; at = map.find("{Entity \"tree\"", at + 1)) {
      ++trees;
    }
    EXPECT_EQ(trees, 4u) << map;
    EXPECT_EQ(map.find("{Position 600 610"), std::string::npos) << "the near hut moved " << map;
    // The units with their players and identifiers, the tank among them
    // after its deletion was undone.
    const size_t tank = map.find("{Entity \"unit_tank\"");
    ASSERT_NE(tank, std::string::npos) << map;
    const std::string block = map.substr(tank, map.find("\n\t}", tank) - tank);
    EXPECT_NE(block.find("{Player 1}"), std::string::npos) << block;
    EXPECT_NE(block.find("{MID 3}"), std::string::npos) << block;
    size_t soldiers = 0;
    for (size_t at = map.find("{Entity \"unit_soldier\""); at != std::string::npos;
         at = map.find("{Entity \"unit_soldier\"", at + 1)) {
      ++soldiers;
    }
    EXPECT_EQ(soldiers, 2u);
    for (const char* land : {"map.ply", "map.net", "map.grs"}) {
      EXPECT_TRUE(fs::exists(Map("valley") / land)) << land;
    }
    ePicture saved = Shot("save");
    EXPECT_EQ(RedMark(saved), 0) << "no red mark on a saved map";
    EXPECT_TRUE(Meadow(saved.At(kOpenMeadow.x, kOpenMeadow.y))) << "the level still shown " << Describe(saved.At(kOpenMeadow.x, kOpenMeadow.y));
    Keep(std::move(saved));
  }

  void SaveAs() {
    const size_t mark = LogMark();
    Press("key Escape");
    Settle();
    Click(kMenuSaveAs.x, kMenuSaveAs.y);
    Settle();
    // The map is saved without its mission: the question first.
    Click(kYes.x, kYes.y);
    Settle();
    // The map picker, its name field holding "valley".
    for (int i = 0; i < 6; ++i) Press("key BackSpace");
    TypeKeys("meadow");
    Settle();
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
    EXPECT_TRUE(Meadow(meadow.At(kOpenMeadow.x, kOpenMeadow.y))) << "the program goes on with the map " << Describe(meadow.At(kOpenMeadow.x, kOpenMeadow.y));
    EXPECT_FALSE(Disabled(meadow.At(kLandButton.x, kLandButton.y)))
        << "without a mission the land mode is open " << Describe(meadow.At(kLandButton.x, kLandButton.y));
    EXPECT_FALSE(program_->HasExited());
    Keep(std::move(meadow));
  }


  // Meadow has no mission: its land mode is open. A height stroke raises the
  // ground drawn in the stroke's place, Ctrl+Z and a stroke after it go on
  // without a fault; a grass stroke adds tufts inside the ring; Ctrl+S
  // writes the changed land.
  void ShapeTheLand() {
    Click(kLandButton.x, kLandButton.y);
    Press("mousemove 500 600");
    std::this_thread::sleep_for(500ms);
    ePicture flat = Shot("land");
    Stroke(500, 600, 0);
    ePicture raised = Shot("raised");
    EXPECT_GT(Changed(flat, raised, 300, 300, 700, 560), 5000) << "the raised ground drawn";
    Keep(std::move(raised));
    Press("key ctrl+z");
    std::this_thread::sleep_for(300ms);
    ePicture undone = Shot("undone");
    Stroke(500, 600, 0);
    ePicture again = Shot("raised again");
    EXPECT_GT(Changed(undone, again, 300, 300, 700, 560), 5000) << "a stroke after an undo";
    EXPECT_FALSE(program_->HasExited()) << program_->Output();
    Keep(std::move(flat));
    Keep(std::move(again));
    // Grass: the ring kept off the stroke in both pictures.
    Click(kGrassTool.x, kGrassTool.y);
    Press("mousemove 600 720");
    std::this_thread::sleep_for(500ms);
    ePicture bare = Shot("grass");
    Stroke(300, 650, 3);
    Press("mousemove 600 720");
    std::this_thread::sleep_for(500ms);
    ePicture grown = Shot("grass grown");
    EXPECT_GT(Changed(bare, grown, 240, 590, 390, 710), 200) << "tufts inside the ring";
    Keep(std::move(grown));
    const size_t mark = LogMark();
    Press("key ctrl+s");
    ASSERT_TRUE(WaitForLog("Map \"meadow\" is saved", mark)) << program_->Output();
    for (const char* file : {"map.ply", "map.grs"}) {
      EXPECT_FALSE(ReadBytes(Map("meadow") / file) == ReadBytes(Map("valley") / file)) << file << " changed";
    }
  }

  // The left button held while the pointer moves along x by `step` pixels a
  // twentieth of a second (a still pointer makes no brush step).
  void Stroke(int x, int y, int step) {
    Press("mousemove " + std::to_string(x) + " " + std::to_string(y));
    Press("mousedown 1");
    for (int i = 1; i <= 10; ++i) {
      Press("mousemove " + std::to_string(x + (step ? i * step : i % 2 * 2)) + " " + std::to_string(y));
      std::this_thread::sleep_for(50ms);
    }
    Press("mouseup 1");
    std::this_thread::sleep_for(500ms);
  }

  // Where the huts' plank walls are drawn in the level's part of the
  // screen (left of the mode buttons): how many pixels, and their mean x.
  struct eWalls {
    int count = 0;
    double x = 0.0;
  };
  static eWalls Walls(const ePicture& picture, int left = 0, int top = 40, int right = kScreenWidth - 240,
                      int bottom = kScreenHeight) {
    eWalls walls;
    double sum = 0.0;
    for (int y = top; y < bottom; y += 2) {
      for (int x = left; x < right; x += 2) {
        if (!Wall(picture.Pixel(x, y))) continue;
        ++walls.count;
        sum += x;
      }
    }
    if (walls.count > 0) walls.x = sum / walls.count;
    return walls;
  }
  // The map editor's bar: its panel's dark face below the title, and the
  // entity mode's pressed button.
  static bool BarShown(const ePicture& picture) {
    const auto face = picture.At(kScreenWidth - 100, 600);
    return face[2] > face[0] + 10 && face[0] < 80 && Chosen(picture, 0);
  }

  // The camera, on meadow as it was saved: the mouse held at the right edge
  // for a second scrolls it right (a push of 3 pixels, moved at 0.2 of
  // itself per 10 ms: about 60 pixels a second where the camera looks, so
  // the huts go left by about that); five wheel notches zoom in (the huts
  // drawn larger); the middle button dragged right turns it (the huts
  // elsewhere). The map editor's bar stands over the level all the while.
  // Then the map opened with the picker is looked at as the first level
  // was: the far hut where it was before the camera moved (the near one
  // comes back standing on the hill the land stroke raised under it).
  void LookAroundAndOpenWithThePicker() {
    Click(ModeButton(0).x, ModeButton(0).y);  // the entities mode: the mouse paints nothing
    Press("mousemove 600 450");
    std::this_thread::sleep_for(500ms);
    ePicture first = Shot("look");
    const eWalls before = Walls(first);
    ASSERT_GT(before.count, 20) << "the huts in view";
    EXPECT_TRUE(BarShown(first));

    Press("mousemove 1020 450");
    std::this_thread::sleep_for(200ms);
    const auto pushed = std::chrono::steady_clock::now();
    Press("mousemove 1023 450");
    std::this_thread::sleep_for(1s);
    Press("mousemove 600 450");
    const double held = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pushed).count();
    std::this_thread::sleep_for(300ms);
    ePicture scrolled = Shot("scrolled");
    const eWalls right = Walls(scrolled);
    const double expected = 3.0 * (held / 10.0) * 0.2;
    EXPECT_LT(right.x, before.x - expected * 0.5) << "the huts further left: the camera went right, " << before.x
                                                  << " to " << right.x << " (about " << expected << " expected)";
    EXPECT_GT(right.x, before.x - expected * 1.6) << "by about what the default speed gives";
    EXPECT_TRUE(BarShown(scrolled));
    Keep(std::move(scrolled));

    Press("mousemove 500 450");
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 5; ++i) {
      Press("click 4");
      std::this_thread::sleep_for(100ms);
    }
    std::this_thread::sleep_for(300ms);
    ePicture zoomed = Shot("zoomed");
    const eWalls nearer = Walls(zoomed);
    EXPECT_GT(nearer.count, right.count * 5 / 4) << "the huts drawn larger";
    EXPECT_TRUE(BarShown(zoomed));

    Press("mousedown 2");
    for (int x = 510; x <= 700; x += 10) {
      Press("mousemove " + std::to_string(x) + " 450");
      std::this_thread::sleep_for(30ms);
    }
    Press("mouseup 2");
    std::this_thread::sleep_for(300ms);
    ePicture turned = Shot("turned");
    EXPECT_GT(Changed(zoomed, turned, 0, 40, kScreenWidth - 240, kScreenHeight), 5000) << "the view turned";
    EXPECT_GT(std::abs(Walls(turned).x - nearer.x), 20.0) << "the huts elsewhere";
    EXPECT_TRUE(BarShown(turned));
    EXPECT_TRUE(Meadow(turned.At(100, 600))) << "the level drawn beneath the bar " << Describe(turned.At(100, 600));
    Keep(std::move(zoomed));
    Keep(std::move(turned));

    const size_t mark = LogMark();
    Press("key Escape");
    Settle();
    Click(kMenuLoad.x, kMenuLoad.y);
    Settle();
    Click(kOpenPickerOk.x, kOpenPickerOk.y);  // its name field holds "meadow"
    ASSERT_TRUE(WaitForLog("Loading map 'meadow'...ok", mark)) << program_->Output();
    Press("mousemove 600 450");
    std::this_thread::sleep_for(1s);
    ePicture opened = Shot("opened");
    const eWalls farBefore = Walls(first, kFarHut.x - 80, kFarHut.y - 60, kFarHut.x + 80, kFarHut.y + 60);
    const eWalls farAgain = Walls(opened, kFarHut.x - 80, kFarHut.y - 60, kFarHut.x + 80, kFarHut.y + 60);
    ASSERT_GT(farBefore.count, 20) << "the far hut in the first view";
    EXPECT_NEAR(farAgain.x, farBefore.x, 3.0) << "the far hut where the first view had it";
    EXPECT_NEAR(farAgain.count, farBefore.count, farBefore.count / 10 + 4) << "and as large";
    EXPECT_TRUE(BarShown(opened));
    Keep(std::move(first));
    Keep(std::move(opened));
  }

  void New() {
    Press("key Escape");
    Settle();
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
    EXPECT_TRUE(Ground(land.At(kOpenMeadow.x, kOpenMeadow.y))) << "the new land drawn " << Describe(land.At(kOpenMeadow.x, kOpenMeadow.y));
    EXPECT_TRUE(Ground(land.At(100, 300))) << Describe(land.At(100, 300));
    EXPECT_FALSE(program_->HasExited());
    Keep(std::move(land));
  }

  // The new landscape marks the new map changed: the window's close asks,
  // and "no" ends the program (the map has no name to be saved under). The
  // day goes on with the sample level started again.
  void CloseTheNewMapAndStartAgain() {
    CloseWindows();
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(program_->HasExited()) << "the changed new map asks first";
    Click(kNo.x, kNo.y);
    int status = -1;
    ASSERT_TRUE(program_->WaitForExit(status)) << "no ends the program\n" << program_->Output();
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
    ASSERT_TRUE(program_->Sync());
    Click(500, 640);
    ASSERT_TRUE(program_->Sync());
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
    // The level's named cover beside the west hut goes on with the mission.
    EXPECT_NE(saved.find("{Covers {Sector {Name \"behind_the_west_hut\"}"), std::string::npos) << saved;
  }

  void SimulateOnAndOff() {
    const std::string mission = ReadBytes(Map("valley") / "patrol.mi");
    size_t mark = LogMark();
    Press("key ctrl+Scroll_Lock");
    ASSERT_TRUE(WaitForLog("Simulation starting...ok", mark)) << program_->Output();
    std::this_thread::sleep_for(1s);  // some of the play
    ePicture play = Shot("play");
    EXPECT_GE(Sleeve(play), 12) << "the first soldier's raised arm in the play";
    mark = LogMark();
    Press("key ctrl+Scroll_Lock");
    ASSERT_TRUE(WaitForLog("Simulation finishing...ok", mark)) << program_->Output();
    ePicture back = Shot("simulate");
    EXPECT_TRUE(Meadow(back.At(kOpenMeadow.x, kOpenMeadow.y))) << "the level back " << Describe(back.At(kOpenMeadow.x, kOpenMeadow.y));
    EXPECT_EQ(Sleeve(back), 0) << "his arm at rest in the edited level";
    Keep(std::move(play));
    Keep(std::move(back));
    mark = LogMark();
    Press("key ctrl+s");
    ASSERT_TRUE(WaitForLog("Current mission saved", mark)) << program_->Output();
    EXPECT_EQ(ReadBytes(Map("valley") / "patrol.mi"), mission) << "the mission as it was before play";
  }

  // The upper hut's wall on the screen: the highest plank-wall pixel under
  // a stone roof (a tree's trunk has needles above it), and the middle of
  // the wall pixels of the rows below it.
  static ePoint UpperHut(const ePicture& picture) {
    const auto stone = [](const std::array<int, 3>& c) {
      return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 25 && c[1] > 60;
    };
    for (int y = 60; y < kScreenHeight - 40; y += 2) {
      for (int x = 0; x < kScreenWidth - 240; x += 2) {
        if (!Wall(picture.At(x, y)) || !stone(picture.At(x, y - 12))) continue;
        const eWalls wall = Walls(picture, std::max(0, x - 80), y, std::min(kScreenWidth - 240, x + 80), y + 20);
        return {static_cast<int>(wall.x), y + 8};
      }
    }
    return {kFarHut.x, kFarHut.y};
  }

  void CloseWithAnUnsavedChange() {
    // The map editor's entity mode: the far hut chosen and moved with the
    // right button, which marks the map changed. The simulation's camera
    // lifted the view over the ground while the mission ran, and the
    // designer goes on from there: the hut is where the screen shows it.
    Press("key F2");
    std::this_thread::sleep_for(300ms);
    ePicture editing = Shot("map editor again");
    const ePoint farHut = UpperHut(editing);
    Click(farHut.x, farHut.y);
    Click(kFarHutMovedTo.x, kFarHutMovedTo.y, 3);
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
    EXPECT_EQ(program_->Output().find("error"), std::string::npos) << program_->Output();
    ePicture again = Shot("again");
    EXPECT_TRUE(Meadow(again.At(kOpenMeadow.x, kOpenMeadow.y))) << Describe(again.At(kOpenMeadow.x, kOpenMeadow.y));
    EXPECT_EQ(RedMark(again), 0);
    Keep(std::move(again));
    EXPECT_EQ(ReadBytes(Map("valley") / "map"), movedMap_);
    EXPECT_EQ(movedMap_.find("{Position 700 720"), std::string::npos) << "the far hut moved " << movedMap_;
    EXPECT_NE(movedMap_.find("{Entity \"tree\" 0x4000"), std::string::npos) << "the tree placed " << movedMap_;
    const std::string mission = ReadBytes(Map("valley") / "patrol.mi");
    EXPECT_NE(mission.find("guard_post"), std::string::npos);
    EXPECT_NE(mission.find("behind_the_west_hut"), std::string::npos);
    // Unchanged: q on the terminal ends it at once.
    program_->Type("q\n");
    int status = -1;
    ASSERT_TRUE(program_->WaitForExit(status)) << program_->Output();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

 protected:
  fs::path data_;
  std::unique_ptr<eProgram> program_;
  std::string movedMap_;
};

TEST_F(DesignersDay, FromSavingToStartingAgainWithEveryEdit) {
  StartTheDay();
  if (HasFatalFailure()) return;
  for (void (DesignersDay::*step)() : {&DesignersDay::MoveDeleteAndBringBackAHut,
                                      &DesignersDay::DeleteAndBringBackTheTank, &DesignersDay::PlaceATree,
                                      &DesignersDay::Save, &DesignersDay::SaveAs, &DesignersDay::ShapeTheLand,
                                      &DesignersDay::LookAroundAndOpenWithThePicker, &DesignersDay::New,
                                      &DesignersDay::CloseTheNewMapAndStartAgain, &DesignersDay::MakeATriggerAndTwoLinkedWaypoints,
                                      &DesignersDay::SimulateOnAndOff, &DesignersDay::CloseWithAnUnsavedChange,
                                      &DesignersDay::StartAgainWithEveryEdit}) {
    (this->*step)();
    if (HasFatalFailure()) return;
  }
}

}  // namespace

}  // namespace ProgramOnADisplayTests
