// The built program, run as a child process on small game folders: it starts,
// logs, ends with the right exit code, refuses to run twice, and runs the
// sample game folder until it is told to quit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix_files.h"
#include "startup/tests/startup_test_support.h"
#include "testsupport/temp_folder.h"

extern char** environ;

namespace {

constexpr auto kTimeout = std::chrono::seconds(60);

// One run of the program. The child gets the folders of the test (documents,
// runtime, working folder) and runs headless; its standard output and error
// go to a file, its standard input is empty or a pipe the test writes.
class eProgram {
 public:
  eProgram(const std::string& game, const std::string& documents, const std::string& runtime, const std::string& output,
           bool pipeInput = false, std::vector<std::string> arguments = {}) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text = *entry;
      const size_t equals = text.find('=');
      if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    environment["KESTRAND_HEADLESS"] = "1";
    environment["KESTRAND_DOCUMENTS_DIR"] = documents;
    environment["XDG_RUNTIME_DIR"] = runtime;
    std::vector<std::string> texts;
    for (const auto& [name, value] : environment) texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    arguments.insert(arguments.begin(), KESTRAND_BINARY);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (pipeInput && ::pipe(pipeFds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls until exec.
      const int in = pipeInput ? pipeFds[0] : ::open("/dev/null", O_RDONLY);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || ::chdir(game.c_str()) != 0) ::_exit(127);
      ::dup2(in, STDIN_FILENO);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      if (pipeInput) ::close(pipeFds[1]);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (pipeInput) {
      ::close(pipeFds[0]);
      input_ = pipeFds[1];
    }
  }

  ~eProgram() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  eProgram(const eProgram&) = delete;
  eProgram& operator=(const eProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // The exit code, or -1 when the program did not end in time (then it is
  // killed) or ended by a signal.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  bool IsRunning() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    exited_ = true;
    return false;
  }

  void Signal(int signal) { ::kill(pid_, signal); }

  // The end of what is typed (Ctrl+D on a terminal).
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  void Type(const std::string& text) {
    const ssize_t written = ::write(input_, text.data(), text.size());
    EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool exited_ = false;
};

// Copies a folder tree, less the subfolder of that relative path.
void CopyTree(const std::string& from, const std::string& to, const std::string& without = {},
              const std::string& at = {}) {
  ASSERT_TRUE(Platform::MakeDirectories(to));
  std::vector<Platform::eDirectoryEntry> entries;
  ASSERT_TRUE(Platform::ListDirectory(from, entries));
  for (const Platform::eDirectoryEntry& entry : entries) {
    if (entry.isDirectory) {
      const std::string relative = at.empty() ? entry.name : at + "/" + entry.name;
      if (relative != without) CopyTree(from + "/" + entry.name, to + "/" + entry.name, without, relative);
    } else {
      ASSERT_TRUE(Platform::CopyFile(from + "/" + entry.name, to + "/" + entry.name, false));
    }
  }
}

// The sample folder's own key tree.
constexpr const char* kGameRegistry = "";

class Program : public testing::Test {
 protected:
  std::string Game() const { return root_ / "game"; }
  std::string Documents(int run = 1) const { return root_ / ("documents" + std::to_string(run)); }
  std::string Runtime() const { return root_.Path(); }
  std::string Output(int run = 1) const { return root_ / ("output" + std::to_string(run) + ".txt"); }
  std::string LogPath(int run = 1) const { return Documents(run) + "/my games/kestrand/log/kestrand.log"; }
  std::string Log(int run = 1) const { return TestSupport::ReadFile(LogPath(run)); }

  // The sample game folder, as the program starts from it (its start
  // reloads the whole game data and opens the empty level in the editor),
  // with the test's own key tree when one is given and the test's
  // "startup.at". Its texts are left out: the version line then shows the
  // product's text keys.
  void WriteGame(const std::string& registry, const std::string& startup) {
    CopyTree(std::string(KESTRAND_SAMPLE_DATA) + "/resource", Game() + "/resource", "interface/text");
    if (!registry.empty()) root_.Write("game/resource/set/registry.reg", registry);
    if (!startup.empty()) root_.Write("game/resource/at/startup.at", startup);
  }

  // Waits until the log of the run shows the version line.
  bool WaitForStart(eProgram& program, int run = 1) {
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Log(run).find(", ver 1.04e.") != std::string::npos) return true;
      if (!program.IsRunning()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TestSupport::eTempFolder root_;
};

TEST_F(Program, StartsLogsItsVersionAndEndsOnTheQuitCommand) {
  WriteGame(kGameRegistry, "' the run ends here\nq\n");
  eProgram program(Game(), Documents(), Runtime(), Output());
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.Wait(), 0) << TestSupport::ReadFile(Output());
  const std::string log = Log();
  EXPECT_NE(log.find("product_name editor_name, ver 1.04e.0 ["), std::string::npos) << log;
  EXPECT_NE(log.find("Enabling Low Fragmentation Heap succeeded\r\n"), std::string::npos) << log;
  // The terminal is the console: it gets the console's lines without markup
  // and one line saying where the log is and how to quit.
  const std::string output = TestSupport::ReadFile(Output());
  EXPECT_NE(output.find("product_name editor_name, ver 1.04e.0 ["), std::string::npos) << output;
  EXPECT_NE(output.find("product_name editor_name 1.04e.0 - log: " + LogPath() + " - type q to quit\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("<c("), std::string::npos) << output;
  EXPECT_EQ(output.find('\r'), std::string::npos) << output;
  // The stand-in report names only what is missing: the terminal shows the
  // console's lines and the main window's pump runs the loop.
  EXPECT_EQ(log.find("log lines go to the log file only"), std::string::npos) << log;
  EXPECT_EQ(log.find("the main loop runs headless"), std::string::npos) << log;
}

TEST_F(Program, TheEndOfTheTypedInputQuitsAsQDoes) {
  WriteGame(kGameRegistry, "");
  eProgram program(Game(), Documents(), Runtime(), Output(), true);
  ASSERT_TRUE(WaitForStart(program)) << TestSupport::ReadFile(Output());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(program.IsRunning());
  program.CloseInput();
  EXPECT_EQ(program.Wait(), 0) << TestSupport::ReadFile(Output());
}

// The window library and the forty it needs (sound servers' clients,
// Wayland, ...) cost a start more than the program's own work: a headless run
// never loads them.
TEST_F(Program, AHeadlessRunLoadsNoWindowLibrary) {
  WriteGame(kGameRegistry, "");
  eProgram program(Game(), Documents(), Runtime(), Output(), true);
  ASSERT_TRUE(WaitForStart(program)) << TestSupport::ReadFile(Output());
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (TestSupport::ReadFile(Output()).find("type q to quit") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline && program.IsRunning()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream file("/proc/" + std::to_string(program.Pid()) + "/maps");
  const std::string maps{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_NE(maps.find("libc.so"), std::string::npos) << "the program's map was read";
  EXPECT_EQ(maps.find("libSDL2"), std::string::npos) << maps;
  program.Type("q\n");
  EXPECT_EQ(program.Wait(), 0) << TestSupport::ReadFile(Output());
}

TEST_F(Program, TypedMistakesAndWarningsAnswerOnTheTerminal) {
  WriteGame(kGameRegistry, "");
  eProgram program(Game(), Documents(), Runtime(), Output(), true, {"stray", "-edit"});
  ASSERT_TRUE(WaitForStart(program)) << TestSupport::ReadFile(Output());
  // The terminal types UTF-8 and shows it: an accent comes back as typed.
  program.Type("hepl\nexec \"nothere.at\"\n\"unclosed\ns_select \"/set\"\ns_mods\ncaf\xC3\xA9\nq\n");
  EXPECT_EQ(program.Wait(), 0) << TestSupport::ReadFile(Output());
  const std::string output = TestSupport::ReadFile(Output());
  for (const char* line :
       {"error: atom not found : 'hepl' ('hepl')\n", "error: file not found ('exec \"nothere.at\"')\n",
        "error: parse error ('\"unclosed')\n", "error: atom not found : 'caf\xC3\xA9' ('caf\xC3\xA9')\n",
        // What a command writes on the debug channel answers it too.
        "Select /set \n", "/set/registry.reg\n", "Mods loaded:\n", "Mods applied:\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
  }
  // A wrong parameter is warned about once, on the terminal and in the log.
  const std::string warning = "Wrong command line parameter \"stray\"";
  EXPECT_EQ(StartupTests::CountOf(output, warning), 1) << output;
  EXPECT_NE(output.find("warning: "), std::string::npos) << output;
  EXPECT_EQ(StartupTests::CountOf(Log(), warning), 1) << Log();
}

TEST_F(Program, WhatCannotBeWrittenIsSaidOnTheTerminal) {
  WriteGame(kGameRegistry, "q\n");
  // Files where the documents and the runtime folders should be.
  root_.Write("documents1", "not a folder");
  root_.Write("runtime", "not a folder");
  eProgram program(Game(), Documents() + "/inside", root_ / "runtime", Output());
  EXPECT_EQ(program.Wait(), 0) << TestSupport::ReadFile(Output());
  const std::string output = TestSupport::ReadFile(Output());
  const std::string log = Documents() + "/inside/my games/kestrand/log/kestrand.log";
  EXPECT_NE(output.find("The log " + log + " cannot be written (Not a directory): this run keeps no log\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find(" 1.04e.0 - no log - type q to quit\n"), std::string::npos) << output;
  EXPECT_NE(output.find("warning: "), std::string::npos) << output;
  EXPECT_NE(
      output.find("Cannot take the lock " + root_ / "runtime" + "/TARNVEKInstance-" + std::to_string(::geteuid()) +
                  ".lock (Not a directory): a second copy started now would not notice this one\n"),
      std::string::npos)
      << output;
}

TEST_F(Program, AViewerFileThatIsNotThereIsSaid) {
  // The viewer's start applies the GUI's default skin, which the key tree
  // must name.
  WriteGame(kGameRegistry, "q\n");
  eProgram program(Game(), Documents(), Runtime(), Output(), false, {"-view", "nothere.xyz"});
  EXPECT_EQ(program.Wait(), 0) << TestSupport::ReadFile(Output());
  EXPECT_NE(TestSupport::ReadFile(Output()).find("The file to view does not exist: \"nothere.xyz\""), std::string::npos)
      << TestSupport::ReadFile(Output());
}

TEST_F(Program, AnErrorThatEscapesStartUpEndsTheProgramWithExitCode1) {
  WriteGame("{registry {unclosed\n", "q\n");
  eProgram program(Game(), Documents(), Runtime(), Output());
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.Wait(), 1);
  const std::string output = TestSupport::ReadFile(Output());
  EXPECT_NE(output.find("[Error]\nProgram will be terminated"), std::string::npos) << output;
  // The read position is marked in UTF-8, as the terminal shows it.
  EXPECT_NE(output.find("2:\t\xC2\xAB"), std::string::npos) << output;
  for (size_t at = output.find('\xAB'); at != std::string::npos; at = output.find('\xAB', at + 1)) {
    EXPECT_EQ(output[at - 1], '\xC2') << output;
  }
  EXPECT_NE(Log().find("***************** Exception *****************"), std::string::npos);
}

TEST_F(Program, ASecondCopyEndsAtOnceWithoutInitialising) {
  WriteGame(kGameRegistry, "");
  eProgram first(Game(), Documents(1), Runtime(), Output(1));
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(WaitForStart(first, 1)) << TestSupport::ReadFile(Output(1));

  eProgram second(Game(), Documents(2), Runtime(), Output(2));
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_NE(TestSupport::ReadFile(Output(2)).find("kestrand is already running (its lock: " + Runtime() +
                                                  "/TARNVEKInstance-" + std::to_string(::geteuid()) + ".lock)\n"),
            std::string::npos)
      << TestSupport::ReadFile(Output(2));
  // No log, not even an empty one: the first copy's log would have been cut.
  EXPECT_FALSE(Platform::FileExists(LogPath(2)));
  EXPECT_NE(Log(1).find(", ver 1.04e."), std::string::npos);
  EXPECT_TRUE(first.IsRunning());

  // A termination request closes the program as closing its window would.
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 0);

  // A copy that died without cleaning up does not block the next one.
  eProgram third(Game(), Documents(3), Runtime(), Output(3));
  ASSERT_TRUE(WaitForStart(third, 3));
  third.Signal(SIGKILL);
  EXPECT_EQ(third.Wait(), -1);
  root_.Write("game/resource/at/startup.at", "q\n");
  eProgram fourth(Game(), Documents(4), Runtime(), Output(4));
  EXPECT_EQ(fourth.Wait(), 0);
  EXPECT_NE(Log(4).find(", ver 1.04e."), std::string::npos);
}

TEST_F(Program, TheSampleGameFolderRunsUntilTheUserQuits) {
  CopyTree(KESTRAND_SAMPLE_DATA, Game());
  {
    // As shipped it waits for the user: here the command comes typed.
    eProgram program(Game(), Documents(1), Runtime(), Output(1), true);
    ASSERT_TRUE(WaitForStart(program, 1)) << TestSupport::ReadFile(Output(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(program.IsRunning());
    program.Type("q\n");
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(Log(1).find("Kestrand Editor, ver 1.04e.0 ["), std::string::npos) << Log(1);
  }
  {
    // The same tree with the command appended to its start-up file.
    const std::string startup = Game() + "/resource/at/startup.at";
    TestSupport::WriteFile(startup, TestSupport::ReadFile(startup) + "q\n");
    eProgram program(Game(), Documents(2), Runtime(), Output(2));
    EXPECT_EQ(program.Wait(), 0) << TestSupport::ReadFile(Output(2));
    const std::string log = Log(2);
    EXPECT_NE(log.find("Kestrand Editor, ver 1.04e.0 ["), std::string::npos) << log;
    // The sample's own files run without a failing line or a warning, and
    // the libraries the program uses print nothing of their own (on a
    // machine without a sound card, ALSA and OpenAL would).
    EXPECT_EQ(log.find("atom not found"), std::string::npos) << log;
    const std::string output = TestSupport::ReadFile(Output(2));
    for (const char* unwanted : {"warning:", "ALSA lib", "AL lib"}) {
      EXPECT_EQ(output.find(unwanted), std::string::npos) << unwanted << "\n" << output;
    }
  }
  {
    // The viewer's start finds the sample's files whatever the case of
    // their names.
    eProgram program(Game(), Documents(3), Runtime(), Output(3), false,
                     {"-view", "resource/interface/splash_editor.bmp"});
    EXPECT_EQ(program.Wait(), 0) << TestSupport::ReadFile(Output(3));
    EXPECT_EQ(TestSupport::ReadFile(Output(3)).find("warning:"), std::string::npos) << TestSupport::ReadFile(Output(3));
  }
}

}  // namespace
