/*
 * Saves and loads what live effects have in common, their cause and position, and holds the
 * keyword list for their blocks. Read drives the loading: it hands each block to the virtual
 * ReadBlock, so a derived effect can add its own keywords, and calls EndRead last.
 */
#include "items/damage/effect.h"

#include "core/error.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"

namespace Damage {

namespace {

// The null is a constant initialiser, so it is in place before any keyword below is constructed
// with this list.
eSDLKeyword* g_effectKeywords = nullptr;
const eSDLKeyword g_attack(g_effectKeywords, "Attack", eEffect::KeyAttack);
const eSDLKeyword g_position(g_effectKeywords, "Position", eEffect::KeyPosition);
const eSDLKeyword g_lastOwner(g_effectKeywords, "LastOwnerPosition", eEffect::KeyLastOwnerPosition);
const eSDLKeyword g_timer(g_effectKeywords, "Timer", eEffect::KeyTimer);
const eSDLKeyword g_hits(g_effectKeywords, "Hits", eEffect::KeyHits);
const eSDLKeyword g_volume(g_effectKeywords, "Volume", eEffect::KeyVolume);

}  // namespace

const eSDLKeyword* eEffect::Keywords() { return g_effectKeywords; }

eEffect::eEffect() : serial(NextEffectSerial()) {}

int32_t eEffect::GetKind() const {
  const eEffectDesc* desc = GetDesc();
  return desc ? desc->GetType() : -1;
}

void eEffect::Write(eSDLWriter& writer) const {
  writer.PushKeywordList(g_effectKeywords);
  // Without this block, loading leaves the cause at its default.
  if (cause.kind != Scene::kDamageNone) {
    writer.OpenBlock(KeyAttack);
    cause.Save(writer);
    writer << eSDLWriter::EndBlock;
  }
  writer.OpenBlock(KeyPosition);
  writer.Stream().WriteFloat(position.x);
  writer.Stream().WriteFloat(position.y);
  writer.Stream().WriteFloat(position.z);
  writer << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

void eEffect::Read(eSDLReader& reader) {
  reader.PushKeywordList(g_effectKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    const int32_t keyword = reader.ExpectBlockKeyword();
    // ReadBlock must consume exactly the block's content, because the block's end is expected
    // right after it.
    if (!ReadBlock(keyword, reader)) ERROR_REPORT("unexpected token");
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
  EndRead();
}

// Takes the coordinates in the order Write puts them out.
bool eEffect::ReadBlock(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case KeyAttack:
      cause.Load(reader);
      return true;
    case KeyPosition:
      position.x = reader.GetFloat();
      position.y = reader.GetFloat();
      position.z = reader.GetFloat();
      return true;
    default:
      return false;
  }
}

}  // namespace Damage
