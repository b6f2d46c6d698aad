#include "core/quant_thread.h"

#include "core/console.h"
#include "core/core_services.h"
#include "core/eventable.h"
#include "core/game_time.h"
#include "core/profiling.h"
#include "core/quant_control.h"
#include "platform/clock.h"

namespace Core {
namespace {

Core::eConsoleVariable s_deltaQuant("s_deltaQuant", 0);

}  // namespace

eQuantThread::eQuantThread() : eThread("quant") {
  GetQuantControl().BindSpeed(&speedFactor_);
  SetPeriod(20);
  resyncLimit_ = 20;
}

eQuantThread::~eQuantThread() { GetQuantControl().BindSpeed(nullptr); }

void eQuantThread::OnPeriodChanged() { GetQuantControl().SetQuantStep(period_); }

void eQuantThread::Run() {
  eQuantControl& control = GetQuantControl();
  // Only a positive value forces the quant: a period or step of zero or less
  // would run a quant on every turn and stop or reverse game time.
  const int delta = s_deltaQuant.GetInt();
  if (delta > 0) {
    period_ = delta;
    control.SetQuantStep(delta);
  }
  eEvent::DispatchDeferred();
  GuiCalls().update(1);
  DeviceCalls().pollInput();

  control.PushState(1);
  struct ePop {
    eQuantControl& control;
    ~ePop() { control.PopState(); }
  } pop{control};
  if (control.IsPaused()) return;
  eEvent before;
  before.id = eQuantControl::kEventSingleStep;
  eEvent::Send(before);
  if (control.IsPaused()) return;
  const int64_t start = Platform::QueryPerformanceCounter();
  control.NextQuant();
  const int64_t end = Platform::QueryPerformanceCounter();
  PostProfileSample({eProfileSample::Quant, start, end, GetTime()});
}

}  // namespace Core
