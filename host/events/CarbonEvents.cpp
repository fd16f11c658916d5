/*
 * Delivers Carbon events to the program's handlers on top of Qt's event loop. A dispatch gathers
 * the interested handlers of a target and its parents into a chain and runs it until a step
 * handles the event. Posted events wait in a locked queue for the main thread, and timers fire
 * through QTimers. Application and modal loops share a quit flag, while an abort ends modal loops
 * alone. Targets, handlers and timers are registered by address, so that a stale reference is
 * recognised before it is followed. While the windows breathe, timers and certain window events
 * are held back from the program.
 */
#include "host/events/CarbonEvents.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "host/app/HostApp.h"
#include "host/events/EventsInternal.h"
#include "host/keys/KeyCodes.h"

// --- Event records ---------------------------------------------------------------------------

struct OpaqueEventRef {
  // The raw bytes with the type they were set as; reading them as another type goes through the
  // conversion in GetEventParameter.
  struct Param {
    EventParamType type = 0;
    std::vector<uint8_t> data;
  };
  EventClass eventClass = 0;
  EventKind kind = 0;
  EventTime when = 0;
  // Starts at 1 for the creator. Atomic, so retains and releases on different threads do not lose
  // a count.
  std::atomic<int> refs{1};
  std::map<EventParamName, Param> params;
};

// --- Targets and handlers --------------------------------------------------------------------

struct OpaqueEventHandlerRef {
  // Not an owner; FindHandler looks it up in the registry before using it.
  OpaqueEventTargetRef* target = nullptr;
  EventHandlerUPP proc = nullptr;
  void* userData = nullptr;
  std::vector<EventTypeSpec> types;
  // Tells chains built before the removal to skip this handler, since they still hold it.
  bool removed = false;

  bool Wants(EventClass c, EventKind k) const {
    for (const EventTypeSpec& t : types)
      if (t.eventClass == c && t.eventKind == k) return true;
    return false;
  }
};

// Owned by the registry in Targets(). A running dispatch holds shared pointers too, so a target
// disposed by one of its own handlers stays in memory until the dispatch ends.
struct OpaqueEventTargetRef : std::enable_shared_from_this<OpaqueEventTargetRef> {
  std::vector<std::shared_ptr<OpaqueEventHandlerRef>> handlers;  // installation order
  // Not an owner. Dispatch resolves it through the registry, so a parent that has been disposed
  // ends the walk.
  OpaqueEventTargetRef* parent = nullptr;
  std::function<OSStatus(EventRef)> defaultHandler;
  bool disposed = false;
};

namespace {

// One step of a dispatch chain: a handler, or the standard behaviour of a target.
struct ChainStep {
  // Dispatch sets exactly one of the two members in each step.
  std::shared_ptr<OpaqueEventHandlerRef> handler;
  std::shared_ptr<OpaqueEventTargetRef> defaultOf;
};

}  // namespace

// The progress of one dispatch, which a handler receives as its call reference. It sits on the
// dispatcher's stack, so it is valid only during the handler's call.
struct OpaqueEventHandlerCallRef {
  std::vector<ChainStep> chain;
  // Index of the first step not yet started; RunChain and CallNextEventHandler both advance it.
  size_t next = 0;
};

namespace {

std::map<OpaqueEventTargetRef*, std::shared_ptr<OpaqueEventTargetRef>>& Targets() {
  static auto* targets = new std::map<OpaqueEventTargetRef*, std::shared_ptr<OpaqueEventTargetRef>>;
  return *targets;
}

// Handlers installed and not yet removed: a stale reference is recognised, never followed.
std::set<EventHandlerRef>& LiveHandlers() {
  static auto* live = new std::set<EventHandlerRef>;
  return *live;
}

// Turns a raw reference into an owning one, or null when it is null or not registered. Only the
// address is compared, so a stale reference is not read.
std::shared_ptr<OpaqueEventTargetRef> Shared(EventTargetRef target) {
  if (!target) return nullptr;
  auto it = Targets().find(target);
  if (it == Targets().end()) return nullptr;
  return it->second;
}

// Runs the remaining steps until one returns something other than eventNotHandledErr. Called again
// from inside a handler through CallNextEventHandler, it carries on from the same position.
OSStatus RunChain(OpaqueEventHandlerCallRef* call, EventRef event) {
  while (call->next < call->chain.size()) {
    // The step is copied and the position advanced before the call, so a nested run starts with
    // the step after this one.
    ChainStep step = call->chain[call->next++];
    OSStatus status = eventNotHandledErr;
    if (step.handler) {
      // An earlier step may have removed this handler after the chain was built.
      if (step.handler->removed || !step.handler->proc) continue;
      status = step.handler->proc(call, event, step.handler->userData);
    } else if (step.defaultOf) {
      if (step.defaultOf->disposed || !step.defaultOf->defaultHandler) continue;
      auto handler = step.defaultOf->defaultHandler;  // may be replaced while running
      status = handler(event);
    }
    // Errors count as handled too: whatever the status, unless it is eventNotHandledErr, it ends
    // the chain and goes to the sender.
    if (status != eventNotHandledErr) return status;
  }
  return eventNotHandledErr;
}

// Builds the whole chain before running it, so handlers installed during the dispatch do not see
// this event.
OSStatus Dispatch(EventRef event, EventTargetRef target, OptionBits options) {
  if (!event) return paramErr;
  auto first = Shared(target);
  if (!first) return paramErr;
  OpaqueEventHandlerCallRef call;
  for (auto t = first; t; t = Shared(t->parent)) {
    if (!t->disposed) {
      // Newest handler first. With A then B installed on a window whose parent is the application,
      // the order is B, A, the window's standard behaviour, the application's handlers, then its
      // standard behaviour.
      for (auto it = t->handlers.rbegin(); it != t->handlers.rend(); ++it)
        if ((*it)->Wants(event->eventClass, event->kind)) call.chain.push_back({*it, nullptr});
      if (t->defaultHandler) call.chain.push_back({nullptr, t});
    }
    // Tested after the first target was added, so that target still takes part.
    if (options & kEventTargetDontPropagate) break;
  }
  if (options & kEventTargetSendToAllHandlers) {
    OSStatus result = eventNotHandledErr;
    // Each step runs in a chain of its own, so a handler that calls CallNextEventHandler reaches
    // nothing and no step runs twice. The result is the last status that was not
    // eventNotHandledErr.
    for (ChainStep& step : call.chain) {
      OpaqueEventHandlerCallRef single;
      single.chain.push_back(step);
      OSStatus s = RunChain(&single, event);
      if (s != eventNotHandledErr) result = s;
    }
    return result;
  }
  return RunChain(&call, event);
}

// --- Clock and input state -------------------------------------------------------------------

const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

// The noted values come from the Note functions below. They stand in for the real input state when
// offscreen; the noted buttons are also merged into the real ones.
std::atomic<uint32_t> g_notedModifiers{0};
std::atomic<uint32_t> g_notedButtons{0};
std::atomic<int32_t> g_notedMouse{0};  // v << 16 | h
std::atomic<double> g_lastUserEvent{0};
std::mutex g_keysLock;
// One bit for each of 128 virtual keys, in the byte layout that GetKeys hands out. Guarded by
// g_keysLock.
uint32_t g_keysDown[4] = {0, 0, 0, 0};

bool RealDisplay() { return !host::IsOffscreen(); }

// --- Loops -----------------------------------------------------------------------------------

bool g_quitRequested = false;
// Counts nested modal loops; ModalDepth reports it.
int g_modalDepth = 0;
bool g_aborting = false;  // modal loops end at once (a failed script unwinds)
int g_appLoopDepth = 0;

// Blocks until something arrives, then processes it. The callers test their end conditions between
// calls, so whatever ends a loop from outside must also wake it.
void WaitForEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // processEvents leaves deferred deletions alone, and these loops do not use exec, so objects
  // given to deleteLater would pile up without this.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The tests' deadline of a loop (SetTestLoopDeadline); 0 for none.
double g_loopDeadline = 0;
std::function<void()> g_loopExpired;

// A loop's clock: past() is true once the loop has run longer than the tests' deadline, and then
// reports it once.
class LoopDeadline {
 public:
  LoopDeadline() : started_(std::chrono::steady_clock::now()) {
    // Without a wake-up a loop waiting for events would never look at the clock.
    if (g_loopDeadline > 0) wake_.start(50);
  }
  // The loops stop as soon as this returns true, which is why the callback runs once per expired
  // loop.
  bool past() {
    if (g_loopDeadline <= 0) return false;
    const std::chrono::duration<double> ran = std::chrono::steady_clock::now() - started_;
    if (ran.count() < g_loopDeadline) return false;
    if (g_loopExpired) g_loopExpired();
    return true;
  }

 private:
  std::chrono::steady_clock::time_point started_;
  // Has no slot connected; its timeout exists only to end a wait.
  QTimer wake_;
};

// --- Posted events ---------------------------------------------------------------------------

struct OpaqueEventQueueRefImpl {};
// Guards g_posted, since posting is possible from other threads.
std::mutex g_postLock;
std::deque<EventRef> g_posted;

// Scheduled once per posted event and takes the front of the queue, whichever event that is, so
// events go out in posting order. Calls left over after a flush find the queue empty.
void DispatchNextPosted() {
  EventRef event = nullptr;
  {
    // The lock ends with this block: a handler that posts another event would otherwise deadlock
    // on the same mutex.
    std::lock_guard<std::mutex> guard(g_postLock);
    if (g_posted.empty()) return;  // flushed meanwhile
    event = g_posted.front();
    g_posted.pop_front();
  }
  EventTargetRef target = nullptr;
  // An event may name its own target in a parameter. If it names none, or one no longer
  // registered, the application target gets it.
  if (GetEventParameter(event, kEventParamPostTarget, typeEventTargetRef, nullptr,
                        sizeof(target), nullptr, &target) != noErr ||
      !Shared(target))
    target = GetApplicationEventTarget();
  SendEventToEventTarget(event, target);
  // Gives up the reference that PostEventToQueue took for the queue.
  ReleaseEvent(event);
}

// --- Timers ----------------------------------------------------------------------------------

}  // namespace

struct OpaqueEventLoopTimerRef;
namespace {
// Timers installed and not yet removed. A timer that removes itself while firing leaves this set
// at once, though its record is freed later.
std::set<OpaqueEventLoopTimerRef*>& LiveTimers() {
  static auto* live = new std::set<OpaqueEventLoopTimerRef*>;
  return *live;
}
}  // namespace

struct OpaqueEventLoopTimerRef {
  QTimer* timer = nullptr;
  EventLoopTimerUPP proc = nullptr;
  void* data = nullptr;
  double interval = 0;
  // True while the procedure is on the stack. It blocks a second entry and tells
  // RemoveEventLoopTimer to leave the freeing to FireTimer.
  bool firing = false;
  bool removed = false;
};

namespace {

// Whole milliseconds for a QTimer; a delay beyond what it can take (about 24 days) is clamped.
int TimerMilliseconds(double seconds) {
  // Adding 0.5 rounds to the nearest millisecond: 0.0107 s gives 11.2 and so 11. The clamp is done
  // on doubles, because converting a too large double to int is undefined.
  return int(std::min(seconds * 1000.0 + 0.5, double(std::numeric_limits<int>::max())));
}

// Sets the next firing. A negative delay disarms the timer but keeps it installed, so it can be
// armed again later.
void ArmTimer(EventLoopTimerRef t, double delay) {
  if (delay < 0) {
    t->timer->stop();
    return;
  }
  // Single-shot for this delay, which may differ from the interval; FireTimer switches a repeating
  // timer to its interval.
  t->timer->setSingleShot(true);
  t->timer->start(TimerMilliseconds(delay));
}

// How long a timer due while the windows breathe waits before it looks again.
constexpr double kHeldTimerDelay = 0.01;

// Runs on each timeout. The order matters: rearm, hold back while breathing, refuse re-entry,
// call, then free if the procedure removed the timer.
void FireTimer(EventLoopTimerRef t) {
  // Rearmed before the call, so the period does not grow by the procedure's running time and the
  // procedure can still change the next firing. At least 1 ms, since a QTimer at 0 fires on each
  // pass of the loop: 0.0002 s would round to 0.
  if (t->interval > 0) {
    t->timer->setSingleShot(false);
    t->timer->start(std::max(1, TimerMilliseconds(t->interval)));
  }
  // The program does not run while a step of its own lets the windows breathe: a repeating timer
  // fires at its next interval, a single one a little later.
  if (host::Breathing()) {
    if (t->interval <= 0 && !t->removed) ArmTimer(t, kHeldTimerDelay);
    return;
  }
  // A timer whose procedure runs a nested loop does not fire again inside it.
  if (t->firing || t->removed) return;
  t->firing = true;
  t->proc(t, t->data);
  t->firing = false;
  // The procedure removed its own timer, and the record was kept because it was still needed here.
  // The QTimer goes through deleteLater because its timeout signal is still being delivered.
  if (t->removed) {
    t->timer->deleteLater();
    delete t;
  }
}

}  // namespace

// --- Events ----------------------------------------------------------------------------------

OSStatus CreateEvent(const void*, EventClass inClassID, EventKind inKind, EventTime inWhen,
                     EventAttributes, EventRef* outEvent) {
  // The new event belongs to the caller, who must release it.
  if (!outEvent) return paramErr;
  auto* e = new OpaqueEventRef;
  e->eventClass = inClassID;
  e->kind = inKind;
  // A time of 0 means now.
  e->when = inWhen != 0 ? inWhen : GetCurrentEventTime();
  *outEvent = e;
  return noErr;
}

EventRef RetainEvent(EventRef inEvent) {
  if (inEvent) inEvent->refs.fetch_add(1);
  return inEvent;
}

void ReleaseEvent(EventRef inEvent) {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  if (inEvent && inEvent->refs.fetch_sub(1) == 1) delete inEvent;
}

// The copy has its own parameters and a fresh count of 1, which the caller must release; changes
// to one event do not show in the other.
EventRef CopyEvent(EventRef inEvent) {
  if (!inEvent) return nullptr;
  auto* e = new OpaqueEventRef;
  e->eventClass = inEvent->eventClass;
  e->kind = inEvent->kind;
  e->when = inEvent->when;
  e->params = inEvent->params;
  return e;
}

UInt32 GetEventRetainCount(EventRef inEvent) { return inEvent ? UInt32(inEvent->refs.load()) : 0; }
EventClass GetEventClass(EventRef inEvent) { return inEvent ? inEvent->eventClass : 0; }
EventKind GetEventKind(EventRef inEvent) { return inEvent ? inEvent->kind : 0; }
EventTime GetEventTime(EventRef inEvent) { return inEvent ? inEvent->when : 0; }

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType,
                           UInt32 inSize, const void* inDataPtr) {
  if (!inEvent || (inSize > 0 && !inDataPtr)) return paramErr;
  // Setting a name again replaces both its type and its bytes. The data is copied, so the caller's
  // buffer need not outlive the call.
  auto& p = inEvent->params[inName];
  p.type = inType;
  p.data.assign(static_cast<const uint8_t*>(inDataPtr),
                static_cast<const uint8_t*>(inDataPtr) + inSize);
  return noErr;
}

namespace {

bool IsIntegerType(EventParamType t) {
  return t == typeUInt32 || t == typeSInt32 || t == typeSInt16 || t == typeUInt16 ||
         t == typeMouseButton || t == typeMouseWheelAxis || t == typeBoolean ||
         t == typeMenuContext || t == typeControlPartCode || t == typeWindowRegionCode;
}

bool IsSignedType(EventParamType t) { return t == typeSInt32 || t == typeSInt16; }

}  // namespace

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, UInt32 inBufferSize, UInt32* outActualSize,
                           void* outData) {
  if (!inEvent) return paramErr;
  auto it = inEvent->params.find(inName);
  if (it == inEvent->params.end()) return eventParameterNotFoundErr;
  const auto& p = it->second;
  // An exact or wildcard request skips this block and copies the stored bytes as they are.
  if (inDesiredType != typeWildCard && inDesiredType != p.type) {
    // Integers of the event layer convert among themselves (as the toolbox coerces them).
    if (!IsIntegerType(inDesiredType) || !IsIntegerType(p.type) || p.data.size() > 8)
      return -1700;  // errAECoercionFail
    // The value is widened by the stored type's sign, then cut to the wanted size. A typeSInt16 of
    // -1 read as typeUInt32 gives 0xFFFFFFFF, while a typeUInt16 of 0xFFFF gives 65535.
    int64_t value = 0;
    if (p.data.size() == 1) value = IsSignedType(p.type) ? int8_t(p.data[0]) : p.data[0];
    if (p.data.size() == 2) {
      uint16_t v;
      std::memcpy(&v, p.data.data(), 2);
      value = IsSignedType(p.type) ? int64_t(int16_t(v)) : int64_t(v);
    }
    if (p.data.size() == 4) {
      uint32_t v;
      std::memcpy(&v, p.data.data(), 4);
      value = IsSignedType(p.type) ? int64_t(int32_t(v)) : int64_t(v);
    }
    uint8_t buffer[8];
    UInt32 size = 4;
    if (inDesiredType == typeBoolean) size = 1;
    if (inDesiredType == typeSInt16 || inDesiredType == typeUInt16 ||
        inDesiredType == typeMouseButton || inDesiredType == typeMouseWheelAxis ||
        inDesiredType == typeControlPartCode || inDesiredType == typeWindowRegionCode)
      size = 2;
    // Tests the whole value, not its low byte, so 256 is true as well.
    if (size == 1) buffer[0] = uint8_t(value != 0);
    if (size == 2) {
      // Narrowing keeps the low 16 bits and reports no error: 70000 becomes 4464.
      uint16_t v = uint16_t(value);
      std::memcpy(buffer, &v, 2);
    }
    if (size == 4) {
      uint32_t v = uint32_t(value);
      std::memcpy(buffer, &v, 4);
    }
    if (outActualType) *outActualType = inDesiredType;
    // This is the full size of the value even when the buffer is smaller and the copy below is cut
    // short.
    if (outActualSize) *outActualSize = size;
    if (outData) std::memcpy(outData, buffer, std::min(size, inBufferSize));
    return noErr;
  }
  if (outActualType) *outActualType = p.type;
  // The full stored size, whatever the buffer holds. A caller can pass a null outData to learn the
  // size first and then read.
  if (outActualSize) *outActualSize = UInt32(p.data.size());
  if (outData && !p.data.empty())
    std::memcpy(outData, p.data.data(), std::min<size_t>(p.data.size(), inBufferSize));
  return noErr;
}

// --- Targets and handlers --------------------------------------------------------------------

namespace {

std::function<void()>& QuitCommandHandler() {
  static auto* handler = new std::function<void()>;
  return *handler;
}

// The last resort for the application: turns the Quit command into the program's own quit
// procedure if one was set, else into the end of the application loop. Other events stay
// unhandled.
OSStatus StandardApplicationHandler(EventRef event) {
  if (GetEventClass(event) == kEventClassCommand && GetEventKind(event) == kEventCommandProcess) {
    HICommand command;
    if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command),
                          nullptr, &command) == noErr &&
        command.commandID == kHICommandQuit) {
      if (QuitCommandHandler())
        QuitCommandHandler()();
      else
        QuitApplicationEventLoop();
      return noErr;
    }
  }
  return eventNotHandledErr;
}

}  // namespace

// Created on first use and kept for good. DisposeEventTarget refuses it, because this cached
// address is handed out from then on.
EventTargetRef GetApplicationEventTarget() {
  static EventTargetRef app = [] {
    EventTargetRef target = host::NewEventTarget(nullptr);
    host::SetEventTargetDefaultHandler(target, StandardApplicationHandler);
    return target;
  }();
  return app;
}

// The target owns the handler record; the reference handed out is its plain address, also entered
// in LiveHandlers so later calls can check it.
OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData,
                             EventHandlerRef* outRef) {
  auto target = Shared(inTarget);
  if (!target || !inHandler || (inNumTypes > 0 && !inList)) return paramErr;
  auto h = std::make_shared<OpaqueEventHandlerRef>();
  h->target = inTarget;
  h->proc = inHandler;
  h->userData = inUserData;
  // A count of 0 with a null list is allowed: the handler then receives nothing until
  // AddEventTypesToHandler gives it types.
  h->types.assign(inList, inList + inNumTypes);
  target->handlers.push_back(h);
  LiveHandlers().insert(h.get());
  if (outRef) *outRef = h.get();
  return noErr;
}

namespace {

std::shared_ptr<OpaqueEventHandlerRef> FindHandler(EventHandlerRef ref) {
  // The set is consulted before the record is read, because a stale reference may point to freed
  // memory.
  if (!ref || !LiveHandlers().count(ref) || ref->removed) return nullptr;
  auto target = Shared(ref->target);
  if (!target) return nullptr;
  for (auto& h : target->handlers)
    if (h.get() == ref) return h;
  return nullptr;
}

}  // namespace

OSStatus AddEventTypesToHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes,
                                const EventTypeSpec* inList) {
  auto h = FindHandler(inHandlerRef);
  if (!h || (inNumTypes > 0 && !inList)) return paramErr;
  // Pairs the handler already wants are skipped, so the list keeps no second entry for them.
  for (UInt32 i = 0; i < inNumTypes; ++i)
    if (!h->Wants(inList[i].eventClass, inList[i].eventKind)) h->types.push_back(inList[i]);
  return noErr;
}

OSStatus RemoveEventTypesFromHandler(EventHandlerRef inHandlerRef, UInt32 inNumTypes,
                                     const EventTypeSpec* inList) {
  auto h = FindHandler(inHandlerRef);
  if (!h || (inNumTypes > 0 && !inList)) return paramErr;
  for (UInt32 i = 0; i < inNumTypes; ++i) {
    auto& t = h->types;
    t.erase(std::remove_if(t.begin(), t.end(),
                           [&](const EventTypeSpec& s) {
                             return s.eventClass == inList[i].eventClass &&
                                    s.eventKind == inList[i].eventKind;
                           }),
            t.end());
  }
  return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef) {
  auto h = FindHandler(inHandlerRef);
  if (!h) return paramErr;
  // Erasing the handler from the target affects later dispatches only; this flag stops a chain
  // already under way from calling it.
  h->removed = true;
  LiveHandlers().erase(h.get());
  auto target = Shared(h->target);
  auto& list = target->handlers;
  list.erase(std::remove(list.begin(), list.end(), h), list.end());
  return noErr;
}

OSStatus InstallStandardEventHandler(EventTargetRef inTarget) {
  // Every target made by the host modules carries its standard behaviour from creation.
  return Shared(inTarget) ? noErr : paramErr;
}

// Lets a handler run the rest of the chain first and act on the outcome. In a chain of three where
// the first calls this and the second handles the event, the third does not run, even if the first
// then returns eventNotHandledErr.
OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
  if (!inCallRef || !inEvent) return eventNotHandledErr;
  OSStatus status = RunChain(inCallRef, inEvent);
  // The rest of the chain has had the event; the dispatcher must not run it again.
  inCallRef->next = inCallRef->chain.size();
  return status;
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
  return Dispatch(inEvent, inTarget, 0);
}

OSStatus SendEventToEventTargetWithOptions(EventRef inEvent, EventTargetRef inTarget,
                                           OptionBits inOptions) {
  return Dispatch(inEvent, inTarget, inOptions);
}

// --- Queue and loop --------------------------------------------------------------------------

struct OpaqueEventQueueRef {};
// Queue and loop carry no data. There is one of each, and their addresses serve merely as non-null
// tokens.
struct OpaqueEventLoopRef {};

EventQueueRef GetMainEventQueue() {
  static OpaqueEventQueueRef queue;
  return &queue;
}
EventQueueRef GetCurrentEventQueue() { return GetMainEventQueue(); }
EventLoopRef GetMainEventLoop() {
  static OpaqueEventLoopRef loop;
  return &loop;
}
EventLoopRef GetCurrentEventLoop() { return GetMainEventLoop(); }

// The priority is ignored; events go out in the order they were posted.
OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority) {
  if (!inQueue || !inEvent) return paramErr;
  // The queue holds a reference of its own, so the caller may release the event right after
  // posting.
  RetainEvent(inEvent);
  {
    std::lock_guard<std::mutex> guard(g_postLock);
    g_posted.push_back(inEvent);
  }
  // Scheduled after the push, so that the call finds the event in the queue.
  host::RunOnMainThread(DispatchNextPosted);
  return noErr;
}

OSStatus FlushEventsMatchingListFromQueue(EventQueueRef inQueue, UInt32 inNumTypes,
                                          const EventTypeSpec* inList) {
  if (!inQueue || (inNumTypes > 0 && !inList)) return paramErr;
  // Matches are collected under the lock and released after it, which keeps the freeing of events
  // out of the locked part. An empty type list matches nothing.
  std::vector<EventRef> dropped;
  {
    std::lock_guard<std::mutex> guard(g_postLock);
    for (auto it = g_posted.begin(); it != g_posted.end();) {
      bool match = false;
      for (UInt32 i = 0; i < inNumTypes; ++i)
        match = match || ((*it)->eventClass == inList[i].eventClass &&
                          (*it)->kind == inList[i].eventKind);
      if (match) {
        dropped.push_back(*it);
        it = g_posted.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (EventRef e : dropped) ReleaseEvent(e);
  return noErr;
}

OSStatus FlushEventQueue(EventQueueRef inQueue) {
  if (!inQueue) return paramErr;
  std::deque<EventRef> dropped;
  {
    std::lock_guard<std::mutex> guard(g_postLock);
    // The swap empties the queue in one step, so the lock is held only briefly.
    dropped.swap(g_posted);
  }
  for (EventRef e : dropped) ReleaseEvent(e);
  return noErr;
}

void FlushEvents(uint16_t, uint16_t) {}

// Runs until a quit request or the tests' deadline. The activation event goes out before the first
// wait, so a quit requested by its handler ends the loop without waiting.
void RunApplicationEventLoop() {
  host::EnsureApplication();
  ++g_appLoopDepth;
  host::internal::SendApplicationActivation(true);
  LoopDeadline deadline;
  while (!g_quitRequested && !deadline.past()) WaitForEvents();
  // Cleared on the way out, or the next loop would end at once. Modal loops leave the request
  // standing, so it also reaches the loops around them.
  g_quitRequested = false;
  g_aborting = false;
  --g_appLoopDepth;
}

void QuitApplicationEventLoop() {
  if (!host::IsMainThread()) {
    // The flag is a plain bool used on the main thread, so a request from another thread is passed
    // over there.
    host::RunOnMainThread([] { QuitApplicationEventLoop(); });
    return;
  }
  g_quitRequested = true;
  // Wake the loop when it is waiting.
  if (QCoreApplication::instance()) QCoreApplication::postEvent(qApp, new QEvent(QEvent::None));
}

OSStatus QuitEventLoop(EventLoopRef) {
  QuitApplicationEventLoop();
  return noErr;
}

// Runs the loop for a limited time and tells a quit from a time-out. A quit already pending is
// reported before anything is processed.
OSStatus RunCurrentEventLoop(EventTimeout inTimeout) {
  host::EnsureApplication();
  if (g_quitRequested) return eventLoopQuitErr;
  // A timeout of 0 means one pass over what is pending, without waiting.
  if (inTimeout == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return g_quitRequested ? OSStatus(eventLoopQuitErr) : OSStatus(eventLoopTimedOutErr);
  }
  bool timedOut = false;
  QTimer deadline;
  // A negative timeout starts no timer, so the loop lasts until a quit, an abort or the tests'
  // deadline.
  if (inTimeout > 0) {
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] { timedOut = true; });
    deadline.start(TimerMilliseconds(inTimeout));
  }
  host::RunModalLoop([&] { return timedOut; });
  // Anything but a quit is reported as a time-out, an abort included.
  return g_quitRequested ? OSStatus(eventLoopQuitErr) : OSStatus(eventLoopTimedOutErr);
}

// --- Timers ----------------------------------------------------------------------------------

OSStatus InstallEventLoopTimer(EventLoopRef inEventLoop, EventTimerInterval inFireDelay,
                               EventTimerInterval inInterval, EventLoopTimerUPP inTimerProc,
                               void* inTimerData, EventLoopTimerRef* outTimer) {
  if (!inEventLoop || !inTimerProc) return paramErr;
  host::EnsureApplication();
  auto* t = new OpaqueEventLoopTimerRef;
  t->timer = new QTimer;
  // Qt's default coarse timers may be off by about 5 percent of the interval.
  t->timer->setTimerType(Qt::PreciseTimer);
  t->proc = inTimerProc;
  t->data = inTimerData;
  t->interval = inInterval;
  // The connection belongs to the QTimer and ends with it, so the captured record must live as
  // long as the timer can fire.
  QObject::connect(t->timer, &QTimer::timeout, [t] { FireTimer(t); });
  ArmTimer(t, inFireDelay);
  LiveTimers().insert(t);
  if (outTimer) *outTimer = t;
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef inTimer) {
  // The registry is checked before the record is read, so removing a timer twice gives paramErr.
  if (!inTimer || !LiveTimers().count(inTimer) || inTimer->removed) return paramErr;
  inTimer->removed = true;
  LiveTimers().erase(inTimer);
  inTimer->timer->stop();
  // While the procedure runs, FireTimer still needs the record and frees it after the call
  // returns.
  if (!inTimer->firing) {
    inTimer->timer->deleteLater();
    delete inTimer;
  }
  return noErr;
}

OSStatus SetEventLoopTimerNextFireTime(EventLoopTimerRef inTimer, EventTimerInterval inNextFire) {
  if (!inTimer || !LiveTimers().count(inTimer) || inTimer->removed) return paramErr;
  // Replaces the pending delay. A repeating timer goes back to its interval after this firing, and
  // a negative value stops it.
  ArmTimer(inTimer, inNextFire);
  return noErr;
}

// --- Input state -----------------------------------------------------------------------------

UInt32 GetCurrentKeyModifiers() {
  // With a real display the keyboard itself is asked; otherwise the noted modifiers count.
  if (QGuiApplication::instance() && RealDisplay())
    return host::MacModifiersFromQt(int(QGuiApplication::queryKeyboardModifiers()));
  return g_notedModifiers.load();
}

UInt32 GetCurrentEventKeyModifiers() { return GetCurrentKeyModifiers(); }

UInt32 GetCurrentEventButtonState() {
  if (QGuiApplication::instance() && RealDisplay()) {
    return host::MacButtonStateFromQt(int(QGuiApplication::mouseButtons())) |
           g_notedButtons.load();
  }
  return g_notedButtons.load();
}

UInt32 GetCurrentButtonState() { return GetCurrentEventButtonState(); }
Boolean Button() { return (GetCurrentEventButtonState() & 1) != 0; }

Boolean StillDown() {
  // Let the pending input in, so a release is seen: the button state is only brought up to date
  // when the window system's input is delivered (tracking loops call this until it is false).
  if (QCoreApplication::instance() && host::IsMainThread())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  return Button();
}

Boolean WaitMouseUp() { return StillDown(); }

void GetGlobalMouse(Point* outGlobal) {
  if (!outGlobal) return;
  if (QGuiApplication::instance() && RealDisplay()) {
    QPoint p = QCursor::pos();
    outGlobal->h = int16_t(p.x());
    outGlobal->v = int16_t(p.y());
    return;
  }
  int32_t packed = g_notedMouse.load();
  // Undoes the packing of NoteMouseLocation: 0xFFFB012C gives v = -5 and h = 300. The casts to
  // int16_t restore the sign.
  outGlobal->v = int16_t(packed >> 16);
  outGlobal->h = int16_t(packed & 0xFFFF);
}

void GetMouse(Point* outGlobal) { GetGlobalMouse(outGlobal); }

UInt32 TickCount() {
  auto elapsed = std::chrono::steady_clock::now() - g_start;
  // Sixtieths of a second since this module started, not since the machine did. Multiplying first
  // keeps short times: 50 ms gives 3, whereas dividing first would give 0.
  return UInt32(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() * 60 / 1000);
}

EventTime GetCurrentEventTime() {
  auto elapsed = std::chrono::steady_clock::now() - g_start;
  return std::chrono::duration<double>(elapsed).count();
}

EventTime GetLastUserEventTime() { return g_lastUserEvent.load(); }

// Combines the noted keys with the current modifiers, so a held modifier shows up even if no
// key-down was noted for it.
void GetKeys(KeyMap theKeys) {
  uint8_t bytes[16];
  {
    std::lock_guard<std::mutex> guard(g_keysLock);
    std::memcpy(bytes, g_keysDown, 16);
  }
  UInt32 mods = GetCurrentKeyModifiers();
  // Key n is bit n % 8 of byte n / 8: key 55 is bit 7 of byte 6.
  auto set = [&](int key) { bytes[key / 8] |= uint8_t(1u << (key % 8)); };
  if (mods & cmdKey) set(host::kMacKeyCommand);
  if (mods & shiftKey) set(host::kMacKeyShift);
  if (mods & optionKey) set(host::kMacKeyOption);
  if (mods & controlKey) set(host::kMacKeyControl);
  if (mods & alphaLock) set(host::kMacKeyCapsLock);
  std::memcpy(theKeys, bytes, 16);
}

namespace {

int g_breathing = 0;
std::function<void()> g_breathingListener;

// Holds, while the windows breathe, the window-system events through which the program would run:
// they are delivered again once the step is over. Drags and drops are refused.
class BreathFilter : public QObject {
 public:
  // Returning true keeps the event from its receiver. Objects that are not widgets are left alone,
  // so the rest of Qt runs as usual.
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!receiver->isWidgetType()) return false;
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        event->ignore();
        return true;
      case QEvent::Close:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
      case QEvent::ActivationChange:
        // The event ends with its delivery, so a clone is kept. The QPointer becomes null if the
        // widget is destroyed in the meantime.
        held_.push_back({QPointer<QObject>(receiver), event->clone()});
        // An ignored close event makes Qt leave the window open for now.
        event->ignore();
        return true;
      default:
        return false;
    }
  }
  void Deliver() {
    std::vector<Held> held;
    held.swap(held_);
    for (Held& h : held) {
      // postEvent takes ownership of the clone and keeps the order; a clone whose widget is gone
      // has to be deleted here.
      if (h.receiver)
        QCoreApplication::postEvent(h.receiver, h.event);
      else
        delete h.event;
    }
  }

 private:
  struct Held {
    QPointer<QObject> receiver;
    QEvent* event;
  };
  std::vector<Held> held_;
};

}  // namespace

namespace host {

// Lets pending window work such as repaints through in the middle of a long step without running
// the program's own timers or window handling. Does nothing when already breathing, off the main
// thread or without an application.
void LetWindowsBreathe() {
  if (g_breathing > 0 || !IsMainThread() || !QCoreApplication::instance()) return;
  static BreathFilter* filter = new BreathFilter;
  ++g_breathing;
  qApp->installEventFilter(filter);
  // User input and socket activity stay queued for the next normal pass.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
  // Called while Breathing() is still true, so timers that come due inside the listener are held
  // as well.
  if (g_breathingListener) g_breathingListener();
  // The filter has to be gone before the held events are delivered, or it would catch them again.
  qApp->removeEventFilter(filter);
  --g_breathing;
  filter->Deliver();
}

bool Breathing() { return g_breathing > 0; }

void SetBreathingListener(std::function<void()> listener) { g_breathingListener = std::move(listener); }

// Tests the condition before each wait, so a condition true from the start processes no event. A
// quit request ends the loop but is not cleared here.
void RunModalLoop(const std::function<bool()>& done) {
  EnsureApplication();
  ++g_modalDepth;
  // A short wake-up so that conditions which change with time alone are seen.
  QTimer wake;
  wake.start(10);
  LoopDeadline deadline;
  while (!g_quitRequested && !g_aborting && !done() && !deadline.past()) WaitForEvents();
  --g_modalDepth;
}

void SetTestLoopDeadline(double seconds, std::function<void()> expired) {
  g_loopDeadline = seconds;
  g_loopExpired = std::move(expired);
}

void AbortModalLoops() {
  // Stays set until EndModalAbort or the end of the application loop, so nested modal loops all
  // unwind and new ones end at once.
  g_aborting = true;
  if (QCoreApplication::instance()) QCoreApplication::postEvent(qApp, new QEvent(QEvent::None));
}

void EndModalAbort() { g_aborting = false; }

int ModalDepth() { return g_modalDepth; }

// The registry keeps the target alive until DisposeEventTarget; the caller gets a plain reference.
EventTargetRef NewEventTarget(EventTargetRef parent) {
  auto target = std::make_shared<OpaqueEventTargetRef>();
  target->parent = parent;
  Targets()[target.get()] = target;
  return target.get();
}

void DisposeEventTarget(EventTargetRef target) {
  auto t = Shared(target);
  // The application target is refused, as are unknown or already disposed ones.
  if (!t || t == Shared(GetApplicationEventTarget())) return;
  // A dispatch under way may still hold this target and its handlers; the flags make it skip them.
  t->disposed = true;
  for (auto& h : t->handlers) {
    h->removed = true;
    LiveHandlers().erase(h.get());
  }
  t->handlers.clear();
  t->defaultHandler = nullptr;
  Targets().erase(target);
}

void SetEventTargetParent(EventTargetRef target, EventTargetRef parent) {
  // Takes effect from the next dispatch on. Parents must not form a ring, because Dispatch follows
  // them until there is none left.
  if (auto t = Shared(target)) t->parent = parent;
}

void SetEventTargetDefaultHandler(EventTargetRef target,
                                  std::function<OSStatus(EventRef)> handler) {
  if (auto t = Shared(target)) t->defaultHandler = std::move(handler);
}

void SetQuitCommandHandler(std::function<void()> handler) {
  QuitCommandHandler() = std::move(handler);
}

void NoteModifiers(UInt32 macModifiers) { g_notedModifiers = macModifiers; }
void NoteMouseButtons(UInt32 buttonState) { g_notedButtons = buttonState; }
void NoteMouseLocation(Point global) {
  // Each half passes through uint16_t, so the sign bits of a negative h do not spill into v.
  g_notedMouse = int32_t((uint32_t(uint16_t(global.v)) << 16) | uint16_t(global.h));
}

void NoteKeyDown(int macVirtualKey, bool down) {
  // Keys outside 0 to 127 have no bit in the 16-byte map.
  if (macVirtualKey < 0 || macVirtualKey >= 128) return;
  std::lock_guard<std::mutex> guard(g_keysLock);
  // Addressed as bytes, so that the layout matches GetKeys whatever the byte order of the words.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(g_keysDown);
  if (down)
    bytes[macVirtualKey / 8] |= uint8_t(1u << (macVirtualKey % 8));
  else
    bytes[macVirtualKey / 8] &= uint8_t(~(1u << (macVirtualKey % 8)));
}

void NoteUserEvent() { g_lastUserEvent = GetCurrentEventTime(); }

OSStatus SendSimpleEvent(EventClass eventClass, EventKind kind, EventTargetRef target) {
  EventRef event = nullptr;
  CreateEvent(nullptr, eventClass, kind, 0, kEventAttributeNone, &event);
  OSStatus status = SendEventToEventTarget(event, target);
  // Drops the creator's reference; the event lives on only if a handler retained it.
  ReleaseEvent(event);
  return status;
}

namespace internal {

bool QuitRequested() { return g_quitRequested; }
void ClearQuitRequest() { g_quitRequested = false; }
int AppLoopDepth() { return g_appLoopDepth; }

void SendApplicationActivation(bool active) {
  // -1 means nothing was sent yet, so the first call sends in either case; after that only a
  // change of state does.
  static int state = -1;
  if (state == int(active)) return;
  state = int(active);
  SendSimpleEvent(kEventClassApplication, active ? kEventAppActivated : kEventAppDeactivated,
                  GetApplicationEventTarget());
}

}  // namespace internal

}  // namespace host
