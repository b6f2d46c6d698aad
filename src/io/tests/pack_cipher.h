// The small tool that enciphers packs the way they ship: every 16-byte block
// of the file enciphered on its own with the key of a password (the MD5
// digest of its bytes); a last piece shorter than a block is padded with
// zero bytes, which the zip reader ignores after the archive's end.
#pragma once

#include <string>

namespace IoTests {

std::string EncipherBytes(const std::string& plain, const char* password);
// Writes the enciphered copy of the file at `plainPath` to `outPath` and
// returns `outPath`.
std::string EncipherPack(const std::string& plainPath, const std::string& outPath, const char* password);

}  // namespace IoTests
