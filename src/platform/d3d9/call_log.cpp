/*
 * Records calls with their arguments and results, and answers chosen ones with failures queued
 * beforehand. Enter appends the entry first and only then looks for a queued failure, so failed
 * calls are in the list as well. Leave writes its result into the newest entry, so it must run
 * before another call is entered. The reading methods all walk the same list in call order.
 */
#include "platform/d3d9/call_log.h"

#include <cstdio>
#include <cstring>

namespace D3D9 {

std::string eCall::Text() const {
  std::string text = method + "(";
  char buffer[32];
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    // Large words are mostly readable only as hexadecimal: the bits of 1.0f print as 0x3f800000,
    // while a state number such as 195 stays decimal.
    if (args[i] > 0xFFFF) {
      std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(args[i]));
    } else {
      std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(args[i]));
    }
    text += buffer;
  }
  std::snprintf(buffer, sizeof buffer, ") = 0x%x", static_cast<unsigned>(result));
  return text + buffer;
}

bool eCall::Matches(const std::string& name, std::initializer_list<uint64_t> prefix) const {
  if (method != name || prefix.size() > args.size()) return false;
  size_t i = 0;
  for (uint64_t value : prefix) {
    if (args[i++] != value) return false;
  }
  return true;
}

eResult eCallLog::Enter(const char* method, std::initializer_list<uint64_t> args) {
  return Enter(method, std::vector<uint64_t>(args));
}

eResult eCallLog::Enter(const char* method, std::vector<uint64_t> args) {
  if (!recording_) return OK;
  calls_.push_back({method, std::move(args), OK});
  auto found = failures_.find(method);
  if (found == failures_.end()) return OK;
  // Queued failures are tried in the order they were added. A skip of 2 lets two calls pass and
  // fails the third. A call that uses up a skip still goes on to the next queued failure, which
  // may fail it. Used-up ones stay in the list with a count of 0 and are passed over.
  for (eFailure& failure : found->second) {
    if (failure.count == 0) continue;
    if (failure.skip > 0) {
      --failure.skip;
      continue;
    }
    --failure.count;
    calls_.back().result = failure.result;
    return failure.result;
  }
  return OK;
}

eResult eCallLog::Leave(eResult result) {
  if (recording_ && !calls_.empty()) calls_.back().result = result;
  return result;
}

void eCallLog::FailNext(const std::string& method, eResult result, uint32_t count) {
  FailAfter(method, 0, result, count);
}

void eCallLog::FailAfter(const std::string& method, uint32_t skip, eResult result, uint32_t count) {
  failures_[method].push_back({skip, count, result});
}

std::vector<eCall> eCallLog::Find(const std::string& method, std::initializer_list<uint64_t> prefix) const {
  std::vector<eCall> found;
  for (const eCall& call : calls_) {
    if (call.Matches(method, prefix)) found.push_back(call);
  }
  return found;
}

size_t eCallLog::Count(const std::string& method, std::initializer_list<uint64_t> prefix) const {
  size_t count = 0;
  for (const eCall& call : calls_) {
    if (call.Matches(method, prefix)) ++count;
  }
  return count;
}

std::vector<std::string> eCallLog::Methods(std::initializer_list<const char*> only) const {
  std::vector<std::string> methods;
  for (const eCall& call : calls_) {
    bool keep = only.size() == 0;
    for (const char* name : only) keep = keep || call.method == name;
    if (keep) methods.push_back(call.method);
  }
  return methods;
}

std::string eCallLog::Text() const {
  std::string text;
  for (const eCall& call : calls_) text += call.Text() + "\n";
  return text;
}

uint64_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace D3D9
