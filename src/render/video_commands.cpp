// The console commands of the video settings: r_mipbias sets or shows the
// mip bias of samplers 0 to 2, r_memoryDiscard evicts the managed resources
// from video memory, r_reset asks the next frame to apply the video mode
// again.
#include <cstdio>

#include "core/console.h"
#include "core/log_message.h"
#include "device/screen.h"
#include "io/active_template.h"
#include "render/render_device.h"
#include "render/startup.h"
#include "render/video_settings.h"

namespace Render {
namespace {

void PrintMipBias() {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(VideoSettings().mipBias));
  Core::eLogMessage(Core::eLogMessage::Debug) << text << "\n";
}

// The kind of number the argument is: a literal's own, or a variable's.
bool IsRealArgument(const ActiveTemplate::eParser& parser) {
  if (parser.GetType() == ActiveTemplate::eParser::FloatNumber) return true;
  if (parser.GetType() != ActiveTemplate::eParser::Variable || !parser.GetContext()) return false;
  const ActiveTemplate::eValue* value = parser.GetContext()->FindVariable(parser.GetText());
  return value && value->Type() == ActiveTemplate::eValue::Float;
}

bool IsIntegerArgument(const ActiveTemplate::eParser& parser) {
  if (parser.GetType() == ActiveTemplate::eParser::IntNumber) return true;
  if (parser.GetType() != ActiveTemplate::eParser::Variable || !parser.GetContext()) return false;
  const ActiveTemplate::eValue* value = parser.GetContext()->FindVariable(parser.GetText());
  return value && value->Type() == ActiveTemplate::eValue::Int;
}

// r_mipbias [value]: a real number sets the bias and shows it, an integer
// sets it silently, nothing shows it.
void MipBiasCommand(ActiveTemplate::eParser& parser) {
  parser.NextToken();
  const bool real = IsRealArgument(parser);
  if (real || IsIntegerArgument(parser)) {
    VideoSettings().mipBias = real ? parser.GetFloat() : static_cast<float>(parser.GetInt());
    ApplyMipBias();
    parser.NextToken();
    if (!parser.CheckEnd() || !real) return;
  } else if (!parser.CheckEnd()) {
    return;
  }
  PrintMipBias();
}

void MemoryDiscardCommand(ActiveTemplate::eParser&) {
  if (eDevice* device = GetDevice()) device->EvictManagedResources();
}

void ResetCommand(ActiveTemplate::eParser&) { Device::eScreen::RequestReset(); }

const Core::eCommandRegistrar g_mipBiasCommand("r_mipbias", &MipBiasCommand, "[float value] - set MIP level bias");
const Core::eCommandRegistrar g_memoryDiscardCommand("r_memoryDiscard", &MemoryDiscardCommand, "");
const Core::eCommandRegistrar g_resetCommand("r_reset", &ResetCommand, "");

}  // namespace

}  // namespace Render
