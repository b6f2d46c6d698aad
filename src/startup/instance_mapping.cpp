/*
 * Forwards every call to one process-wide lock object, whose state tells a lock held by another
 * copy from one that cannot be used.
 */
#include "startup/instance_mapping.h"

#include "platform/single_instance.h"
#include "startup/services.h"

namespace Core {
namespace {

// Built on first use, so Create can run during another file's static initialisation whatever the
// order of initialisers.
Platform::eSingleInstance& Guard() {
  static Platform::eSingleInstance guard;
  return guard;
}

}  // namespace

void InstanceMapping::Create(const std::string& folder) { Guard().Open(kName, folder); }

void InstanceMapping::Release() { Guard().Close(); }

bool InstanceMapping::IsOwnedByOther() { return Guard().GetState() == Platform::eSingleInstance::eState::OtherOwner; }

std::string InstanceMapping::GetUnavailableReason() {
  if (Guard().GetState() != Platform::eSingleInstance::eState::Unavailable) return {};
  const std::string error = Guard().GetError();
  // The fallback text keeps this result non-empty, because an empty one means the guard works.
  return error.empty() ? "the lock cannot be used" : error;
}

std::string InstanceMapping::GetLockPath() { return Guard().GetLockPath(); }

void InstanceMapping::SetWindow(uint32_t window) { Guard().WriteWord(window); }

uint32_t InstanceMapping::GetWindow() { return Guard().ReadWord(); }

void InstanceMapping::ActivateOwner() {
  const uint32_t window = Guard().ReadWord();
  if (window != 0) Startup::Devices().activateWindow(window);
}

}  // namespace Core
