/*
 * Keeps one table of named damage curves and a damping curve, and fills it from a set file.
 * LoadBallistics empties the table, creates the default curve first and then lets Read replace or
 * add curves by name. The load and clear functions are bound to the startup services when the
 * program starts.
 */
#include "items/weapons/ballistics.h"

#include "core/error.h"
#include "core/format.h"
#include "io/sdl_reader.h"
#include "startup/services.h"

namespace Actor::Weapon {

namespace {

struct eTable {
  // A deque: weapons point at the records, which never move.
  std::deque<eDamageCurve> curves;
  eCurve damping;
};

eTable& Table() {
  // Created on first use and not destroyed, so the table outlives static objects that may still
  // touch it at exit.
  static auto* table = new eTable;
  return *table;
}

eDamageCurve& CurveNamed(const eTag& name) {
  // A repeated name finds its old record, so a later block replaces the points while pointers to
  // the record stay good.
  for (eDamageCurve& record : Table().curves) {
    if (record.name == name) return record;
  }
  Table().curves.push_back(eDamageCurve{name, {}});
  return Table().curves.back();
}

const char* const kFile = "/set/ballistics.set";

}  // namespace

void eBallistics::Clear() {
  Table().curves.clear();
  Table().damping.Clear();
}

void eBallistics::Read(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "curve") {
      eDamageCurve& record = CurveNamed(eTag(reader.GetString()));
      record.curve.Clear();
      record.curve.ReadPoints(reader);
      record.curve.Sort();
    } else if (word == "damping") {
      eCurve& damping = Table().damping;
      damping.Clear();
      damping.ReadPoints(reader);
      damping.Sort();
    } else {
      ERROR_RAISE(eFormat("unexpected token"));
    }
    reader.ExpectBlockEnd();
  }
}

const eCurve& eBallistics::Damping() { return Table().damping; }
const std::deque<eDamageCurve>& eBallistics::Curves() { return Table().curves; }

void LoadBallistics() {
  eBallistics::Clear();
  // The file may override these points by naming the empty curve; otherwise distance 0.25 gives
  // 1.05, halfway between 1.2 and 0.9.
  eCurve& fallback = CurveNamed(eTag()).curve;
  fallback.Add(0.0f, 1.2f);
  fallback.Add(0.5f, 0.9f);
  fallback.Add(1.0f, 0.7f);
  fallback.Add(2.0f, 0.0f);
  eSDLReader reader(eResourceName(kFile), "ballistics");
  eBallistics::Read(reader);
  reader.Close();
}

const eDamageCurve* FindDamageCurve(const eTag& name) {
  for (const eDamageCurve& record : Table().curves) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

namespace {

const Core::tBinding g_load(Startup::Stuff().loadBallistics, &LoadBallistics);
const Core::tBinding g_clear(Startup::Stuff().clearBallistics, &eBallistics::Clear);

}  // namespace

}  // namespace Actor::Weapon
