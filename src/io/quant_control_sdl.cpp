// The quant control's block of a scene file (declared with eQuantControl in
// core/quant_control.h; it needs the text data reader and writer, which sit
// above the core).
#include "core/error.h"
#include "core/quant_control.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace {

enum : int32_t { kSceneQuant = 1, kSpeed = 2 };

eSDLKeyword* g_keywords = nullptr;
const eSDLKeyword g_sceneQuant(g_keywords, "scenequant", kSceneQuant);
const eSDLKeyword g_speed(g_keywords, "speed", kSpeed);

// A loaded speed is reached over this many quanta rather than at once.
constexpr float kLoadedSpeedDuration = 20.0f;

}  // namespace

void eQuantControl::Read(eSDLReader& reader) {
  reader.PushKeywordList(g_keywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {  // another name: "unexpected token"
      case kSceneQuant:
        SetTime(reader.GetInt());
        break;
      case kSpeed:
        SetRequest(IdOf(this), reader.GetFloat(), kLoadedSpeedDuration);
        break;
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

void eQuantControl::Write(eSDLWriter& writer) const {
  writer.PushKeywordList(g_keywords);
  writer.OpenBlock(kSceneQuant).Stream().WriteInt(time_);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  if (const eRequest* own = FindRequest(IdOf(this))) {
    writer.OpenBlock(kSpeed).Stream().WriteFloat(own->target);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}
