#include "core/diagnostics.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/console.h"
#include "core/core_services.h"
#include "core/log_message.h"
#include "platform/posix_files.h"

#define KESTRAND_TEXT(x) #x
#define KESTRAND_STRINGIFY(x) KESTRAND_TEXT(x)

namespace Core {
namespace {

// Multiplayer synchronisation. Only mp_syncLevel is read (0, or 2 and more,
// take extra branches in the simulation); the others are kept so that
// console scripts that set them still run.
eConsoleVariable mp_dbgQuantFrames("mp_dbgQuantFrames", false);
eConsoleVariable mp_syncPeriod("mp_syncPeriod", 5000);
eConsoleVariable mp_syncLevel("mp_syncLevel", 1);
eConsoleVariable mp_slowdown("mp_slowdown", 2.0f);
eConsoleVariable mp_lagToWait("mp_lagToWait", 3000);
eConsoleVariable mp_maxClientlag("mp_maxClientlag", 750);
eConsoleVariable mp_waitTime("mp_waitTime", 30);
eConsoleVariable mp_waitsThreshold("mp_waitsThreshold", 0);
eConsoleVariable mp_allowDesync("mp_allowDesync", false);
eConsoleVariable mp_PausedOutOfSync("mp_PausedOutOfSync", false);
eConsoleVariable mp_testing("mp_testing", 0);
eConsoleVariable mp_dumping("mp_dumping", false);
eConsoleVariable mp_fogReplay("mp_fogReplay", true);
eConsoleVariable mp_deviceReplay("mp_deviceReplay", false);

bool g_armed = false;

// Version and build, nothing else: the block goes to whoever asks for it.
constexpr char kBlockText[] =
    "kestrand 1.04e\r\n"
    "build: "
#if defined(__clang__)
    "clang "
#elif defined(__GNUC__)
    "g++ "
#endif
    __VERSION__ ", c++ " KESTRAND_STRINGIFY(__cplusplus) "\r\n";
static_assert(sizeof(kBlockText) - 1 <= kLogBlockSize - 2, "the block holds the text and a line end");

// The text, blanks up to the last two bytes, and a line end.
std::array<char, kLogBlockSize> MakeBlock() {
  std::array<char, kLogBlockSize> block{};
  block.fill(' ');
  std::memcpy(block.data(), kBlockText, sizeof(kBlockText) - 1);
  block[kLogBlockSize - 2] = '\r';
  block[kLogBlockSize - 1] = '\n';
  return block;
}

}  // namespace

bool CanWriteFile(const std::string& name) {
  const std::string path = IoCalls().getDiskPath(name);
  if (path.empty()) return false;
  const Platform::eFileInfo info = Platform::Stat(path);
  if (info.exists && (info.isDirectory || info.readOnly || !Platform::CanWrite(path))) return false;
  // A save writes its new file beside the old one (beside the file a link
  // points to) and renames it over it, so that folder must take new files.
  // Missing folders are made by the save: the nearest one that exists must
  // take them.
  const std::string target = info.isSymlink ? Platform::FollowLinks(path) : path;
  if (target.empty()) return false;
  size_t end = target.size();
  for (;;) {
    const size_t slash = end == 0 ? std::string::npos : target.find_last_of('/', end - 1);
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    const Platform::eFileInfo here = Platform::Stat(folder);
    if (here.exists) return here.isDirectory && Platform::CanWrite(folder);
    if (slash == std::string::npos || slash == 0) return false;
    end = slash;
  }
}

bool CanWriteFiles(const std::vector<std::string>& names) {
  return std::all_of(names.begin(), names.end(), [](const std::string& name) { return CanWriteFile(name); });
}

std::string LogBlockPath() {
  const std::string log = LogFilePath();
  return log.substr(0, log.rfind('/') + 1) + "ibv.log";
}

void WriteLogBlock() {
  const std::string path = LogBlockPath();
  if (!Platform::MakeDirectories(path.substr(0, path.rfind('/') + 1))) return;
  Platform::eFile file;
  if (!file.Open(path, Platform::eFile::Write | Platform::eFile::Create | Platform::eFile::Truncate)) return;
  const std::array<char, kLogBlockSize> block = MakeBlock();
  if (!file.WriteAt(0, block.data(), static_cast<int64_t>(block.size()))) {
    eLogMessage(eLogMessage::Error) << "Can't write " << path << "\n";
  }
}

bool HandleDiagnosticsKey(int key, bool ctrl, bool shift, bool alt) {
  const bool wasArmed = g_armed;
  g_armed = false;
  if (key == 'I' && ctrl && shift && alt) {
    g_armed = true;
  } else if (key == 'W' && !ctrl && !shift && !alt && wasArmed) {
    WriteLogBlock();
    return true;
  }
  return false;
}

}  // namespace Core
