// The program on a display of its own (a private Xvfb), started as
// scripts/run.sh starts it: from the sample game folder as shipped, with
// "-edit -level valley:patrol". The test is its user: it presses Print
// Screen, the grave key and Print Screen again, then Alt+X, as keys on the
// display (xdotool), and reads the two screenshots the program wrote into
// the user folder.
//
// The first shows the level in perspective: each hut and tree where a
// pinhole of the scene camera's 32 degrees, aimed as the start page aims it
// (from above the level's south edge at its middle), puts it, the huts'
// plank walls and stone roofs standing on the meadow in front of them, the
// trees' dark crowns, the sky above the far edge. The second shows the open
// console over the top of the level, its prompt in it, and the level below
// and beside it as before. Alt+X ends the program on its own.
//
// Skipped where Xvfb or xdotool is missing. KESTRAND_SCREENSHOTS names a
// folder to copy the two screenshots into, for a reader to look at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3dx/jpeg_codec.h"
#include "testsupport/temp_folder.h"
#include "testsupport/window/x_server.h"

namespace ProgramOnADisplayTests {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// Generous: the sanitizer build starts many times slower.
constexpr auto kPatience = 120s;

bool HasTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The program as a child with its terminal on a pipe (kept open, so that
// the end of its input never quits it) and its output in a file.
class eProgram {
 public:
  eProgram(const std::string& folder, const std::vector<std::string>& arguments, const std::string& display,
           const std::string& documents, const std::string& runtime, const std::string& output)
      : output_(output) {
    int terminal[2];
    if (::pipe(terminal) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(terminal[0], STDIN_FILENO);
      ::close(terminal[0]);
      ::close(terminal[1]);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      if (::chdir(folder.c_str()) != 0) ::_exit(126);
      // As a user starts it: on the display, not headless as tests run.
      ::unsetenv("KESTRAND_HEADLESS");
      ::unsetenv("KESTRAND_STRICT");
      ::unsetenv("SDL_VIDEODRIVER");
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("KESTRAND_DOCUMENTS_DIR", documents.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
      std::vector<char*> argv;
      const std::string program = Path();
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(terminal[0]);
    terminal_ = terminal[1];
  }
  ~eProgram() {
    if (terminal_ >= 0) ::close(terminal_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  eProgram(const eProgram&) = delete;
  eProgram& operator=(const eProgram&) = delete;

  static std::string Path() { return std::string(std::getenv("KESTRAND_BUILD_DIR")) + "/src/app/kestrand"; }

  bool Started() const { return pid_ > 0; }
  std::string Output() const { return TestSupport::ReadFile(output_); }
  // Whether the text showed on the terminal in time (false too once the
  // program is gone).
  bool WaitForOutput(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(text) != std::string::npos) return true;
      if (HasExited()) return Output().find(text) != std::string::npos;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // Whether it ended in time; its exit status then in `status`.
  bool WaitForExit(int& status) {
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
      if (HasExited()) {
        status = status_;
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  void Type(const std::string& line) {
    if (terminal_ >= 0) (void)!::write(terminal_, line.data(), line.size());
  }

 private:
  bool HasExited() {
    if (exited_) return true;
    if (::waitpid(pid_, &status_, WNOHANG) != pid_) return false;
    exited_ = true;
    return true;
  }

  pid_t pid_ = -1;
  int terminal_ = -1;
  int status_ = 0;
  bool exited_ = false;
  std::string output_;
};

// A picture as the program saved it, decoded into RGB words.
struct ePicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::unique_ptr<uint8_t[]> pixels;
  std::string name;

  // One pixel's red, green and blue.
  std::array<int, 3> Pixel(int x, int y) const {
    uint32_t word = 0;
    std::memcpy(&word, pixels.get() + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4, 4);
    return {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF), static_cast<int>(word & 0xFF)};
  }
  // The mean of the 3 x 3 pixels around a point, which smooths the JPEG's
  // own noise.
  std::array<int, 3> At(int x, int y) const {
    std::array<int, 3> sum{};
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = std::clamp(x + dx, 0, static_cast<int>(width) - 1);
        const int py = std::clamp(y + dy, 0, static_cast<int>(height) - 1);
        const std::array<int, 3> pixel = Pixel(px, py);
        for (size_t i = 0; i < 3; ++i) sum[i] += pixel[i];
      }
    }
    return {sum[0] / 9, sum[1] / 9, sum[2] / 9};
  }
};

// Waits for the n-th screenshot of the folder (by name, which holds the
// time and a counter) to be whole: decoded without an error.
bool WaitForScreenshot(const fs::path& folder, size_t index, ePicture& picture) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<fs::path> shots;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".jpg") shots.push_back(entry.path());
    }
    std::sort(shots.begin(), shots.end());
    if (shots.size() > index) {
      const std::string bytes = TestSupport::ReadFile(shots[index].string());
      std::string reason;
      if (!bytes.empty() && D3DX::DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                             picture.width, picture.height, &picture.pixels, reason)) {
        picture.name = shots[index].string();
        return true;
      }
    }
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

// Where a world point lands on a picture of width x height through a
// pinhole at the eye looking at the target, with a horizontal field of view
// and the screen's right along up x forward, as the renderer takes it.
struct ePoint {
  int x;
  int y;
};
ePoint Pinhole(const std::array<double, 3>& eye, const std::array<double, 3>& target, double fieldOfView,
               uint32_t width, uint32_t height, const std::array<double, 3>& point) {
  const auto unit = [](const std::array<double, 3>& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return std::array<double, 3>{v[0] / length, v[1] / length, v[2] / length};
  };
  const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const auto forward = unit({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
  const auto right = unit({-forward[1], forward[0], 0.0});
  const std::array<double, 3> up{forward[1] * right[2] - forward[2] * right[1],
                                 forward[2] * right[0] - forward[0] * right[2],
                                 forward[0] * right[1] - forward[1] * right[0]};
  const std::array<double, 3> v{point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  const double depth = dot(v, forward);
  const double scale = 1.0 / std::tan(fieldOfView / 2.0);
  const double x = dot(v, right) / depth * scale;
  const double y = dot(v, up) / depth * scale * width / height;
  return {static_cast<int>((x + 1.0) / 2.0 * width), static_cast<int>((1.0 - y) / 2.0 * height)};
}

std::string Describe(const std::array<int, 3>& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

class ProgramOnADisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasTool("Xvfb") || !HasTool("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/deps.sh)";
    server_ = std::make_unique<TestSupport::eXServer>(kScreenWidth, kScreenHeight);
    if (server_->Display().empty()) GTEST_SKIP() << "no X server started";
  }
  // A key or keys on the display, as xdotool names them.
  void Press(const std::string& keys) {
    const std::string command = "DISPLAY=" + server_->Display() + " xdotool " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::unique_ptr<TestSupport::eXServer> server_;
  TestSupport::eTempFolder run_;
};

TEST_F(ProgramOnADisplay, ShowsTheSampleLevelInPerspectiveAndTheConsoleOverItAfterTheGraveKey) {
  fs::create_directories(run_ / "documents");
  fs::create_directories(run_ / "runtime");
  const std::string sample = std::string(std::getenv("KESTRAND_SOURCE_DIR")) + "/data";
  eProgram program(sample, {"-edit", "-level", "valley:patrol"}, server_->Display(), run_ / "documents",
                   run_ / "runtime", run_ / "output");
  ASSERT_TRUE(program.Started());
  // The line says the start-up is over: the level is loaded and the main
  // window is in front.
  ASSERT_TRUE(program.WaitForOutput("type q to quit")) << program.Output();
  std::this_thread::sleep_for(2s);  // some frames of the level
  Press("mousemove " + std::to_string(kScreenWidth - 4) + " " + std::to_string(kScreenHeight - 4));
  const fs::path shots = fs::path(run_ / "documents") / "my games" / "kestrand" / "screenshots";
  Press("key Print");
  ePicture level;
  ASSERT_TRUE(WaitForScreenshot(shots, 0, level)) << "Print Screen wrote no screenshot\n" << program.Output();
  Press("key grave");
  std::this_thread::sleep_for(1s);  // the frames after the key
  Press("key Print");
  ePicture console;
  ASSERT_TRUE(WaitForScreenshot(shots, 1, console)) << "no second screenshot\n" << program.Output();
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
  if (const char* keep = std::getenv("KESTRAND_SCREENSHOTS")) {
    for (const ePicture* picture : {&level, &console}) {
      std::error_code error;
      fs::copy_file(picture->name, fs::path(keep) / fs::path(picture->name).filename(),
                    fs::copy_options::overwrite_existing, error);
    }
  }

  ASSERT_EQ(level.width, static_cast<uint32_t>(kScreenWidth));
  ASSERT_EQ(level.height, static_cast<uint32_t>(kScreenHeight));
  // The start page's aim: from 35% of the level's side beyond its south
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

}  // namespace

}  // namespace ProgramOnADisplayTests
