#include "io/archive_password.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace Secure {
namespace {

constexpr char kSeed[] = "Kestrand field kit - resource packs";

}  // namespace

const char* EnterPassword() {
  static std::string password;
  password.clear();
  const char* setting = std::getenv("KESTRAND_PACK_PASSWORD");
  if (setting && *setting) {
    password = setting;
    return password.c_str();
  }
  // One printable character (33 to 126) per seed character, from a running
  // sum of the characters and a running sum weighted by their positions.
  uint32_t sum = 0;
  uint32_t weighted = 0;
  for (uint32_t i = 0; kSeed[i] != '\0'; ++i) {
    sum += static_cast<unsigned char>(kSeed[i]);
    weighted += sum * (i + 1);
    password.push_back(static_cast<char>(33 + (sum * 31 + weighted + i * 7) % 94));
  }
  return password.c_str();
}

}  // namespace Secure
