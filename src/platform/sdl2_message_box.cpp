/*
 * Shows a modal SDL message box for a request and reports which button was pressed. The requested
 * button set becomes a short table of labels and answers, which is turned into SDL's button list,
 * and the id SDL hands back indexes the same table.
 */
#include <SDL.h>

#include <string>

#include "platform/sdl2_desktop.h"
#include "platform/text_encoding.h"

namespace Platform {

bool Sdl2ShowMessageBox(const eMessageBoxRequest& request, eAnswer& answer) {
  struct eChoice {
    const char* label;
    eAnswer answer;
  };
  eChoice choices[3];
  int count = 0;
  switch (request.buttons) {
    case eButtons::Ok: choices[count++] = {"OK", eAnswer::Ok}; break;
    case eButtons::OkCancel:
      choices[count++] = {"OK", eAnswer::Ok};
      choices[count++] = {"Cancel", eAnswer::Cancel};
      break;
    case eButtons::RetryCancel:
      choices[count++] = {"Retry", eAnswer::Retry};
      choices[count++] = {"Cancel", eAnswer::Cancel};
      break;
    case eButtons::YesNo:
      choices[count++] = {"Yes", eAnswer::Yes};
      choices[count++] = {"No", eAnswer::No};
      break;
    case eButtons::YesNoCancel:
      choices[count++] = {"Yes", eAnswer::Yes};
      choices[count++] = {"No", eAnswer::No};
      choices[count++] = {"Cancel", eAnswer::Cancel};
      break;
  }
  SDL_MessageBoxButtonData buttons[3];
  for (int i = 0; i < count; ++i) {
    // The id is the index into choices, so the pressed id leads straight back to its answer.
    buttons[i] = SDL_MessageBoxButtonData{0, i, choices[i].label};
  }
  buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  // Escape takes the last button: No for YesNo, Cancel for YesNoCancel. With Ok alone, the one
  // button carries both flags.
  buttons[count - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  // SDL takes UTF-8.
  const std::string caption = CodePageToUtf8(request.caption);
  const std::string text = CodePageToUtf8(request.text);
  const SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, nullptr, caption.c_str(), text.c_str(), count, buttons,
                                nullptr};
  int pressed = -1;
  // A box closed without a button leaves pressed at -1; answer is then untouched.
  if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0 || pressed >= count) return false;
  answer = choices[pressed].answer;
  return true;
}

}  // namespace Platform
