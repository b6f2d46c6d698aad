// The kestrand executable. It runs in the game folder: the working folder
// holds resource/, the packs, the patches and mods/.
#include "platform/process.h"
#include "startup/core_init.h"
#include "startup/headless_pump.h"
#include "startup/instance_mapping.h"

namespace {

// Before anything else runs, the program learns whether another copy of it
// is running already.
const bool g_instanceChecked = [] {
  Core::InstanceMapping::Create();
  return true;
}();

}  // namespace

int main(int argc, char** argv) {
  (void)g_instanceChecked;
  Platform::SetCommandLine(Platform::BuildCommandLine(argc, argv));
  Startup::UseTerminalAsConsole();
  Core::Main();
  return 0;
}
