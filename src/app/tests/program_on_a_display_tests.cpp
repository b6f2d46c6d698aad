// The program on a display of its own (a private Xvfb), started as
// scripts/run.sh starts it: from the sample game folder as shipped, with
// "-edit valley:patrol". The test is its user: it presses Print
// Screen, the grave key and Print Screen again, then Alt+X, as keys on the
// display (xdotool), and reads the two screenshots the program wrote into
// the user folder. The run leaves the profile "Player" behind, made on the
// first start from the sample folder's built-in "default".
//
// The first shows the level in perspective: each hut and tree where a
// pinhole of the scene camera's 32 degrees, aimed as the start flow aims it
// (from above the level's south edge at its middle), puts it, the huts'
// plank walls and stone roofs standing on the meadow in front of them, the
// trees' dark crowns, the two soldiers' blue uniforms and the tank's
// blue-grey steel on the meadow south of the huts, the sky above the far
// edge. The second shows the open
// console over the top of the level, its prompt in it, and the level below
// and beside it as before. Alt+X ends the program on its own.
//
// Skipped where Xvfb or xdotool is missing. KESTRAND_SCREENSHOTS names a
// folder to copy the two screenshots into, for a reader to look at.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/program_on_a_display.h"

namespace ProgramOnADisplayTests {

namespace {

using namespace std::chrono_literals;

class ProgramOnADisplay : public eDisplayTest {};

TEST_F(ProgramOnADisplay, ShowsTheSampleLevelInPerspectiveAndTheConsoleOverItAfterTheGraveKey) {
  const std::string sample = std::string(std::getenv("KESTRAND_SOURCE_DIR")) + "/data";
  const std::unique_ptr<eProgram> started = Start(sample, "output");
  eProgram& program = *started;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
  std::this_thread::sleep_for(2s);  // some frames of the level
  Press("mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4));
  ePicture level;
  ASSERT_TRUE(Screenshot(level)) << "Print Screen wrote no screenshot\n" << program.Output();
  Press("key grave");
  std::this_thread::sleep_for(1s);  // the frames after the key
  ePicture console;
  ASSERT_TRUE(Screenshot(console)) << "no second screenshot\n" << program.Output();
  // Alt held down as a hand holds it, pressed well before the x and let go
  // well after, as a user does.
  Press("keydown Alt_L");
  std::this_thread::sleep_for(300ms);
  Press("key x");
  std::this_thread::sleep_for(300ms);
  Press("keyup Alt_L");
  int status = -1;
  const bool quit = program.WaitForExit(status);
  if (!quit) program.Type("q\n");
  EXPECT_TRUE(quit) << "Alt+X did not end the program";
  if (quit) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << program.Output();
  }
  KeepScreenshots({&level, &console});
  // The first start on an empty documents folder made the player's profile.
  const fs::path player = Documents() / "my games" / "kestrand" / "profiles" / "player";
  for (const char* file : {"options.set", "keys.set", "settings.set", "game_progress.set"}) {
    EXPECT_TRUE(fs::is_regular_file(player / file)) << "the profile Player has no " << file;
  }
  EXPECT_TRUE(fs::is_directory(player / "save"));

  ASSERT_EQ(level.width, static_cast<uint32_t>(kScreenWidth));
  ASSERT_EQ(level.height, static_cast<uint32_t>(kScreenHeight));
  // The start flow's aim: from 35% of the level's side beyond its south
  // edge and half its side above the ground at its middle, which lies on the
  // valley's floor 4 units up, at the middle of the 1280-unit level.
  const std::array<double, 3> target{640.0, 640.0, 4.0};
  const std::array<double, 3> eye{640.0, -448.0, 644.0};
  const double fieldOfView = 32.0 * 3.14159265358979 / 180.0;
  const auto at = [&](const ePicture& picture, const std::array<double, 3>& world) {
    const ePoint p = Pinhole(eye, target, fieldOfView, picture.width, picture.height, world);
    EXPECT_TRUE(p.x >= 0 && p.x < static_cast<int>(picture.width) && p.y >= 0 &&
                p.y < static_cast<int>(picture.height))
        << p.x << "," << p.y;
    return picture.At(p.x, p.y);
  };
  const auto brown = [](const std::array<int, 3>& c) { return c[0] > c[1] + 10 && c[1] > c[2] + 10; };
  const auto grey = [](const std::array<int, 3>& c) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 25 && c[1] > 60;
  };
  const auto meadow = [](const std::array<int, 3>& c) { return c[1] > c[0] + 50 && c[1] > c[2] + 60; };
  const auto crown = [](const std::array<int, 3>& c) { return c[1] > c[0] + 15 && c[1] > c[2] + 15 && c[1] < 120; };

  // The huts at (600, 610) and (700, 720), 60 x 40 under a roof 48 high, on
  // the valley's floor about 4 units up; the trees, crowns from 15 to 80 up.
  // Points keep clear of the entities' edges and of where exactly their feet
  // meet the ground, so that they hold whether an entity stands on the
  // ground or at height 0 beneath it.
  const std::array<double, 2> huts[] = {{600, 610}, {700, 720}};
  for (const auto& hut : huts) {
    SCOPED_TRACE(testing::Message() << "the hut at " << hut[0] << ", " << hut[1]);
    const auto wall = at(level, {hut[0], hut[1] - 20, 12});
    EXPECT_TRUE(brown(wall)) << "its front wall " << Describe(wall);
    const auto roof = at(level, {hut[0], hut[1] - 12, 40});
    EXPECT_TRUE(grey(roof)) << "its roof " << Describe(roof);
    const auto ground = at(level, {hut[0], hut[1] - 34, 4});
    EXPECT_TRUE(meadow(ground)) << "the meadow in front of it " << Describe(ground);
  }
  const std::array<double, 2> trees[] = {{500, 590}, {820, 750}, {900, 860}};
  for (const auto& tree : trees) {
    SCOPED_TRACE(testing::Message() << "the tree at " << tree[0] << ", " << tree[1]);
    const auto leaves = at(level, {tree[0], tree[1], 45});
    EXPECT_TRUE(crown(leaves)) << "its crown " << Describe(leaves);
    const auto ground = at(level, {tree[0], tree[1] - 45, 4});
    EXPECT_TRUE(meadow(ground)) << "the meadow in front of it " << Describe(ground);
  }
  // The units south of the huts: soldiers of player 0 at (525, 470) and
  // (545, 455), bodies 22 high under their heads, and player 1's tank at
  // (490, 430), its hull 60 x 36 x 14 under its turret, both standing on
  // the ground there (10 to 15 up; the soldiers' points hold at height 0
  // too); points on the faces the camera sees.
  const auto blue = [](const std::array<int, 3>& c) { return c[2] > c[0] + 25 && c[2] > c[1] + 10; };
  const std::array<double, 2> soldiers[] = {{525, 470}, {545, 455}};
  for (const auto& soldier : soldiers) {
    SCOPED_TRACE(testing::Message() << "the soldier at " << soldier[0] << ", " << soldier[1]);
    const auto uniform = at(level, {soldier[0], soldier[1] - 3, 18});
    EXPECT_TRUE(blue(uniform)) << "his uniform " << Describe(uniform);
  }
  for (const double x : {470.0, 490.0, 505.0}) {
    const auto hull = at(level, {x, 415, 18});
    EXPECT_TRUE(blue(hull)) << "the tank's hull at " << x << " " << Describe(hull);
  }
  const auto sky = level.At(kScreenWidth / 2, 4);
  EXPECT_TRUE(sky[2] > 150 && sky[2] > sky[0]) << "the sky above the far edge " << Describe(sky);

  // The map editor over the level: its mode buttons (the sample folder's
  // 32-pixel pictures) stand in a column left of its 200-pixel panel at
  // the right edge; the entities mode is current, so its button shows the
  // pressed picture's amber face; land is disabled (the level has a
  // mission), so its button shows the grey face.
  const auto near = [](const std::array<int, 3>& c, const std::array<int, 3>& want) {
    return std::abs(c[0] - want[0]) < 30 && std::abs(c[1] - want[1]) < 30 && std::abs(c[2] - want[2]) < 30;
  };
  const int buttons = kScreenWidth - 200 - 32;
  EXPECT_TRUE(near(level.At(buttons + 4, 16), {200, 150, 40})) << "the pressed entities button "
                                                                << Describe(level.At(buttons + 4, 16));
  EXPECT_TRUE(near(level.At(buttons + 4, 48), {80, 80, 80})) << "the disabled land button "
                                                               << Describe(level.At(buttons + 4, 48));
  EXPECT_TRUE(meadow(level.At(buttons - 40, 300))) << "the level left of the bar";

  // The console: its face from the top of the screen down to its bottom
  // edge, 800 pixels wide, over the level; its prompt on its last row; the
  // level below it and beside it.
  const auto face = [](const std::array<int, 3>& c) {
    return std::abs(c[0] - 0x10) < 12 && std::abs(c[1] - 0x18) < 12 && std::abs(c[2] - 0x20) < 12;
  };
  EXPECT_FALSE(face(level.At(700, 100))) << "closed, the console shows no face";
  int bottom = 0;
  while (bottom < kScreenHeight && face(console.At(700, bottom))) ++bottom;
  EXPECT_GT(bottom, 150) << "the open console's face " << Describe(console.At(700, 2));
  EXPECT_LT(bottom, 330) << "15 rows and the input line";
  EXPECT_TRUE(face(console.At(30, bottom / 2)));
  EXPECT_FALSE(face(console.At(900, bottom / 2))) << "the level beside the console";
  int prompt = 0;
  for (int y = bottom - 16; y < bottom; ++y) {
    for (int x = 0; x < 12; ++x) prompt += console.Pixel(x, y)[0] > 120;
  }
  EXPECT_GT(prompt, 0) << "the prompt on the console's last row";
  const auto wall = at(console, {700, 700, 12});
  EXPECT_TRUE(brown(wall)) << "the far hut's wall below the console " << Describe(wall);
}

// The simulation as a user starts it, on a copy of the sample folder (the
// mission is saved): before it, the first soldier's red sleeve rests inside
// his body and the level shows no red; a click on the corner's "simulate"
// button starts the play, whose first trigger gives him the command
// "animation" with his wave, and a second later his raised arm shows its
// sleeve beside his head. Play ended with another click, the mission editor
// (F3) saves the mission with Ctrl+S, and the saved mission still holds the
// command.
TEST_F(ProgramOnADisplay, TheFirstSoldierRaisesHisArmOnceTheSimulationRuns) {
  const fs::path data = run_ / "waving_data";
  fs::copy(fs::path(std::getenv("KESTRAND_SOURCE_DIR")) / "data", data, fs::copy_options::recursive);
  const std::unique_ptr<eProgram> started = Start(data, "waving_output");
  eProgram& program = *started;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
  std::this_thread::sleep_for(2s);  // some frames of the level
  Press("mousemove 4 " + std::to_string(kScreenHeight / 2));
  const auto log = [&] { return ReadBytes(Log()).size(); };
  // The red sleeve's pixels in the level, left of the editor's bar and its
  // mode buttons (whose title may carry a red mark), dark as the play's
  // light leaves them: their box, and how many.
  struct eSleeve {
    int count = 0;
    int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
  };
  const auto red = [](const std::array<int, 3>& c) { return c[0] > 60 && c[0] > c[1] + 45 && c[0] > c[2] + 45; };
  const auto sleeve = [&](const ePicture& picture) {
    eSleeve found;
    for (int y = 0; y < static_cast<int>(picture.height); ++y) {
      for (int x = 0; x < kScreenWidth - 240; ++x) {
        if (!red(picture.Pixel(x, y))) continue;
        ++found.count;
        found.left = std::min(found.left, x);
        found.right = std::max(found.right, x);
        found.top = std::min(found.top, y);
        found.bottom = std::max(found.bottom, y);
      }
    }
    return found;
  };
  // The uniform's blue beside or below the sleeve: the arm is the soldier's.
  const auto uniformBelow = [](const ePicture& picture, const eSleeve& arm) {
    const auto blue = [](const std::array<int, 3>& c) { return c[2] > c[0] + 25 && c[2] > c[1] + 10; };
    for (int y = arm.top; y <= std::min(arm.bottom + 12, kScreenHeight - 1); ++y) {
      for (int x = std::max(arm.left - 12, 0); x <= std::min(arm.right + 12, kScreenWidth - 241); ++x) {
        if (blue(picture.Pixel(x, y))) return true;
      }
    }
    return false;
  };
  ePicture before;
  ASSERT_TRUE(Screenshot(before)) << "Print Screen wrote no screenshot\n" << program.Output();
  size_t mark = log();
  // The "simulate" button in the bottom right corner.
  Click(kScreenWidth - 12, kScreenHeight - 8);
  ASSERT_TRUE(program.WaitForFileText(Log().string(), "Simulation starting...ok", mark)) << program.Output();
  std::this_thread::sleep_for(1s);
  ePicture waving;
  ASSERT_TRUE(Screenshot(waving)) << "no screenshot of the play\n" << program.Output();
  mark = log();
  Click(kScreenWidth - 12, kScreenHeight - 8);
  ASSERT_TRUE(program.WaitForFileText(Log().string(), "Simulation finishing...ok", mark)) << program.Output();
  Press("key F3");
  std::this_thread::sleep_for(500ms);
  mark = log();
  Press("key ctrl+s");
  EXPECT_TRUE(program.WaitForFileText(Log().string(), "Current mission saved", mark)) << program.Output();
  Press("keydown Alt_L");
  std::this_thread::sleep_for(300ms);
  Press("key x");
  std::this_thread::sleep_for(300ms);
  Press("keyup Alt_L");
  int status = -1;
  const bool quit = program.WaitForExit(status);
  if (!quit) program.Type("q\n");
  EXPECT_TRUE(quit) << "Alt+X did not end the program";
  KeepScreenshots({&before, &waving});

  EXPECT_EQ(sleeve(before).count, 0) << "the arm rests inside the body before the play";
  const eSleeve arm = sleeve(waving);
  EXPECT_GE(arm.count, 12) << "the raised arm's sleeve beside the first soldier's head";
  EXPECT_LT(arm.right - arm.left, 20) << "one arm, not a spread of red";
  if (arm.count > 0) {
    EXPECT_TRUE(uniformBelow(waving, arm)) << "a uniform beside and below the sleeve at " << arm.left << "," << arm.top;
  }
  const std::string mission = ReadBytes(data / "resource" / "map" / "valley" / "patrol.mi");
  const size_t command = mission.find("{animation");
  ASSERT_NE(command, std::string::npos) << mission;
  EXPECT_NE(mission.find("{collage wave}", command), std::string::npos) << mission;
  EXPECT_NE(mission.find("{mids 1}", command), std::string::npos) << mission;
  // The squad "patrol" of the two soldiers, led by the first, saved back.
  const size_t squad = mission.find("{Name \"patrol\"}");
  ASSERT_NE(squad, std::string::npos) << mission;
  EXPECT_NE(mission.find("{Actors 1 2}", squad), std::string::npos) << mission;
  EXPECT_NE(mission.find("{Commander 1}", squad), std::string::npos) << mission;
}

// The tank's turret as a user sees it, on a copy of the sample folder:
// before the play, in the view the start flow aims, its barrel points along
// x and not towards either soldier, and the turret's square top shows as a
// level edge above the hull; a click on the corner's "simulate" button
// starts the play, whose third trigger gives the tank the command
// "actor_fire" at the two soldiers, and a screenshot of the play shows the
// turret's top edge slanted: turned off the hull's axis. The play runs
// until the second click ends it.
TEST_F(ProgramOnADisplay, TheTanksBarrelPointsAlongXUntilThePlayGivesItsFireCommand) {
  const fs::path data = run_ / "turret_data";
  fs::copy(fs::path(std::getenv("KESTRAND_SOURCE_DIR")) / "data", data, fs::copy_options::recursive);
  // The start flow's aim, as in the first test.
  const std::array<double, 3> target{640.0, 640.0, 4.0};
  const std::array<double, 3> eye{640.0, -448.0, 644.0};
  const double fieldOfView = 32.0 * 3.14159265358979 / 180.0;
  const auto on = [&](const std::array<double, 3>& world) {
    return Pinhole(eye, target, fieldOfView, kScreenWidth, kScreenHeight, world);
  };
  // The tank at (490, 430) on ground 11 up; its barrel 17 to 21 above it,
  // 14 to 44 from the turret's axis. A point 38 along the barrel in a
  // heading (degrees), past the hull's edge in each heading used here.
  const auto barrel = [&](double heading) {
    const double a = heading * 3.14159265358979 / 180.0;
    return on({490 + 38 * std::cos(a), 430 + 38 * std::sin(a), 30});
  };
  // The soldiers' headings from the tank: (525, 470) and (545, 455).
  const double headings[] = {std::atan2(40.0, 35.0) * 180.0 / 3.14159265358979,
                             std::atan2(25.0, 55.0) * 180.0 / 3.14159265358979};
  // The tank's blue-grey steel, and not the soldiers' deeper uniform blue.
  const auto steel = [](const std::array<int, 3>& c) {
    return c[2] > c[0] + 25 && c[2] > c[1] + 10 && c[1] * 100 > c[2] * 55;
  };
  const std::unique_ptr<eProgram> started = Start(data, "turret_output");
  eProgram& program = *started;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
  std::this_thread::sleep_for(2s);  // some frames of the level
  // The pointer rests over the editor's bar: at the level's edge it would
  // scroll the view.
  const std::string rest = "mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4);
  Press(rest);
  ePicture before;
  ASSERT_TRUE(Screenshot(before)) << "Print Screen wrote no screenshot\n" << program.Output();
  size_t mark = ReadBytes(Log()).size();
  Click(kScreenWidth - 12, kScreenHeight - 8);
  ASSERT_TRUE(program.WaitForFileText(Log().string(), "Simulation starting...ok", mark)) << program.Output();
  Press(rest);
  ePicture starting;
  ASSERT_TRUE(Screenshot(starting)) << "no screenshot as the play starts\n" << program.Output();
  // The play's camera moves as it starts, so the tank is found on each
  // picture: the rightmost steel left of the editor's panel in the lower
  // half of the screen is its hull's right corner (the soldiers stand left
  // of it, the sky is above). Above its hull, 28 to 80 pixels left of that
  // corner, the turret's top edge: level while the turret is square to the
  // hull, slanted once it has turned. The slope of a least-squares line
  // through the edge's heights, the heights' spread, and how many columns
  // rise above the hull.
  struct eTurretTop {
    int columns = 0;
    int spread = 0;
    double slope = 0.0;
  };
  const auto turretTop = [&](const ePicture& picture) {
    eTurretTop top;
    const int width = std::min(static_cast<int>(picture.width), kScreenWidth - 204);
    const int height = static_cast<int>(picture.height);
    const auto isSteel = [&](int x, int y) { return steel(picture.Pixel(x, y)); };
    int right = -1;
    for (int y = height / 2; y < height; ++y) {
      for (int x = width - 1; x > right; --x) {
        if (isSteel(x, y)) right = x;
      }
    }
    if (right < 80) return top;
    int bottom = -1;
    for (int y = height / 2; y < height; ++y) {
      for (int x = right - 80; x <= right; ++x) {
        if (isSteel(x, y)) bottom = y;
      }
    }
    // Each column's steel height above the tank's lowest row.
    std::array<int, 81> rise{};
    for (int d = 0; d <= 80; ++d) {
      rise[d] = -1;
      for (int y = std::max(bottom - 120, 0); y <= bottom; ++y) {
        if (isSteel(right - d, y)) {
          rise[d] = bottom - y;
          break;
        }
      }
    }
    std::vector<int> hull(rise.begin() + 12, rise.begin() + 28);
    std::sort(hull.begin(), hull.end());
    const int level = hull[hull.size() / 2];
    double sumD = 0, sumV = 0, sumDD = 0, sumDV = 0;
    int highest = 0, lowest = 1 << 20;
    for (int d = 28; d <= 80; ++d) {
      if (rise[d] < level + 4) continue;
      ++top.columns;
      sumD += d;
      sumV += rise[d];
      sumDD += static_cast<double>(d) * d;
      sumDV += static_cast<double>(d) * rise[d];
      highest = std::max(highest, rise[d]);
      lowest = std::min(lowest, rise[d]);
    }
    if (top.columns < 2) return top;
    const double n = top.columns;
    top.slope = (n * sumDV - sumD * sumV) / (n * sumDD - sumD * sumD);
    top.spread = highest - lowest;
    return top;
  };
  // Turned: an edge that rises over several rows. A turret held fixed
  // stays within a slope of 0.02 and a spread of 1 in the play's pictures;
  // a busy machine may catch the turn early, at a slope of 0.07, and one
  // turned towards the nearer soldiers shows 0.039 with a spread of 8.
  const auto slanted = [](const eTurretTop& top) {
    return top.columns >= 10 && std::abs(top.slope) > 0.03 && top.spread >= 4;
  };
  const auto describe = [](const eTurretTop& top) {
    return std::to_string(top.columns) + " columns above the hull, spread " + std::to_string(top.spread) +
           ", slope " + std::to_string(top.slope);
  };
  // The turret turns from the start of the play and may swing between the
  // soldiers: screenshots until one shows it turned, while the 8 s of the
  // command last.
  ePicture turned;
  eTurretTop seen;
  for (const auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
    ASSERT_TRUE(Screenshot(turned)) << "no screenshot of the play\n" << program.Output();
    seen = turretTop(turned);
    if (slanted(seen)) break;
  }
  mark = ReadBytes(Log()).size();
  Click(kScreenWidth - 12, kScreenHeight - 8);
  EXPECT_TRUE(program.WaitForFileText(Log().string(), "Simulation finishing...ok", mark)) << program.Output();
  Press("keydown Alt_L");
  std::this_thread::sleep_for(300ms);
  Press("key x");
  std::this_thread::sleep_for(300ms);
  Press("keyup Alt_L");
  int status = -1;
  const bool quit = program.WaitForExit(status);
  if (!quit) program.Type("q\n");
  EXPECT_TRUE(quit) << "Alt+X did not end the program";
  KeepScreenshots({&before, &starting, &turned});

  // Before the play: the barrel's steel along x, none on the lines to the
  // soldiers.
  const ePoint along = barrel(0);
  EXPECT_TRUE(steel(before.At(along.x, along.y))) << "the barrel along x before the play "
                                                  << Describe(before.At(along.x, along.y));
  for (const double heading : headings) {
    const ePoint p = barrel(heading);
    EXPECT_FALSE(steel(before.At(p.x, p.y))) << "no barrel at " << heading << " degrees before the play "
                                              << Describe(before.At(p.x, p.y));
  }
  const eTurretTop square = turretTop(before);
  EXPECT_GE(square.columns, 20) << "the turret's top above the hull before the play: " << describe(square);
  EXPECT_LT(std::abs(square.slope), 0.04) << "level before the play: " << describe(square);
  EXPECT_LE(square.spread, 2) << "level before the play: " << describe(square);
  EXPECT_TRUE(slanted(seen)) << "the turret turned in the play: " << describe(seen) << " in " << turned.name;
  // The program found the gun and its shells.
  EXPECT_EQ(program.Output().find("Stuff 'tank_gun' not found"), std::string::npos) << program.Output();
}

// The lines of light text (every channel above 160) in a box of a picture:
// each line's rows and its left and right ends; lines are parted by three
// rows or more without text (an underscore stands a row below its word).
struct eTextLine {
  int top = 0, bottom = 0, left = kScreenWidth, right = -1;
};
bool Light(const std::array<int, 3>& c) { return c[0] > 160 && c[1] > 160 && c[2] > 160; }
std::vector<eTextLine> TextLines(const ePicture& picture, int left, int top, int right, int bottom) {
  std::vector<eTextLine> lines;
  int blank = 3;
  for (int y = top; y < bottom; ++y) {
    eTextLine row;
    for (int x = left; x < right; ++x) {
      if (!Light(picture.Pixel(x, y))) continue;
      row.left = std::min(row.left, x);
      row.right = std::max(row.right, x);
    }
    if (row.right < 0) {
      ++blank;
      continue;
    }
    if (blank >= 3) lines.push_back({y, y, row.left, row.right});
    blank = 0;
    eTextLine& line = lines.back();
    line.bottom = y;
    line.left = std::min(line.left, row.left);
    line.right = std::max(line.right, row.right);
  }
  return lines;
}
// The light pixels of each column of a line's last word (the text after its
// last gap of 4 columns or more), from its first column.
std::vector<int> LastWordColumns(const ePicture& picture, const eTextLine& line) {
  std::vector<int> columns;
  int gap = 0;
  for (int x = line.left; x <= line.right; ++x) {
    int count = 0;
    for (int y = line.top; y <= line.bottom; ++y) count += Light(picture.Pixel(x, y));
    if (count == 0) {
      ++gap;
      continue;
    }
    if (gap >= 4) columns.clear();
    for (; gap > 0 && !columns.empty(); --gap) columns.push_back(0);
    gap = 0;
    columns.push_back(count);
  }
  return columns;
}

// The mission editor's squad bar as a user opens it, on the sample folder as
// shipped: F3 opens the mission editor, a click on its third mode button
// ("se_squad_manager") shows the squad bar, whose list holds one row, the
// mission's squad "patrol": its word's columns of light pixels are those of
// the word the panel's title ("Mission: patrol") ends with, within the
// JPEG's noise (the names "guards" and "patrul" were seen to fail it). A
// click on the row
// chooses it and lists its members below: the two soldiers, the first its
// commander.
TEST_F(ProgramOnADisplay, TheMissionEditorsSquadBarListsThePatrolAndItsTwoSoldiers) {
  const std::string sample = std::string(std::getenv("KESTRAND_SOURCE_DIR")) + "/data";
  const std::unique_ptr<eProgram> started = Start(sample, "squad_output");
  eProgram& program = *started;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
  ASSERT_TRUE(program.Sync()) << program.Output();
  // The pointer rests over the panel: at the level's edge it would scroll
  // the view.
  const std::string rest = "mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4);
  Press(rest);
  Press("key F3");
  ASSERT_TRUE(program.Sync()) << program.Output();
  // The mode buttons stand in a column of 32-pixel squares left of the
  // editor's 200-pixel panel; the squad bar's is the third.
  Click(kScreenWidth - 200 - 16, 16 + 32 * 2);
  // The pointer off the button, whose tip would stand over the list.
  Press(rest);
  ASSERT_TRUE(program.Sync()) << program.Output();
  ePicture bar;
  ASSERT_TRUE(Screenshot(bar)) << program.Output();
  // The list's first row.
  Click(850, 47);
  Press(rest);
  ASSERT_TRUE(program.Sync()) << program.Output();
  ePicture chosen;
  ASSERT_TRUE(Screenshot(chosen)) << program.Output();
  KeepScreenshots({&bar, &chosen});
  Press("keydown Alt_L");
  std::this_thread::sleep_for(300ms);
  Press("key x");
  std::this_thread::sleep_for(300ms);
  Press("keyup Alt_L");
  int status = -1;
  const bool quit = program.WaitForExit(status);
  if (!quit) program.Type("q\n");
  EXPECT_TRUE(quit) << "Alt+X did not end the program";

  // The panel's title, and the squads' list below its caption "Squads:".
  const std::vector<eTextLine> title = TextLines(bar, kScreenWidth - 196, 3, kScreenWidth - 4, 17);
  const auto where = [](const std::vector<eTextLine>& lines) {
    std::string text;
    for (const eTextLine& line : lines) {
      text += " (" + std::to_string(line.left) + "," + std::to_string(line.top) + ")-(" + std::to_string(line.right) +
              "," + std::to_string(line.bottom) + ")";
    }
    return text;
  };
  ASSERT_EQ(title.size(), 1u) << "the panel's title:" << where(title);
  const std::vector<eTextLine> squads = TextLines(bar, kScreenWidth - 196, 41, kScreenWidth - 4, 276);
  ASSERT_EQ(squads.size(), 1u) << "one squad listed:" << where(squads);
  EXPECT_LT(squads[0].bottom, 56) << "in the list's first row";
  const std::vector<int> word = LastWordColumns(bar, title[0]);
  const std::vector<int> listed = LastWordColumns(bar, squads[0]);
  int differ = 0;
  for (size_t i = 0; i < std::max(word.size(), listed.size()); ++i) {
    differ += std::abs((i < word.size() ? word[i] : 0) - (i < listed.size() ? listed[i] : 0));
  }
  int light = 0;
  for (const int count : word) light += count;
  EXPECT_GE(word.size(), 25u) << "the title's last word";
  EXPECT_LE(differ * 5, light) << "the listed squad reads as the title's \"patrol\": "
                               << testing::PrintToString(listed) << " against " << testing::PrintToString(word);

  // Chosen: its row lit, and below it the squad's members.
  const auto lit = chosen.At(kScreenWidth - 100, 47);
  EXPECT_TRUE(lit[2] > lit[0] + 60) << "the chosen row " << Describe(lit);
  const std::vector<eTextLine> properties = TextLines(chosen, kScreenWidth - 196, 311, kScreenWidth - 60, 545);
  ASSERT_GE(properties.size(), 4u) << "the actors, the commander and two members:" << where(properties);
  // Lines 3 and 4: "1 (unit_soldier)" and "2 (unit_soldier)", of one width.
  EXPECT_NEAR(properties[2].right - properties[2].left, properties[3].right - properties[3].left, 2) << where(properties);
  EXPECT_GT(properties[2].right - properties[2].left, 70) << "a member's number and name";
  // The commander's value beside its name: one digit.
  const std::vector<eTextLine> commander =
      TextLines(chosen, kScreenWidth - 56, properties[1].top - 2, kScreenWidth - 4, properties[1].bottom + 2);
  ASSERT_EQ(commander.size(), 1u) << "the commander's number:" << where(commander);
  EXPECT_LT(commander[0].right - commander[0].left, 9) << "one digit";
}

// The tank's engine destroyed from the console, as a user does it, on a
// copy of the sample folder: the tank chosen with a click in the map
// editor's entities mode, the grave key, "g_component destroy engine" and
// Enter typed, the grave key again. The next screenshot shows the tank in
// its destroyed look: its hull in the destroyed sibling's burnt steel, its
// turret as before. Ctrl+S saves the map with the engine destroyed, and
// the program started again on the folder shows the dark hull at once.
TEST_F(ProgramOnADisplay, TheTanksEngineDestroyedOnTheConsoleDarkensItsHullAndStaysSoInTheSavedMap) {
  const fs::path data = run_ / "engine_data";
  fs::copy(fs::path(std::getenv("KESTRAND_SOURCE_DIR")) / "data", data, fs::copy_options::recursive);
  // The start flow's aim, as in the first test.
  const std::array<double, 3> target{640.0, 640.0, 4.0};
  const std::array<double, 3> eye{640.0, -448.0, 644.0};
  const double fieldOfView = 32.0 * 3.14159265358979 / 180.0;
  const auto on = [&](const std::array<double, 3>& world) {
    return Pinhole(eye, target, fieldOfView, kScreenWidth, kScreenHeight, world);
  };
  // The tank at (490, 430) on ground 10 to 15 up: points on its hull's
  // front face (60 x 36 x 14) and on its turret's above it.
  const std::array<double, 3> hull[] = {{470, 415, 18}, {490, 415, 18}, {505, 415, 18}};
  const std::array<double, 3> turret{490, 421, 33};
  const auto brightness = [](const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; };
  const auto blue = [](const std::array<int, 3>& c) { return c[2] > c[0] + 25 && c[2] > c[1] + 10; };
  const auto dark = [&](const std::array<int, 3>& c, const std::array<int, 3>& before) {
    return brightness(c) * 2 < brightness(before) && c[2] >= c[0];
  };
  const auto quit = [&](eProgram& program) {
    Press("keydown Alt_L");
    std::this_thread::sleep_for(300ms);
    Press("key x");
    std::this_thread::sleep_for(300ms);
    Press("keyup Alt_L");
    int status = -1;
    const bool ended = program.WaitForExit(status);
    if (!ended) program.Type("q\n");
    EXPECT_TRUE(ended) << "Alt+X did not end the program";
  };

  ePicture before;
  ePicture destroyed;
  {
    const std::unique_ptr<eProgram> started = Start(data, "engine_output");
    eProgram& program = *started;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
    std::this_thread::sleep_for(2s);  // some frames of the level
    Press("mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4));
    ASSERT_TRUE(Screenshot(before)) << "Print Screen wrote no screenshot\n" << program.Output();
    const ePoint tank = on({490, 415, 18});
    Click(tank.x, tank.y);
    Press("key grave");
    std::this_thread::sleep_for(500ms);
    TypeKeys("'g_component destroy engine'");
    Press("key Return");
    std::this_thread::sleep_for(300ms);
    Press("key grave");
    Press("mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(Screenshot(destroyed)) << "no screenshot after the command\n" << program.Output();
    const size_t mark = ReadBytes(Log()).size();
    Press("key ctrl+s");
    EXPECT_TRUE(program.WaitForFileText(Log().string(), "Map \"valley\" is saved", mark)) << program.Output();
    quit(program);
    EXPECT_EQ(program.Output().find("Can't find component"), std::string::npos) << program.Output();
  }
  KeepScreenshots({&before, &destroyed});
  for (const auto& point : hull) {
    SCOPED_TRACE(testing::Message() << "the hull at " << point[0] << ", " << point[1] << ", " << point[2]);
    const ePoint p = on(point);
    EXPECT_TRUE(blue(before.At(p.x, p.y))) << "before " << Describe(before.At(p.x, p.y));
    EXPECT_TRUE(dark(destroyed.At(p.x, p.y), before.At(p.x, p.y)))
        << "destroyed " << Describe(destroyed.At(p.x, p.y)) << " after " << Describe(before.At(p.x, p.y));
  }
  const ePoint top = on(turret);
  EXPECT_TRUE(blue(destroyed.At(top.x, top.y))) << "the turret keeps its steel " << Describe(destroyed.At(top.x, top.y));
  EXPECT_LT(std::abs(brightness(destroyed.At(top.x, top.y)) - brightness(before.At(top.x, top.y))), 60)
      << Describe(destroyed.At(top.x, top.y)) << " after " << Describe(before.At(top.x, top.y));
  const std::string map = ReadBytes(data / "resource" / "map" / "valley" / "map");
  const size_t tank = map.find("{Entity \"unit_tank\"");
  ASSERT_NE(tank, std::string::npos) << map;
  const std::string block = map.substr(tank, map.find("\n\t}", tank) - tank);
  EXPECT_NE(block.find("{Component \"engine\" {State destroyed}}"), std::string::npos) << block;

  // Opened again: the engine is still destroyed, the hull still dark.
  ForgetScreenshots();
  ePicture reopened;
  {
    const std::unique_ptr<eProgram> started = Start(data, "engine_again_output");
    eProgram& program = *started;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
    std::this_thread::sleep_for(2s);
    Press("mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4));
    ASSERT_TRUE(Screenshot(reopened)) << "no screenshot of the map opened again\n" << program.Output();
    quit(program);
  }
  KeepScreenshots({&reopened});
  for (const auto& point : hull) {
    const ePoint p = on(point);
    EXPECT_TRUE(dark(reopened.At(p.x, p.y), before.At(p.x, p.y)))
        << "opened again, the hull at " << point[0] << " " << Describe(reopened.At(p.x, p.y));
  }
}

// The terrain mode's height bar as a user opens it, on the sample folder as
// shipped, the map "valley" opened without its mission (with a mission the
// terrain mode is disabled): a click on the second mode button opens the
// land editor's bar, whose height tool is current, so the height bar stands
// below it with its "Heightmap Level" box. The pointer rests on the box and
// its wheel chooses level 3: the hint above the pointer, a light face with
// dark text, names the tank's profile, to which that slope class costs 1
// while the steepest closes it ("tank(1)"). More turns choose the last
// level, 14, the steepest, which closes the tank and leaves no profile to
// name: the hint goes and the bar shows under the pointer again. The profiles loaded without a
// pathfinding warning. (The hint hides by itself 4 s after it shows, which
// is never before 4.5 s after the pointer came to rest: the second
// screenshot is taken before then, or the test cannot tell the two apart.)
TEST_F(ProgramOnADisplay, TheHeightBarsLevelHintNamesTheProfilesThatLevelSuitsAndIsEmptyWhereNone) {
  const std::string sample = std::string(std::getenv("KESTRAND_SOURCE_DIR")) + "/data";
  const std::unique_ptr<eProgram> started = Start(sample, "hint_output", {"-edit", "valley"});
  eProgram& program = *started;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
  ASSERT_TRUE(program.Sync()) << program.Output();
  const std::string rest = "mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4);
  Press(rest);
  // The terrain mode's button, the second in the column left of the panel.
  Click(kScreenWidth - 200 - 16, 16 + 32);
  Press(rest);
  ASSERT_TRUE(program.Sync()) << program.Output();
  // The level box's left part, right of the panel's edge, below the
  // "heightmap" check box.
  const ePoint box{kScreenWidth - 200 + 20, 240};
  Press("mousemove " + std::to_string(box.x) + " " + std::to_string(box.y));
  const auto rested = std::chrono::steady_clock::now();
  // Up to level 0 whatever the box showed, then down to level 3.
  Press("click --repeat 16 --delay 15 4");
  for (int step = 0; step < 3; ++step) Press("click 5");
  ASSERT_TRUE(program.Sync()) << program.Output();

  // The hint's place: its bottom edge 5 pixels above the pointer, its left
  // edge at the pointer. Its face is light and yellowish (the bar's own
  // light text is grey), its text dark on it.
  struct eHintSeen {
    int face = 0;
    int ink = 0;
    int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
  };
  const auto look = [&](const ePicture& picture) {
    eHintSeen seen;
    const auto face = [](const std::array<int, 3>& c) { return c[0] > 200 && c[1] > 180 && c[2] > 120 && c[0] > c[2] + 25; };
    for (int y = box.y - 60; y < box.y - 4; ++y) {
      for (int x = box.x - 2; x < box.x + 100; ++x) {
        if (!face(picture.Pixel(x, y))) continue;
        ++seen.face;
        seen.left = std::min(seen.left, x);
        seen.right = std::max(seen.right, x);
        seen.top = std::min(seen.top, y);
        seen.bottom = std::max(seen.bottom, y);
      }
    }
    for (int y = seen.top + 2; y < seen.bottom - 1; ++y) {
      for (int x = seen.left + 2; x < seen.right - 1; ++x) {
        const std::array<int, 3> c = picture.Pixel(x, y);
        seen.ink += c[0] < 130 && c[1] < 130 && c[2] < 130;
      }
    }
    return seen;
  };
  // The hint comes after its show delay: screenshots until it shows.
  ePicture named;
  eHintSeen hint;
  for (const auto end = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < end;) {
    ASSERT_TRUE(Screenshot(named)) << program.Output();
    hint = look(named);
    if (hint.face > 0) break;
  }
  // Down to the last level, 14, however many turns one frame merges.
  Press("click --repeat 14 --delay 40 5");
  ASSERT_TRUE(program.Sync()) << program.Output();
  ePicture none;
  ASSERT_TRUE(Screenshot(none)) << program.Output();
  const auto looked = std::chrono::steady_clock::now();
  KeepScreenshots({&named, &none});
  Press("keydown Alt_L");
  std::this_thread::sleep_for(300ms);
  Press("key x");
  std::this_thread::sleep_for(300ms);
  Press("keyup Alt_L");
  int status = -1;
  const bool quit = program.WaitForExit(status);
  if (!quit) program.Type("q\n");
  EXPECT_TRUE(quit) << "Alt+X did not end the program";

  const auto where = [](const eHintSeen& seen) {
    return std::to_string(seen.face) + " face pixels in (" + std::to_string(seen.left) + "," + std::to_string(seen.top) +
           ")-(" + std::to_string(seen.right) + "," + std::to_string(seen.bottom) + "), " + std::to_string(seen.ink) +
           " of ink";
  };
  // "tank(1)": a box some 50 pixels wide over a line of text.
  EXPECT_GT(hint.right - hint.left, 35) << "the hint at level 3: " << where(hint);
  EXPECT_LT(hint.bottom, box.y - 4) << where(hint);
  EXPECT_GE(hint.left, box.x - 1) << where(hint);
  EXPECT_GT(hint.ink, 40) << "the hint's text: " << where(hint);
  const eHintSeen empty = look(none);
  EXPECT_EQ(empty.face, 0) << "no hint at level 14: " << where(empty);
  EXPECT_LT(looked - rested, 4500ms) << "too slow to tell the level's empty hint from the hint's own timeout";
  for (const char* warning : {"Pather:", "Profile:", "unknown pid", "pather.set"}) {
    EXPECT_EQ(program.Output().find(warning), std::string::npos) << warning << "\n" << program.Output();
  }
}


// The tank's path network as a user looks at it, on a copy of the sample
// folder (the dump's files land in the program's working folder): the grave
// key, "dbg_pnetDump 1" and Enter typed into the console write
// network-dump.log and cost-map.tga beside the game data and log "dump
// done", and "dbg_pnetCheck" finds the network's cross references whole.
// The tank may cross a hut at a cost of 5000 (the key tree's kind
// "hut"), so a node whose centre stands inside a hut's footprint carries
// that cost, and only nodes inside a hut's footprint grown by the tank's
// half width (2.5 m, 50 units, and 0.1) carry it; each hut has such nodes.
TEST_F(ProgramOnADisplay, TheConsolesNetworkDumpShowsBothHutsInTheTanksNetwork) {
  const fs::path data = run_ / "network_data";
  fs::copy(fs::path(std::getenv("KESTRAND_SOURCE_DIR")) / "data", data, fs::copy_options::recursive);
  ASSERT_FALSE(fs::exists(data / "network-dump.log"));
  ASSERT_FALSE(fs::exists(data / "cost-map.tga"));
  const std::unique_ptr<eProgram> started = Start(data, "network_output");
  eProgram& program = *started;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
  std::this_thread::sleep_for(2s);  // some frames of the level
  const size_t mark = ReadBytes(Log()).size();
  Press("key grave");
  std::this_thread::sleep_for(500ms);
  TypeKeys("'dbg_pnetDump 1'");
  Press("key Return");
  std::this_thread::sleep_for(300ms);
  Press("key grave");
  EXPECT_TRUE(program.WaitForFileText(Log().string(), "dump done", mark)) << program.Output();
  // The network's cross references hold with the huts in it.
  Press("key grave");
  std::this_thread::sleep_for(500ms);
  TypeKeys("'dbg_pnetCheck'");
  Press("key Return");
  std::this_thread::sleep_for(300ms);
  Press("key grave");
  EXPECT_TRUE(program.WaitForFileText(Log().string(), "network 1 ok", mark)) << ReadBytes(Log());
  Press("keydown Alt_L");
  std::this_thread::sleep_for(300ms);
  Press("key x");
  std::this_thread::sleep_for(300ms);
  Press("keyup Alt_L");
  int status = -1;
  const bool quit = program.WaitForExit(status);
  if (!quit) program.Type("q\n");
  EXPECT_TRUE(quit) << "Alt+X did not end the program";
  EXPECT_EQ(ReadBytes(Log()).find("atom not found"), std::string::npos) << ReadBytes(Log());

  // The cost map: the 18-byte header of an 8-bit grey picture and a byte
  // for each tile of the level's 128 x 128.
  const std::string costs = ReadBytes(data / "cost-map.tga");
  ASSERT_EQ(costs.size(), 18u + 128u * 128u) << "cost-map.tga in the working folder";
  EXPECT_EQ(costs[2], 3) << "a grey picture";
  EXPECT_EQ(costs[16], 8) << "of one byte a pixel";

  // The huts' footprints, 60 x 40 about (600, 610) and (700, 720).
  struct eHut {
    double x, y;
    int costly = 0;
  };
  eHut huts[] = {{600, 610}, {700, 720}};
  const auto inside = [](const eHut& hut, double x, double y, double grown) {
    return std::abs(x - hut.x) <= 30 + grown && std::abs(y - hut.y) <= 20 + grown;
  };
  const std::string dump = ReadBytes(data / "network-dump.log");
  ASSERT_FALSE(dump.empty()) << "network-dump.log in the working folder";
  int nodes = 0;
  size_t at = 0;
  for (size_t end; (end = dump.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = dump.substr(at, end - at);
    int index = 0;
    double cost = 0, x = 0, y = 0;
    if (std::sscanf(line.c_str(), "node #%d cost %lf center %lf %lf", &index, &cost, &x, &y) != 4) continue;
    ++nodes;
    SCOPED_TRACE(line);
    bool inOutline = false;
    for (eHut& hut : huts) {
      EXPECT_FALSE(inside(hut, x, y, 0) && cost < 5000) << "a node of the plain ground's cost in a hut's footprint";
      if (!inside(hut, x, y, 50.1 + 0.01)) continue;
      inOutline = true;
      hut.costly += cost >= 5000;
    }
    EXPECT_FALSE(cost >= 5000 && !inOutline) << "a hut's cost outside every hut's grown footprint";
  }
  EXPECT_GT(nodes, 4) << dump.substr(0, 400);
  for (const eHut& hut : huts) EXPECT_GT(hut.costly, 0) << "no node of the hut at " << hut.x << ", " << hut.y;
}

// --- The editor desktop across runs -----------------------------------------------------------

// The editor desktop file the quit wrote into the profile's folder (empty
// when there is none).
fs::path DesktopFile(const fs::path& documents) {
  for (const auto& entry : fs::recursive_directory_iterator(documents)) {
    if (entry.path().filename() == "editor_desktop.set") return entry.path();
  }
  return {};
}

class ProgramOnADisplayTwice : public ProgramOnADisplay {
 protected:
  // Alt+X, and the program ended.
  void Quit(eProgram& program) {
    Press("keydown Alt_L");
    std::this_thread::sleep_for(300ms);
    Press("key x");
    std::this_thread::sleep_for(300ms);
    Press("keyup Alt_L");
    int status = -1;
    const bool ended = program.WaitForExit(status);
    if (!ended) program.Type("q\n");
    EXPECT_TRUE(ended) << "Alt+X did not end the program";
  }
  // A copy of the shipped data started twice, a screenshot of the level each
  // time with the pointer in the corner: first as shipped, then with the
  // console variable's setting (a "set" item of the editor desktop, which
  // the first quit wrote) put into the desktop; the runs' outputs are named
  // after `name`. The caller returns on a fatal failure.
  void ShootWithoutAndWithSetting(const std::string& name, const std::string& setting, ePicture& without,
                                  ePicture& with) {
    const fs::path data = run_ / (name + "_data");
    fs::copy(fs::path(std::getenv("KESTRAND_SOURCE_DIR")) / "data", data, fs::copy_options::recursive);
    const auto shoot = [&](const std::string& run, ePicture& picture) {
      const std::unique_ptr<eProgram> started = Start(data, run);
      eProgram& program = *started;
      ASSERT_TRUE(program.Started());
      ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
      std::this_thread::sleep_for(2s);  // some frames of the level
      Press("mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4));
      ASSERT_TRUE(Screenshot(picture)) << "Print Screen wrote no screenshot\n" << program.Output();
      Quit(program);
    };
    shoot(name + "_off_output", without);
    if (HasFatalFailure()) return;
    const fs::path desktop = DesktopFile(Documents());
    ASSERT_FALSE(desktop.empty()) << "no editor_desktop.set below " << Documents();
    std::string text = ReadBytes(desktop);
    const size_t head = text.find("editor_desktop");
    ASSERT_NE(head, std::string::npos) << text;
    text.insert(head + std::string("editor_desktop").size(), " {set {" + setting + "}}");
    {
      std::FILE* file = std::fopen(desktop.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
    ForgetScreenshots();
    shoot(name + "_on_output", with);
    if (HasFatalFailure()) return;
    KeepScreenshots({&without, &with});
  }
  // The console opened, a line typed or recalled, Return, the console shut.
  void Console(const std::string& keys) {
    Press("key grave");
    std::this_thread::sleep_for(500ms);
    if (keys == "Up") {
      Press("key Up");
    } else {
      TypeKeys("'" + keys + "'");
    }
    std::this_thread::sleep_for(200ms);
    Press("key Return");
    std::this_thread::sleep_for(300ms);
    Press("key grave");
  }
};

// A command typed on the console is still in its history after Alt+X and a
// second start: Up brings it back and Return enters it again. The quit
// wrote the editor desktop into the profile's folder.
TEST_F(ProgramOnADisplayTwice, TheConsoleHistorySurvivesAQuitAndASecondStart) {
  const fs::path data = run_ / "history_data";
  fs::copy(fs::path(std::getenv("KESTRAND_SOURCE_DIR")) / "data", data, fs::copy_options::recursive);
  {
    const std::unique_ptr<eProgram> started = Start(data, "history_output");
    eProgram& program = *started;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
    std::this_thread::sleep_for(1s);
    const size_t mark = ReadBytes(Log()).size();
    Console("dbg_pnetCheck");
    EXPECT_TRUE(program.WaitForFileText(Log().string(), "network 1 ok", mark)) << ReadBytes(Log());
    Quit(program);
  }
  const fs::path desktop = DesktopFile(Documents());
  ASSERT_FALSE(desktop.empty()) << "no editor_desktop.set below " << Documents();
  const std::string text = ReadBytes(desktop);
  EXPECT_NE(text.find("dbg_pnetCheck"), std::string::npos) << text;

  const std::unique_ptr<eProgram> started = Start(data, "history_again_output");
  eProgram& program = *started;
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
  std::this_thread::sleep_for(1s);
  const size_t mark = ReadBytes(Log()).size();
  Console("Up");
  // The recalled line is echoed as it was typed, and runs again.
  EXPECT_TRUE(program.WaitForFileText(Log().string(), "> dbg_pnetCheck", mark))
      << "Up and Return did not bring the command of the first run back\n"
      << ReadBytes(Log()).substr(mark);
  EXPECT_TRUE(program.WaitForFileText(Log().string(), "network 1 ok", mark))
      << "the recalled command did not run\n"
      << ReadBytes(Log()).substr(mark);
  Quit(program);
  EXPECT_EQ(ReadBytes(Log()).find("is corrupted"), std::string::npos) << ReadBytes(Log());
}

// The pathfinding areas' outlines, which only the console variable
// v_gridArea draws, kept in the editor desktop's console variables: the
// second start, with "{v_gridarea 1}" in the desktop's "set" block, draws
// the huts' outlines (pure red, green or blue lines about their footprints)
// that the first start, without it, does not.
TEST_F(ProgramOnADisplayTwice, TheGridAreaKeptInTheDesktopOutlinesTheHuts) {
  ePicture plain;
  ePicture outlined;
  ShootWithoutAndWithSetting("grid", "v_gridarea 1", plain, outlined);
  if (HasFatalFailure()) return;

  // The huts, 60 x 40 about (600, 610) and (700, 720), on ground 10 to 15
  // up, have their areas' outlines about 50 beyond the footprints: walking
  // out of a hut's middle across each side, the second picture meets a
  // line the first does not show (the JPEG smears a thin line's colour into
  // the meadow's, so the line is found as a change from the first picture;
  // the hut itself, where the walk starts, is the same in both).
  const std::array<double, 3> target{640.0, 640.0, 4.0};
  const std::array<double, 3> eye{640.0, -448.0, 644.0};
  const double fieldOfView = 32.0 * 3.14159265358979 / 180.0;
  const auto changed = [&](int x, int y) {
    const std::array<int, 3> a = plain.Pixel(x, y);
    const std::array<int, 3> b = outlined.Pixel(x, y);
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 80;
  };
  const auto changeOnTheWay = [&](const std::array<double, 2>& hut, const std::array<double, 2>& side, double from,
                                  double to) {
    for (double t = from; t <= to; t += 0.02) {
      const ePoint p = Pinhole(eye, target, fieldOfView, kScreenWidth, kScreenHeight,
                               {hut[0] + side[0] * t, hut[1] + side[1] * t, 12});
      for (int y = std::max(0, p.y - 1); y <= std::min(kScreenHeight - 1, p.y + 1); ++y) {
        for (int x = std::max(0, p.x - 1); x <= std::min(kScreenWidth - 1, p.x + 1); ++x) {
          if (changed(x, y)) return true;
        }
      }
    }
    return false;
  };
  for (const std::array<double, 2>& hut : {std::array<double, 2>{600, 610}, {700, 720}}) {
    for (const std::array<double, 2>& side : {std::array<double, 2>{-80, 0}, {80, 0}, {0, -70}, {0, 70}}) {
      SCOPED_TRACE(testing::Message() << "the hut at " << hut[0] << ", " << hut[1] << ", across the side at "
                                      << side[0] << ", " << side[1]);
      EXPECT_FALSE(changeOnTheWay(hut, side, 0.0, 0.25)) << "the hut itself changed";
      EXPECT_TRUE(changeOnTheWay(hut, side, 0.4, 1.6)) << "no outline with v_gridArea 1 in the desktop";
    }
  }
  std::string after = ReadBytes(DesktopFile(Documents()));
  std::transform(after.begin(), after.end(), after.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(after.find("v_gridarea"), std::string::npos) << "kept by the second quit: " << after;
}

// The visibility grid as a user looks at it, switched on by the console
// variable v_hmapMode kept in the editor desktop (a console line sets no
// variable: the editor keeps them): the second start, with
// "{v_hmapmode 1}" in the desktop's "set" block, draws the grid's lines over
// the level, each cell's lines coloured by how far the cell stands above its
// ground: the meadow's in the ground's blue (or a slope's magenta), the
// huts' cells, raised to their ridges by their hit volumes (48 up), in light
// green. The first start, with v_hmapMode 0, draws none.
TEST_F(ProgramOnADisplayTwice, TheHeightmapModeKeptInTheDesktopDrawsTheGridWithBothHutsRaised) {
  ePicture plain;
  ePicture grid;
  ShootWithoutAndWithSetting("hmap", "v_hmapmode 1", plain, grid);
  if (HasFatalFailure()) return;

  // The start flow's aim, as in the first test.
  const std::array<double, 3> target{640.0, 640.0, 4.0};
  const std::array<double, 3> eye{640.0, -448.0, 644.0};
  const double fieldOfView = 32.0 * 3.14159265358979 / 180.0;
  // The lines are one pixel wide: single pixels are read, in a square
  // about a world point that holds a few lines at the grid's spacing there.
  const auto count = [&](const ePicture& picture, const std::array<double, 3>& world, int half, auto&& colour) {
    const ePoint p = Pinhole(eye, target, fieldOfView, picture.width, picture.height, world);
    int found = 0;
    for (int y = std::max(0, p.y - half); y <= std::min(kScreenHeight - 1, p.y + half); ++y) {
      for (int x = std::max(0, p.x - half); x <= std::min(kScreenWidth - 1, p.x + half); ++x) {
        found += colour(picture.Pixel(x, y)) ? 1 : 0;
      }
    }
    return found;
  };
  // Within 5 units of the ground 0xff0000ff; a slope's cells 0xffff00ff.
  const auto ground = [](const std::array<int, 3>& c) {
    const bool blue = c[2] > 140 && c[2] > c[0] + 70 && c[2] > c[1] + 70;
    const bool magenta = c[0] > 140 && c[2] > 140 && c[1] + 70 < std::min(c[0], c[2]);
    return blue || magenta;
  };
  // 40 to 60 units above the ground, 0xff7fff7f: greener than grey, and
  // red and blue alike, unlike the meadow's yellowish green.
  const auto raised = [](const std::array<int, 3>& c) {
    return c[1] > 215 && c[0] > 95 && c[2] > 95 && std::abs(c[0] - c[2]) < 50;
  };
  // The meadow between the huts and the units, on the valley's floor.
  const std::array<double, 3> meadow{640, 540, 6};
  EXPECT_GT(count(grid, meadow, 20, ground), 10) << "no ground line on the meadow";
  EXPECT_EQ(count(grid, meadow, 20, raised), 0) << "a raised cell on the open meadow";
  EXPECT_EQ(count(plain, meadow, 20, ground), 0) << "a line with v_hmapMode 0";
  // The huts at (600, 610) and (700, 720) on ground 10 to 15 up: the lines
  // over their cells run 2.5 above their ridges.
  for (const std::array<double, 3>& hut : {std::array<double, 3>{600, 610, 62}, {700, 720, 62}}) {
    SCOPED_TRACE(testing::Message() << "the hut at " << hut[0] << ", " << hut[1]);
    EXPECT_GT(count(grid, hut, 16, raised), 4) << "no raised cell over the hut";
    EXPECT_EQ(count(plain, hut, 16, raised), 0) << "a raised cell with v_hmapMode 0";
  }
}

// The tank's fuel as a user reads it, on the sample folder as shipped and on
// a copy whose tank needs no fuel: a click on the tank in the map editor's
// entities mode lists its properties in the panel, among them the "fuel"
// of its tracked chassis (its tank holds 120); a click on a hut lists the
// hut's, without it. The rows the fuel-less tank lacks are the group
// "chassis" and its fuel, whose name reads as the word "fuel" typed into
// the panel's find field (within the JPEG's noise, by its columns of light
// pixels), and no row of the hut's reads as that word.
TEST_F(ProgramOnADisplay, TheTanksPropertiesListItsFuelAndAHutsDoNot) {
  const fs::path sample = fs::path(std::getenv("KESTRAND_SOURCE_DIR")) / "data";
  const fs::path dry = run_ / "dry_data";
  fs::copy(sample, dry, fs::copy_options::recursive);
  {
    const fs::path def = dry / "resource" / "entity" / "sample" / "unit_tank.def";
    std::string text = ReadBytes(def);
    const size_t fuel = text.find("{Fuel \"diesel\"} ");
    ASSERT_NE(fuel, std::string::npos) << text;
    text.erase(fuel, std::string("{Fuel \"diesel\"} ").size());
    std::FILE* file = std::fopen(def.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  // The start flow's aim, as in the first test: the tank's hull, a hut's
  // front wall.
  const std::array<double, 3> target{640.0, 640.0, 4.0};
  const std::array<double, 3> eye{640.0, -448.0, 644.0};
  const double fieldOfView = 32.0 * 3.14159265358979 / 180.0;
  const auto on = [&](const std::array<double, 3>& world) {
    return Pinhole(eye, target, fieldOfView, kScreenWidth, kScreenHeight, world);
  };
  const std::string rest = "mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4);
  const auto quit = [&](eProgram& program) {
    Press("keydown Alt_L");
    std::this_thread::sleep_for(300ms);
    Press("key x");
    std::this_thread::sleep_for(300ms);
    Press("keyup Alt_L");
    int status = -1;
    const bool ended = program.WaitForExit(status);
    if (!ended) program.Type("q\n");
    EXPECT_TRUE(ended) << "Alt+X did not end the program";
  };
  // A click on a world point, then a screenshot with the pointer at rest.
  const auto choose = [&](eProgram& program, const std::array<double, 3>& world, ePicture& picture) {
    const ePoint p = on(world);
    Click(p.x, p.y);
    Press(rest);
    ASSERT_TRUE(program.Sync()) << program.Output();
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(Screenshot(picture)) << program.Output();
  };
  ePicture tank;
  ePicture hut;
  ePicture dryTank;
  {
    const std::unique_ptr<eProgram> started = Start(sample, "fuel_output");
    eProgram& program = *started;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
    std::this_thread::sleep_for(2s);  // some frames of the level
    Press(rest);
    choose(program, {600, 590, 12}, hut);
    // The word typed into the panel's find field, to read the row by.
    Click(kScreenWidth - 130, 329);
    TypeKeys("fuel");
    choose(program, {490, 415, 18}, tank);
    quit(program);
    for (const char* warning : {"warning", "Warning"}) {
      EXPECT_EQ(program.Output().find(warning), std::string::npos) << program.Output();
    }
    KeepScreenshots({&tank, &hut});
  }
  if (HasFatalFailure()) return;
  ForgetScreenshots();
  {
    const std::unique_ptr<eProgram> started = Start(dry, "dry_fuel_output");
    eProgram& program = *started;
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
    std::this_thread::sleep_for(2s);
    Press(rest);
    choose(program, {490, 415, 18}, dryTank);
    quit(program);
    KeepScreenshots({&dryTank});
  }
  if (HasFatalFailure()) return;

  // The panel's rows below its caption: the names' column (its tree
  // connectors left of the words), the values' column right of it.
  const int names = kScreenWidth - 190;
  const int values = kScreenWidth - 108;
  const int top = 385;
  const int bottom = 725;
  const auto where = [](const std::vector<eTextLine>& lines) {
    std::string text;
    for (const eTextLine& line : lines) {
      text += " (" + std::to_string(line.left) + "," + std::to_string(line.top) + ")-(" + std::to_string(line.right) +
              "," + std::to_string(line.bottom) + ")";
    }
    return text;
  };
  // Whether two lines' last words read alike, within the JPEG's noise.
  const auto alike = [](const ePicture& a, const eTextLine& first, const ePicture& b, const eTextLine& second) {
    const std::vector<int> one = LastWordColumns(a, first);
    const std::vector<int> two = LastWordColumns(b, second);
    int differ = 0;
    int light = 0;
    for (size_t i = 0; i < std::max(one.size(), two.size()); ++i) {
      differ += std::abs((i < one.size() ? one[i] : 0) - (i < two.size() ? two[i] : 0));
      light += i < one.size() ? one[i] : 0;
    }
    return light > 0 && differ * 5 <= light;
  };
  const std::vector<eTextLine> full = TextLines(tank, names, top, values - 4, bottom);
  const std::vector<eTextLine> lacking = TextLines(dryTank, names, top, values - 4, bottom);
  ASSERT_GE(full.size(), 8u) << "the tank's properties:" << where(full);
  ASSERT_GE(lacking.size(), 6u) << "the fuel-less tank's properties:" << where(lacking);
  // "mid", "desc" and "ables" in both; then the group "chassis" and its
  // "fuel" only where the tank needs fuel; "player" after them.
  for (size_t row = 0; row < 3; ++row) {
    EXPECT_TRUE(alike(tank, full[row], dryTank, lacking[row])) << "row " << row << where(full) << " /" << where(lacking);
  }
  EXPECT_FALSE(alike(tank, full[3], dryTank, lacking[3])) << "the chassis group";
  EXPECT_FALSE(alike(tank, full[4], dryTank, lacking[3])) << "the fuel row";
  EXPECT_TRUE(alike(tank, full[5], dryTank, lacking[3])) << "the player row after the fuel" << where(full);
  const eTextLine& fuel = full[4];
  // It reads as the word typed into the find field above the panel.
  const std::vector<eTextLine> typed = TextLines(tank, kScreenWidth - 197, 322, kScreenWidth - 62, 337);
  ASSERT_EQ(typed.size(), 1u) << "the find field's word:" << where(typed);
  EXPECT_TRUE(alike(tank, fuel, tank, typed[0])) << "the row reads as \"fuel\": " << where({fuel, typed[0]});
  // Its name indented under the group's, its value the three digits of 120
  // beside it.
  EXPECT_GT(fuel.right, full[3].left) << where(full);
  const std::vector<eTextLine> remain = TextLines(tank, values, fuel.top - 2, kScreenWidth - 28, fuel.bottom + 2);
  ASSERT_EQ(remain.size(), 1u) << "the fuel's value:" << where(remain);
  const std::vector<eTextLine> mid = TextLines(tank, values, full[0].top - 2, kScreenWidth - 28, full[0].bottom + 2);
  ASSERT_EQ(mid.size(), 1u) << "the identifier's value:" << where(mid);
  EXPECT_GT(remain[0].right - remain[0].left, 2 * (mid[0].right - mid[0].left)) << "120 beside the one digit 3";
  // The hut lists no fuel: no row of its reads as the tank's "fuel".
  const std::vector<eTextLine> hutRows = TextLines(hut, names, top, values - 4, bottom);
  ASSERT_GE(hutRows.size(), 8u) << "the hut's properties:" << where(hutRows);
  for (const eTextLine& row : hutRows) {
    EXPECT_FALSE(alike(hut, row, tank, typed[0])) << "a hut's row reads as fuel at y " << row.top;
  }
}

}  // namespace

}  // namespace ProgramOnADisplayTests
