// Built in place of the ".mp3" decoder when mpg123 is not found: streams of
// ".mp3" files cannot be opened.
#include "platform/sound/stream_decoder.h"

namespace Platform::Sound {

std::unique_ptr<eDecoder> OpenMp3Decoder(std::unique_ptr<eStreamFile>, std::string& error) {
  error = "the program was built without mpg123: \".mp3\" streams are not played";
  return nullptr;
}

}  // namespace Platform::Sound
