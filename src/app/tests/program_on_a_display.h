// What the tests of the program on a display share: a private Xvfb, the
// program started as scripts/run.sh starts it (a child with its terminal on
// a pipe and its output in a file), keys and clicks on the display
// (xdotool), the window manager's close, the screenshots Print Screen
// writes, decoded, and the pinhole that says where a world point lands on
// them.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/temp_folder.h"
#include "testsupport/window/x_server.h"

namespace ProgramOnADisplayTests {

namespace fs = std::filesystem;

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;
// Generous: the sanitizer build starts many times slower.
inline constexpr std::chrono::seconds kPatience{120};

bool HasTool(const char* name);

// The program as a child with its terminal on a pipe (kept open, so that
// the end of its input never quits it) and its output in a file.
class eProgram {
 public:
  eProgram(const std::string& folder, const std::vector<std::string>& arguments, const std::string& display,
           const std::string& documents, const std::string& runtime, const std::string& output);
  ~eProgram();
  eProgram(const eProgram&) = delete;
  eProgram& operator=(const eProgram&) = delete;

  static std::string Path();

  bool Started() const { return pid_ > 0; }
  std::string Output() const;
  // Whether the text showed on the terminal in time (false too once the
  // program is gone).
  bool WaitForOutput(const std::string& text);
  // Whether the text showed in the file in time, counting only what was
  // written after `from` bytes (false too once the program is gone).
  bool WaitForFileText(const std::string& file, const std::string& text, size_t from = 0);
  // Whether it ended in time; its exit status then in `status`.
  bool WaitForExit(int& status);
  bool HasExited();
  void Type(const std::string& line);
  // Whether the program answered a query typed on its terminal in time, twice:
  // it has then run whole frames since, which polled every key and button
  // sent before (a key held across a click is seen held by the click only
  // when a poll sees it down first).
  bool Sync();

 private:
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
  std::array<int, 3> Pixel(int x, int y) const;
  // The mean of the 3 x 3 pixels around a point, which smooths the JPEG's
  // own noise.
  std::array<int, 3> At(int x, int y) const;
};

// Waits for the n-th screenshot of the folder (by name, which holds the
// time and a counter) to be whole: decoded without an error.
bool WaitForScreenshot(const fs::path& folder, size_t index, ePicture& picture);

// Where a world point lands on a picture of width x height through a
// pinhole at the eye looking at the target, with a horizontal field of view
// and the screen's right along up x forward, as the renderer takes it.
struct ePoint {
  int x;
  int y;
};
ePoint Pinhole(const std::array<double, 3>& eye, const std::array<double, 3>& target, double fieldOfView,
               uint32_t width, uint32_t height, const std::array<double, 3>& point);

std::string Describe(const std::array<int, 3>& c);

// A whole file's bytes (empty when missing).
std::string ReadBytes(const fs::path& file);

// The fixture: a private display (skipped without Xvfb and xdotool), a
// folder of the test's own with the program's documents and runtime
// folders, and the user's hands on the display.
class eDisplayTest : public testing::Test {
 protected:
  void SetUp() override;

  // Starts the program from the folder as scripts/run.sh does, with its
  // arguments (those scripts/run.sh gives by default unless named), its
  // documents in the test's folder; the output goes to a file named after
  // the run.
  std::unique_ptr<eProgram> Start(const fs::path& folder, const std::string& run,
                                  const std::vector<std::string>& arguments = {"-edit", "valley:patrol"});
  // A key or keys on the display, as xdotool names them ("key Print").
  void Press(const std::string& keys);
  // A click of the button at a screen point, the pointer left there.
  void Click(int x, int y, int button = 1);
  void DoubleClick(int x, int y);
  // A press, a drag through the middle and a release of the button.
  void Drag(int fromX, int fromY, int toX, int toY, int button = 1);
  // Text typed as keys.
  void TypeKeys(const std::string& text);
  // The window manager's close of every top-level window that takes it.
  void CloseWindows();
  // Print Screen, and the screenshot it wrote (the next one of the run).
  bool Screenshot(ePicture& picture);
  // Before another run: its screenshots' names count from the start again.
  void ForgetScreenshots();
  // The screenshots, copied where KESTRAND_SCREENSHOTS names, numbered in
  // the order kept.
  void KeepScreenshots(const std::vector<const ePicture*>& pictures) const;

  fs::path Documents() const { return run_ / "documents"; }
  fs::path Shots() const { return Documents() / "my games" / "kestrand" / "screenshots"; }
  fs::path Log() const { return Documents() / "my games" / "kestrand" / "log" / "kestrand.log"; }

  std::unique_ptr<TestSupport::eXServer> server_;
  TestSupport::eTempFolder run_;
  size_t shots_ = 0;
  mutable size_t kept_ = 0;
};

}  // namespace ProgramOnADisplayTests
