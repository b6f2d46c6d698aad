/*
 * Formats the version text and the application title into static buffers and logs them, as two
 * lines for the console command or as one dated line from LogVersion. The patch count has to be
 * stored before the text is asked for; until then it counts as 0.
 */
#include "core/version.h"

#include <cstdio>
#include <ctime>

#include "core/console.h"
#include "core/core_services.h"
#include "core/format.h"
#include "core/log_message.h"

namespace Core {
namespace {

constexpr const char* kVersion = "1.04e";
constexpr size_t kBufferSize = 256;

int g_patchCount = 0;
char g_versionText[kBufferSize];
// Separate from the version buffer, so that LogVersion can use both texts in one expression.
char g_productName[kBufferSize];
void PrintVersion() {
  eLogMessage(eLogMessage::Message) << "Product: " << GetAppTitle() << "\n";
  eLogMessage(eLogMessage::Message) << "Version: " << GetVersionText() << "\n";
}

// A static object, so the command is registered during static initialisation, without a call from
// start-up.
eCommandRegistrar g_versionCommand(
    "s_version", [](ActiveTemplate::eParser&) { PrintVersion(); }, "get version of product");

}  // namespace

const char* GetVersionText() {
  std::snprintf(g_versionText, sizeof(g_versionText), "%s.%d%s", kVersion, g_patchCount, "");
  return g_versionText;
}

const char* GetAppTitle() {
  // The texts come from language files: the buffer cuts them, never overflows.
  std::snprintf(g_productName, sizeof(g_productName), "%s %s", IoCalls().getText("product_name").c_str(),
                IoCalls().getText("editor_name").c_str());
  return g_productName;
}

void SetPatchCount(int count) { g_patchCount = count; }

void LogVersion() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  eLogMessage line(eLogMessage::Message);
  line << GetAppTitle() << ", ver " << GetVersionText();
  // tm_mon counts from 0 and tm_year from 1900: the values 0 and 100 print as 01 and 2000.
  line << eFormat(" [%02d.%02d.%04d, %02d:%02d]\n")
              .AddInt(local.tm_mday)
              .AddInt(local.tm_mon + 1)
              .AddInt(local.tm_year + 1900)
              .AddInt(local.tm_hour)
              .AddInt(local.tm_min)
              .GetText();
}

}  // namespace Core
