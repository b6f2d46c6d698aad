/*
 * Keeps one failure text per thread, which Fail overwrites and LastError hands out by reference.
 */
#include "platform/d3dx/last_error.h"

namespace D3DX {
namespace {

std::string& Text() {
  thread_local std::string text;
  return text;
}

}  // namespace

const std::string& LastError() { return Text(); }

eResult Fail(eResult result, std::string text) {
  Text() = std::move(text);
  return result;
}

}  // namespace D3DX
