/*
 * Installs a message box handler for the object's lifetime that records each request and then
 * takes the next scripted answer, or a default once the script is empty. The handler holds a
 * pointer to the object, so the destructor has to replace it.
 */
#include "testsupport/scripted_message_box.h"

namespace TestSupport {

eScriptedMessageBox::eScriptedMessageBox() {
  Platform::SetMessageBoxHandler([this](const Platform::eMessageBoxRequest& request) {
    shown_.push_back(request);
    if (!script_.empty()) {
      const Platform::eAnswer answer = script_.front();
      script_.pop_front();
      return answer;
    }
    return request.buttons == Platform::eButtons::RetryCancel ? Platform::eAnswer::Cancel : Platform::eAnswer::Ok;
  });
}

eScriptedMessageBox::~eScriptedMessageBox() {
  // Boxes shown after a test are answered silently, never by a real window.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest& request) {
    return request.buttons == Platform::eButtons::RetryCancel ? Platform::eAnswer::Cancel : Platform::eAnswer::Ok;
  });
}

}  // namespace TestSupport
