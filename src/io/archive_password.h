// The password the enciphered packs are opened with (the archive key is its
// MD5 digest, see file_crypt_stream.h).
//
// The password is a setting: the environment variable KESTRAND_PACK_PASSWORD
// when it is set and not empty, else the default, which is not stored in the
// program as text but derived anew at each call from a seed.
#pragma once

namespace Secure {

// The archive password as a C string, never null. The text lives in one
// program-wide buffer that the next call overwrites: copy what you keep.
// Main thread only.
const char* EnterPassword();

}  // namespace Secure
