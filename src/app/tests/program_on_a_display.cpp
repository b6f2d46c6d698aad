/*
 * Drives the program from outside, as a user would, and reads back what it shows. The fixture
 * starts an X server in SetUp, and the children Start makes join its display; xdotool commands
 * sent through the shell then act as keyboard and mouse. Answers come back through files: the
 * child's output, its log and its JPEG screenshots, each polled until a deadline of kPatience.
 * SetUp must have run before a program is started or a key sent, since both need server_. Decoded
 * pictures are compared with the world through Pinhole, which turns a world point into a pixel.
 */
#include "app/tests/program_on_a_display.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/d3dx/jpeg_codec.h"

namespace ProgramOnADisplayTests {

using namespace std::chrono_literals;

bool HasTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// --- The program ---------------------------------------------------------------------------------

eProgram::eProgram(const std::string& folder, const std::vector<std::string>& arguments, const std::string& display,
                   const std::string& documents, const std::string& runtime, const std::string& output)
    : output_(output) {
  int terminal[2];
  // A failed pipe leaves pid_ at -1, so Started() is false and the destructor has nothing to close
  // or kill.
  if (::pipe(terminal) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(terminal[0], STDIN_FILENO);
    ::close(terminal[0]);
    ::close(terminal[1]);
    // Opened before the chdir, so a relative output path still counts from the test's own folder.
    // Both streams share this one open file and so one write position.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    // _exit ends the child without running the exit handlers or flushing the buffers it copied
    // from the test process.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // As a user starts it: on the display, not headless as tests run.
    ::unsetenv("KESTRAND_HEADLESS");
    ::unsetenv("KESTRAND_STRICT");
    ::unsetenv("SDL_VIDEODRIVER");
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("KESTRAND_DOCUMENTS_DIR", documents.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // These pointers borrow from `program` and `arguments`, which must live until execv; the list
    // has to end with a null.
    std::vector<char*> argv;
    const std::string program = Path();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(terminal[0]);
  // The test keeps only the write end. The child closed its own copy of it, so closing terminal_
  // can show the child an end of input.
  terminal_ = terminal[1];
}

// A child not yet reaped is killed and waited for, so none outlives its test. The exited_ check
// matters because a reaped pid may already belong to another process.
eProgram::~eProgram() {
  if (terminal_ >= 0) ::close(terminal_);
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// KESTRAND_BUILD_DIR must be set, and to an absolute path: the constructor changes folder before
// it starts this path.
std::string eProgram::Path() { return std::string(std::getenv("KESTRAND_BUILD_DIR")) + "/src/app/kestrand"; }

std::string eProgram::Output() const { return TestSupport::ReadFile(output_); }

bool eProgram::WaitForOutput(const std::string& text) { return WaitForFileText(output_, text); }

bool eProgram::WaitForFileText(const std::string& file, const std::string& text, size_t from) {
  const auto found = [&] {
    const std::string content = TestSupport::ReadFile(file);
    return content.size() > from && content.find(text, from) != std::string::npos;
  };
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    if (found()) return true;
    // The text may have been written between the look above and the exit, so the file is read one
    // last time before giving up.
    if (HasExited()) return found();
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// `status` receives the raw waitpid value, to be read with WIFEXITED and WEXITSTATUS; on a timeout
// it keeps what the caller put there.
bool eProgram::WaitForExit(int& status) {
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

// The line is sent as given, so the caller supplies the newline that ends a command.
void eProgram::Type(const std::string& line) {
  if (terminal_ >= 0) (void)!::write(terminal_, line.data(), line.size());
}

namespace {

// Whether a line after `from` is a number alone (the answer to the query).
bool HasNumberLine(const std::string& text, size_t from) {
  // Steps back to the start of the line that holds `from`, so an answer partly written by then is
  // read whole. With "abc\n1.5\n" and `from` 5, the search starts at 4 and sees "1.5", not ".5".
  size_t start = text.rfind('\n', from == 0 ? 0 : from - 1);
  start = start == std::string::npos ? 0 : start + 1;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line = std::string_view(text).substr(start, end - start);
    // A line whose text was all there before `from` does not count, nor does a last line still
    // without its newline.
    if (end > from && !line.empty() && line.find_first_not_of("0123456789.-") == std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

bool eProgram::Sync() {
  // The mip bias asked without a value is shown on a line of its own.
  for (int round = 0; round < 2; ++round) {
    // Measured before typing, so the answer cannot slip in ahead of the mark and the earlier
    // round's answer is not taken for this one.
    const size_t from = Output().size();
    Type("r_mipbias\n");
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (!HasNumberLine(Output(), from)) {
      if (HasExited() || std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(20ms);
    }
  }
  return true;
}

// Polls without blocking. The first success reaps the child, and a later waitpid would fail, so
// exited_ and status_ keep the result for every later call.
bool eProgram::HasExited() {
  if (exited_) return true;
  if (pid_ <= 0 || ::waitpid(pid_, &status_, WNOHANG) != pid_) return false;
  exited_ = true;
  return true;
}

// --- Pictures ------------------------------------------------------------------------------------

std::array<int, 3> ePicture::Pixel(int x, int y) const {
  // A screenshot that never came is an empty picture: black everywhere, so
  // the step's checks fail instead of the test reading nothing.
  if (!pixels || x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height) {
    return {0, 0, 0};
  }
  uint32_t word = 0;
  std::memcpy(&word, pixels.get() + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4, 4);
  // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0xFF204080 gives (32, 64, 128),
  // the top byte ignored.
  return {static_cast<int>((word >> 16) & 0xFF), static_cast<int>((word >> 8) & 0xFF), static_cast<int>(word & 0xFF)};
}

std::array<int, 3> ePicture::At(int x, int y) const {
  // An empty picture must leave here, as std::clamp below needs an upper bound that is not under
  // 0.
  if (!pixels || width == 0 || height == 0) return {0, 0, 0};
  std::array<int, 3> sum{};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      // Clamping keeps nine samples at the border, so the division by 9 holds: at (0, 0) the
      // corner pixel counts four times.
      const int px = std::clamp(x + dx, 0, static_cast<int>(width) - 1);
      const int py = std::clamp(y + dy, 0, static_cast<int>(height) - 1);
      const std::array<int, 3> pixel = Pixel(px, py);
      for (size_t i = 0; i < 3; ++i) sum[i] += pixel[i];
    }
  }
  return {sum[0] / 9, sum[1] / 9, sum[2] / 9};
}

bool WaitForScreenshot(const fs::path& folder, size_t index, ePicture& picture) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    std::vector<fs::path> shots;
    std::error_code error;
    // With the error code, a folder the program has not made yet reads as empty instead of
    // throwing, and the loop tries again.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".jpg") shots.push_back(entry.path());
    }
    // Directory order is unspecified; `index`, counted from 0, means something only in the sorted
    // list.
    std::sort(shots.begin(), shots.end());
    if (shots.size() > index) {
      const std::string bytes = TestSupport::ReadFile(shots[index].string());
      std::string reason;
      // A file still being written may fail to decode; it is then read afresh on the next round.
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
  // Horizontal, and zero in length when the view is straight up or down, so such a view cannot be
  // used. Looking along +y it is (-1, 0, 0): larger world x lands further left.
  const auto right = unit({-forward[1], forward[0], 0.0});
  const std::array<double, 3> up{forward[1] * right[2] - forward[2] * right[1],
                                 forward[2] * right[0] - forward[0] * right[2],
                                 forward[0] * right[1] - forward[1] * right[0]};
  const std::array<double, 3> v{point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
  // Must be positive: a point behind the eye would still be given a pixel, a mirrored one.
  const double depth = dot(v, forward);
  const double scale = 1.0 / std::tan(fieldOfView / 2.0);
  const double x = dot(v, right) / depth * scale;
  // The field of view is horizontal, so the height is stretched by the aspect, 4/3 at 1024 x 768,
  // to keep pixels square.
  const double y = dot(v, up) / depth * scale * width / height;
  // Maps -1..1 to the picture with y downwards, without clamping: the target itself lands on (512,
  // 384) at 1024 x 768.
  return {static_cast<int>((x + 1.0) / 2.0 * width), static_cast<int>((1.0 - y) / 2.0 * height)};
}

std::string Describe(const std::array<int, 3>& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

std::string ReadBytes(const fs::path& file) { return TestSupport::ReadFile(file.string()); }

// --- The fixture ---------------------------------------------------------------------------------

void eDisplayTest::SetUp() {
  // A skip in SetUp also keeps the test's body from running.
  if (!HasTool("Xvfb") || !HasTool("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/deps.sh)";
  server_ = std::make_unique<TestSupport::eXServer>(kScreenWidth, kScreenHeight);
  if (server_->Display().empty()) GTEST_SKIP() << "no X server started";
  fs::create_directories(Documents());
  fs::create_directories(run_ / "runtime");
}

std::unique_ptr<eProgram> eDisplayTest::Start(const fs::path& folder, const std::string& run,
                                              const std::vector<std::string>& arguments) {
  // The output file is truncated at each start, so runs within one test need different names to
  // keep both outputs.
  return std::make_unique<eProgram>(folder.string(), arguments, server_->Display(), Documents().string(), fs::path(run_ / "runtime").string(),
                                    fs::path(run_ / run).string());
}

void eDisplayTest::Press(const std::string& keys) {
  const std::string command = "DISPLAY=" + server_->Display() + " xdotool " + keys;
  // A failure returns from Press alone; the calling helper or test carries on, already marked as
  // failed.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void eDisplayTest::Click(int x, int y, int button) {
  Press("mousemove " + std::to_string(x) + " " + std::to_string(y));
  std::this_thread::sleep_for(100ms);
  Press("click " + std::to_string(button));
  std::this_thread::sleep_for(300ms);
}

void eDisplayTest::DoubleClick(int x, int y) {
  Press("mousemove " + std::to_string(x) + " " + std::to_string(y));
  std::this_thread::sleep_for(100ms);
  Press("click --repeat 2 --delay 80 1");
  std::this_thread::sleep_for(300ms);
}

void eDisplayTest::Drag(int fromX, int fromY, int toX, int toY, int button) {
  Press("mousemove " + std::to_string(fromX) + " " + std::to_string(fromY));
  Press("mousedown " + std::to_string(button));
  // The pauses give the program time to poll the press, the halfway point and the end as separate
  // states.
  std::this_thread::sleep_for(150ms);
  Press("mousemove " + std::to_string((fromX + toX) / 2) + " " + std::to_string((fromY + toY) / 2));
  std::this_thread::sleep_for(150ms);
  Press("mousemove " + std::to_string(toX) + " " + std::to_string(toY));
  std::this_thread::sleep_for(150ms);
  Press("mouseup " + std::to_string(button));
  std::this_thread::sleep_for(300ms);
}

void eDisplayTest::TypeKeys(const std::string& text) {
  // The text passes through the shell, so callers put quotes around anything with spaces.
  Press("type --delay 60 " + text);
  std::this_thread::sleep_for(200ms);
}

void eDisplayTest::CloseWindows() { EXPECT_GT(server_->CloseTopLevelWindows(), 0) << "no window took the close"; }

bool eDisplayTest::Screenshot(ePicture& picture) {
  // The frames after the last input first.
  std::this_thread::sleep_for(500ms);
  Press("key Print");
  // The count moves on even when the wait fails, so the next call expects one file more.
  return WaitForScreenshot(Shots(), shots_++, picture);
}

void eDisplayTest::ForgetScreenshots() {
  std::error_code error;
  fs::remove_all(Shots(), error);
  // Reset together with the folder; otherwise the next run's first screenshot would be awaited at
  // a later index. kept_ runs on, so copies from several runs stay in order.
  shots_ = 0;
}

void eDisplayTest::KeepScreenshots(const std::vector<const ePicture*>& pictures) const {
  const char* keep = std::getenv("KESTRAND_SCREENSHOTS");
  if (!keep) return;
  // Numbered in the order kept: the program names its screenshots by the
  // minute and a count from each start, which a later run repeats.
  for (const ePicture* picture : pictures) {
    std::error_code error;
    char number[8];
    std::snprintf(number, sizeof number, "%02zu-", kept_++);
    // Copy errors are dropped: a picture never taken has an empty name and is passed over without
    // failing the test.
    fs::copy_file(picture->name, fs::path(keep) / (number + fs::path(picture->name).filename().string()),
                  fs::copy_options::overwrite_existing, error);
  }
}

}  // namespace ProgramOnADisplayTests
