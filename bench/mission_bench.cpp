// The mission logic's hot paths beside plain C++ doing the same work:
//   - a trigger condition of one cmp_i term ("v5$ > 3"), evaluated with 10 and
//     with 1,000 variables in the mission, beside a std::unordered_map of the
//     same values looked up by name and compared;
//   - an "if" statement holding the same term, executed, beside plain virtual
//     calls (a statement calling its term, which compares the variable it
//     holds);
//   - the mission's triggers read from their block, 10,000 and 100,000 of
//     them (each with a one-term condition), where reading must stay linear.
// Before timing, each side answers a sweep of values and the answers are
// compared; the loads compare every trigger's name, condition type and term
// with what was written (a difference fails the run). Each benchmark counts
// what it did.
//
//   taskset -c 2 build/bench/mission_bench --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "mission/helper_block.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/terms/condition.h"
#include "mission/terms/state_terms.h"
#include "mission/threads/thread_conditionals.h"
#include "side_by_side.h"

namespace {

// The variable the terms compare and the value they compare it with.
constexpr char kVariable[] = "v5";
constexpr int32_t kLimit = 3;

std::string VariableName(int i) { return "v" + std::to_string(i); }

// The mission's variables v0, v1, ... all 0 but the compared one.
void MakeVariables(int count) {
  Helper::Vars().Clear();
  for (int i = 0; i < count; ++i) Helper::Vars().FindOrCreate(VariableName(i).c_str(), nullptr);
}
Helper::eVarInt& Compared() { return *Helper::Vars().FindVar(kVariable); }

void SetUpTerm(Helper::eTerm_cmp_i& term) {
  term.SetVar(std::string(kVariable) + "$");
  term.op = Helper::eVar::CmpGreater;
  term.SetValue(std::to_string(kLimit));
}

// --- Plain peers ---------------------------------------------------------------

struct ePlainMap {
  explicit ePlainMap(int count) {
    for (int i = 0; i < count; ++i) values[VariableName(i)] = 0;
  }
  bool Test() const { return values.find(name)->second > kLimit; }
  std::unordered_map<std::string, int32_t> values;
  std::string name = kVariable;
};

// Kept out of line, so that the compiler cannot see through the calls: what
// a plain interpreter of statements pays.
struct ePlainTerm {
  virtual ~ePlainTerm() = default;
  virtual bool Check() const = 0;
};
struct ePlainCompare : ePlainTerm {
  [[gnu::noinline]] bool Check() const override { return *variable > limit; }
  const int32_t* variable = nullptr;
  int32_t limit = kLimit;
};
struct ePlainStatement {
  virtual ~ePlainStatement() = default;
  virtual bool Execute() = 0;
};
struct ePlainIf : ePlainStatement {
  [[gnu::noinline]] bool Execute() override { return term->Check() ? ++ran > 0 : true; }
  ePlainTerm* term = nullptr;
  int ran = 0;
};

// Both answer alike over a sweep of the compared value.
template <class Ours, class Theirs, class Set>
bool SameAnswers(Ours ours, Theirs theirs, Set set) {
  for (int32_t value = -2; value <= 8; ++value) {
    set(value);
    if (ours() != theirs()) return false;
  }
  set(0);
  return true;
}

// --- Conditions ----------------------------------------------------------------

void BM_ConditionCmp(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MakeVariables(count);
  Helper::eCondition condition;
  SetUpTerm(*static_cast<Helper::eTerm_cmp_i*>(condition.FindOrCreate("1.cmp_i", nullptr)));
  condition.UpdateExpression();
  ePlainMap plain(count);
  if (!SameAnswers([&] { return condition.Evaluate("bench"); }, [&] { return plain.Test(); },
                   [&](int32_t v) {
                     Compared().SetValue(v);
                     plain.values[kVariable] = v;
                   })) {
    state.SkipWithError("the condition and the plain look-up answered differently");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(condition.Evaluate("bench"));
  state.counters["variables"] = count;
  condition.Clear();
  Helper::Vars().Clear();
}

void BM_PlainLookup(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ePlainMap plain(count);
  for (auto _ : state) {
    benchmark::DoNotOptimize(plain.Test());
    benchmark::ClobberMemory();
  }
  state.counters["variables"] = count;
}

// --- Statements ----------------------------------------------------------------

void BM_StatementIf(benchmark::State& state) {
  MakeVariables(static_cast<int>(state.range(0)));
  Helper::Thread::eStatementIf statement;
  statement.Condition().SetType("cmp_i");
  SetUpTerm(*static_cast<Helper::eTerm_cmp_i*>(statement.Condition().GetTerm()));
  int32_t plainValue = 0;
  ePlainCompare term;
  term.variable = &plainValue;
  if (!SameAnswers([&] { return statement.Condition().Evaluate(); }, [&] { return term.Check(); },
                   [&](int32_t v) {
                     Compared().SetValue(v);
                     plainValue = v;
                   })) {
    state.SkipWithError("the statement and the plain calls answered differently");
    return;
  }
  // The term does not hold, so the statement runs nothing: the test alone.
  for (auto _ : state) benchmark::DoNotOptimize(statement.Execute());
  Helper::Vars().Clear();
}

void BM_PlainStatement(benchmark::State& state) {
  int32_t value = 0;
  ePlainCompare term;
  term.variable = &value;
  std::unique_ptr<ePlainStatement> statement = std::make_unique<ePlainIf>();
  static_cast<ePlainIf*>(statement.get())->term = &term;
  ePlainStatement* called = statement.get();
  for (auto _ : state) {
    benchmark::DoNotOptimize(called);
    benchmark::DoNotOptimize(called->Execute());
  }
}

// --- Loading triggers ----------------------------------------------------------

std::string TriggerName(int i) { return "t" + std::to_string(i); }

// The helper block's "triggers" block: every trigger with a condition of one
// term, about 70 bytes each.
std::string TriggersText(int count) {
  std::string text = "{triggers\r\n";
  for (int i = 0; i < count; ++i) {
    text += "\t{" + TriggerName(i) + " {condition {terms {\"1.cmp_i\" {var \"v" + std::to_string(i % 100) +
            "$\"} {op \">\"} {value 3}}}}}\r\n";
  }
  text += "}}";
  return text;
}

void LoadTriggers(std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  Helper::Load(reader);
  reader.Next(eSDLToken::BlockEnd);
  reader.Close();
}

// Every trigger as written: its name, one cmp_i term on its variable.
bool LoadedAsWritten(int count) {
  Helper::eTriggers& triggers = Helper::Triggers();
  if (static_cast<int>(triggers.size()) != count) return false;
  for (int i = 0; i < count; ++i) {
    Helper::eTrigger* trigger = triggers[static_cast<size_t>(i)];
    if (trigger->GetName().GetText() != TriggerName(i)) return false;
    Helper::eCondition& condition = trigger->GetCondition();
    if (condition.size() != 1 || condition.GetExpression() != "1") return false;
    const auto* term = dynamic_cast<const Helper::eTerm_cmp_i*>(condition[0]);
    if (!term || term->GetVar() != "v" + std::to_string(i % 100) + "$" || term->GetValue() != "3") return false;
    if (triggers.Find(trigger->GetName()) != trigger) return false;
  }
  return true;
}

void BM_LoadTriggers(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string text = TriggersText(count);
  Helper::Triggers().Clear();
  for (auto _ : state) {
    LoadTriggers(text);
    state.PauseTiming();
    const bool same = LoadedAsWritten(count);
    Helper::Triggers().Clear();
    state.ResumeTiming();
    if (!same) {
      state.SkipWithError("the triggers read differ from those written");
      return;
    }
  }
  state.counters["triggers"] = count;
  state.counters["bytes"] = static_cast<double>(text.size());
}

BENCHMARK(BM_ConditionCmp)->Arg(10)->Arg(1000);
BENCHMARK(BM_PlainLookup)->Arg(10)->Arg(1000);
BENCHMARK(BM_StatementIf)->Arg(1000);
BENCHMARK(BM_PlainStatement);
BENCHMARK(BM_LoadTriggers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return Bench::RunSideBySide(
      argc, argv,
      {{"cmp_i condition, 10 variables / unordered_map look-up", "BM_ConditionCmp/10", "BM_PlainLookup/10", 5.0},
       {"cmp_i condition, 1,000 variables / unordered_map look-up", "BM_ConditionCmp/1000", "BM_PlainLookup/1000",
        5.0},
       {"cmp_i condition: 1,000 variables / 10 variables", "BM_ConditionCmp/1000", "BM_ConditionCmp/10", 1.5},
       {"if statement with cmp_i / plain virtual calls", "BM_StatementIf/1000", "BM_PlainStatement", 3.0},
       {"reading 100,000 triggers / 10,000 triggers", "BM_LoadTriggers/100000",
        "BM_LoadTriggers/10000", 12.0},
       {"reading 100,000 triggers (ns, limit 10 s)", "BM_LoadTriggers/100000", "", 1e10}});
}
