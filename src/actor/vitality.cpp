/*
 * Keeps one plain function pointer: asking calls through it, and setting hands back the pointer it
 * replaced.
 */
#include "actor/vitality.h"

#include <utility>

namespace Actor {

namespace {

eVitalityReader g_reader = nullptr;

}  // namespace

uint32_t GetVitalityState(const eActor& actor) { return g_reader ? g_reader(actor) : 0; }

eVitalityReader SetVitalityReader(eVitalityReader reader) { return std::exchange(g_reader, reader); }

}  // namespace Actor
