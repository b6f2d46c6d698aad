// What the recording back end of the Direct3D 9 layer remembers: every call
// in order, with its arguments as words and its result, and the failures a
// test has asked for. The Direct3D object and every device and resource made
// from it share one log, so a test reads the whole conversation in order.
//
//   log.FailNext("CreateTexture", D3D9::ERR_OUTOFVIDEOMEMORY);
//   ... EXPECT_EQ(log.Count("SetRenderState", {D3D9::RS_DEPTHBIAS}), 1u);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

struct eCall {
  std::string method;          // "SetRenderState", "Lock", ...
  std::vector<uint64_t> args;  // integers as they were, floats as their bit patterns
  eResult result = OK;

  // "SetRenderState(195, 0x37800000) = 0" style, for failure messages.
  std::string Text() const;
  // The method matches and the arguments begin with the given prefix.
  bool Matches(const std::string& name, std::initializer_list<uint64_t> prefix = {}) const;
};

class eCallLog {
 public:
  // Starts a call: returns the injected failure for this method (then the call
  // must do nothing else), or OK. Every call is appended, failures too.
  eResult Enter(const char* method, std::initializer_list<uint64_t> args = {});
  eResult Enter(const char* method, std::vector<uint64_t> args);
  // The result of the call last entered.
  eResult Leave(eResult result);

  // The next `count` calls of the method fail with the result.
  void FailNext(const std::string& method, eResult result, uint32_t count = 1);
  // The calls of the method after the first `skip` ones fail, `count` of them.
  void FailAfter(const std::string& method, uint32_t skip, eResult result, uint32_t count = 1);
  void ClearFailures() { failures_.clear(); }

  const std::vector<eCall>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }
  // The calls matching the method and argument prefix, in order.
  std::vector<eCall> Find(const std::string& method, std::initializer_list<uint64_t> prefix = {}) const;
  size_t Count(const std::string& method, std::initializer_list<uint64_t> prefix = {}) const;
  // The methods in call order, without arguments; `only` keeps those named.
  std::vector<std::string> Methods(std::initializer_list<const char*> only = {}) const;
  // One line per call.
  std::string Text() const;

  // While off, calls are neither recorded nor failed (a test's own set-up).
  void SetRecording(bool on) { recording_ = on; }

 private:
  struct eFailure {
    uint32_t skip = 0;
    uint32_t count = 0;
    eResult result = OK;
  };
  std::map<std::string, std::vector<eFailure>> failures_;
  std::vector<eCall> calls_;
  bool recording_ = true;
};

// The bit pattern of a float, as calls record it.
uint64_t FloatBits(float value);
// A pointer as calls record it.
inline uint64_t PointerWord(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace D3D9
