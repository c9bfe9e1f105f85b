/*
 * Fake wizard window whose whole state lives in the fake world's one window record, where tests
 * can inspect the controls and the call log. The window exists from CreateWizardWindow until
 * RunMessageLoop ends. Posted work is only queued in the record, while sent work runs at once on
 * the caller, with a thread-local flag that makes OnWindowThread answer true meanwhile.
 */
#include "platform/window.h"

#include <mutex>
#include <string>

#include "platform/fake/fake.h"

namespace platform {

namespace {

fake::WindowRecord& Window() { return fake::TheWorld().window; }

// Takes the same mutex that PostToWindowThread holds while queueing, so logging and queueing never
// interleave on the record.
void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(fake::TheWorld().window.lock);
  fake::TheWorld().calls.push_back(call);
}

}  // namespace

bool CreateWizardWindow(const WindowDesc& desc, EventHandler handler) {
  fake::WindowRecord& w = Window();
  Record("CreateWizardWindow");
  // A test can make creation fail; then only the call is logged.
  if (w.failCreation) return false;
  w.exists = true;
  w.thread = std::this_thread::get_id();
  w.handler = handler;
  w.title = desc.title;
  w.controls.clear();
  for (int i = 0; i < desc.controlCount; ++i) {
    const ControlDesc& c = desc.controls[i];
    fake::ControlRecord record;
    record.name = c.name;
    record.kind = c.kind;
    record.left = c.left;
    record.top = c.top;
    record.width = c.width;
    record.height = c.height;
    // Timers and zip components are never visible, whatever their shown flag says.
    record.visible = c.shown && c.kind != ControlKind::Timer && c.kind != ControlKind::ZipComponent;
    record.text = c.text ? c.text : "";
    w.controls.push_back(record);
  }
  // The handler hears Created, with -1 as the control, before the window counts as shown.
  handler(WindowEvent::Created, -1);
  Record("ShowWizardWindow");
  w.shown = true;
  return true;
}

namespace {

// Set while work sent to the window's thread runs on the sender's thread.
thread_local bool runningSentWork = false;

}  // namespace

bool OnWindowThread() {
  // True on the thread that created the window, or on any thread while it runs sent work; false
  // once the window is gone.
  return Window().exists && (runningSentWork || std::this_thread::get_id() == Window().thread);
}

bool WindowInForeground() { return Window().exists && Window().shown; }

void ReclaimVacantForeground() { Record("ReclaimVacantForeground"); }

bool PostToWindowThread(void (*work)(void*), void* argument) {
  fake::WindowRecord& w = Window();
  std::lock_guard<std::mutex> lock(w.lock);
  if (!w.exists) return false;
  w.posted.emplace_back(work, argument);
  return true;
}

bool SendToWindowThread(void (*work)(void*), void* argument) {
  // The fake has no second thread to wait for: the work runs on the caller,
  // as the window's thread would run it while the caller waits.
  Record("SendToWindowThread");
  if (!Window().exists) return false;
  // Set around the work so that OnWindowThread answers true inside it; it is also cleared when the
  // work throws, before the exception goes on.
  runningSentWork = true;
  try {
    work(argument);
  } catch (...) {
    runningSentWork = false;
    throw;
  }
  runningSentWork = false;
  return true;
}

void PlaceControl(int control, int left, int top, int width, int height) {
  Record("PlaceControl " + Window().controls[control].name + " " + std::to_string(left) + "," +
         std::to_string(top) + " " + std::to_string(width) + "x" + std::to_string(height));
  fake::ControlRecord& c = Window().controls[control];
  c.left = left;
  c.top = top;
  c.width = width;
  c.height = height;
}

void ShowControl(int control, bool visible) {
  Record("ShowControl " + Window().controls[control].name + (visible ? " shown" : " hidden"));
  Window().controls[control].visible = visible;
}

void SetControlText(int control, const char* text) {
  Record("SetControlText " + Window().controls[control].name);
  Window().controls[control].text = text;
}

void SetTimerPeriod(int control, int period) {
  Record("SetTimerPeriod " + Window().controls[control].name + " " + std::to_string(period));
  Window().controls[control].timerPeriod = period;
  // Only a positive period counts as a start; 0 or less leaves the count unchanged.
  Window().controls[control].timerStarts += period > 0 ? 1 : 0;
}

void RequestWindowDestruction() {
  Record("RequestWindowDestruction");
  Window().destructionRequested = true;
}

int RunMessageLoop() {
  fake::WindowRecord& w = Window();
  if (w.duringLoop) {
    // The hook is moved out and cleared before it runs, so it runs at most once; a hook it sets
    // anew waits for the next loop.
    std::function<void()> once = std::move(w.duringLoop);
    w.duringLoop = nullptr;
    once();
  }
  while (!w.destructionRequested) {
    if (!fake::PumpWindowThread()) break;  // nothing left that could end the loop
  }
  // One last pump after the loop, then the window is gone: later posts fail and OnWindowThread
  // answers false.
  fake::PumpWindowThread();
  w.exists = false;
  return w.quitCode;
}

bool LoadResourceData(int id, const unsigned char** data, size_t* size) {
  // An unknown id fails; a found resource is handed out as a pointer into the world's stored
  // entry.
  auto it = fake::TheWorld().resources.find(id);
  if (it == fake::TheWorld().resources.end()) return false;
  *data = reinterpret_cast<const unsigned char*>(it->second.data());
  *size = it->second.size();
  return true;
}

}  // namespace platform
