// The main of every test binary: it runs headless, answers message boxes
// silently unless a test scripts them, points the user's documents folder at
// a temporary folder so no test writes under the real home, and makes
// ownership faults (an owner destroyed still holding what it owns) fatal.
// It also keeps the system's OpenGL libraries loaded for the whole run once
// loaded, so that the leak checker can name the driver's own allocations
// (scripts/lsan.supp lets those go) instead of losing them with the library.
// The tests' fixtures, the sample game folder and the program are found
// below the checkout and the build folder this binary was built from, which
// it hands over in KESTRAND_SOURCE_DIR and KESTRAND_BUILD_DIR.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/message_box.h"
#include "testsupport/temp_folder.h"

int main(int argc, char** argv) {
  setenv("KESTRAND_HEADLESS", "1", 1);
  setenv("KESTRAND_STRICT", "1", 1);
  setenv("KESTRAND_SOURCE_DIR", KESTRAND_SOURCE_DIR, 1);
  setenv("KESTRAND_BUILD_DIR", KESTRAND_BUILD_DIR, 1);
  const char* documents = std::getenv("KESTRAND_DOCUMENTS_DIR");
  std::string ownDocuments;
  if (!documents || !*documents) {
    std::string pattern = "/tmp/kestrand-documents-XXXXXX";
    if (mkdtemp(pattern.data())) {
      ownDocuments = pattern;
      setenv("KESTRAND_DOCUMENTS_DIR", ownDocuments.c_str(), 1);
    }
  }
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest& request) {
    return request.buttons == Platform::eButtons::RetryCancel ? Platform::eAnswer::Cancel : Platform::eAnswer::Ok;
  });
  for (const char* library : {"libEGL.so.1", "libGL.so.1", "libGLX.so.0"}) {
    if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NODELETE)) (void)handle;
  }
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!ownDocuments.empty()) TestSupport::RemoveTree(ownDocuments);
  return result;
}
