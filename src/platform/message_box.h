// Blocking message boxes. With a display the box is a real window (SDL2);
// headless (no display, or KESTRAND_HEADLESS set) the caption and text go to
// standard error and the box answers OK, or Cancel where Retry and Cancel are
// offered. Tests install a handler that scripts the answer and records what
// was shown.
#pragma once

#include <functional>
#include <string>

namespace Platform {

enum class eButtons { Ok, OkCancel, RetryCancel, YesNo, YesNoCancel };
enum class eAnswer { Ok, Cancel, Retry, Yes, No };

struct eMessageBoxRequest {
  std::string caption;
  std::string text;
  eButtons buttons = eButtons::Ok;
  bool topMost = false;
};

eAnswer MessageBox(const eMessageBoxRequest& request);

// Replaces the box for the whole process; an empty handler restores it.
using eMessageBoxHandler = std::function<eAnswer(const eMessageBoxRequest&)>;
void SetMessageBoxHandler(eMessageBoxHandler handler);

// True when no window can be shown: no display, or KESTRAND_HEADLESS is set.
[[nodiscard]] bool IsHeadless();

}  // namespace Platform
