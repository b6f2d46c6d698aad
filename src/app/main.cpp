// The kestrand executable. It runs in the game folder: the working folder
// holds resource/, the packs and patches.
//
// Only the foundation exists so far: the program opens its log, says so and
// ends. The start-up sequence and the main loop come with the core's
// start-up.
#include "core/error.h"
#include "core/log_message.h"
#include "platform/message_box.h"

int main(int, char**) {
  Error::InstallTranslator();
  try {
    Core::eLogMessage(Core::eLogMessage::Message) << "kestrand: foundation only, nothing to run yet\n";
  } catch (const Error::eError&) {
    Platform::MessageBox({"Kestrand", "Program will be terminated", Platform::eButtons::Ok, true});
    Error::Terminate();
  }
  Error::RemoveTranslator();
  return 0;
}
