/*
 * Exercises event targets, timers, the main event queue and modal loops against a running host
 * application. Handlers and timer procedures are plain functions that get their state through a
 * user-data pointer: a test puts a struct or counter on its stack, installs a procedure with that
 * address, sends an event or runs a loop, and then checks what was written. That state has to
 * outlive the registration, so handlers and timers are removed, or their target disposed of,
 * before the test returns. Several tests share the application target and the same event kinds, so
 * a handler left behind would also receive another test's events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/events/CarbonEvents.h"
#include "host/events/EventsInternal.h"
#include "hostui/HostCoreSupport.h"

namespace {

constexpr EventClass kOwnClass = FOUR_CHAR_CODE("ORdr");

// Shared by all recorders of a test, so the order of calls can be checked across handlers and
// targets.
struct Log {
  std::vector<std::string> calls;
};

// A handler that records its name and answers with the status kept in its user data.
struct Recorder {
  std::string name;
  OSStatus answer = eventNotHandledErr;
  Log* log = nullptr;
  // When set, the handler runs the rest of the chain itself and keeps that result in nextResult,
  // apart from its own answer.
  bool callNext = false;
  OSStatus nextResult = 0;
};

// The name is logged before the next handler is called, so an outer handler stands ahead of the
// ones it calls.
OSStatus RecordingHandler(EventHandlerCallRef call, EventRef event, void* data) {
  auto* r = static_cast<Recorder*>(data);
  r->log->calls.push_back(r->name);
  if (r->callNext) r->nextResult = CallNextEventHandler(call, event);
  return r->answer;
}

// The caller owns the event and has to release it.
EventRef NewEvent(EventClass c, EventKind k) {
  EventRef e = nullptr;
  EXPECT_EQ(CreateEvent(nullptr, c, k, 0, kEventAttributeNone, &e), noErr);
  return e;
}

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override { host::EnsureApplication(); }
};

TEST_F(EventsTest, HandlersRunLastInstalledFirstAndPassUnhandledEventsUpTheChain) {
  EventTargetRef parent = host::NewEventTarget(nullptr);
  EventTargetRef child = host::NewEventTarget(parent);
  Log log;
  Recorder first{"first", eventNotHandledErr, &log};
  Recorder second{"second", eventNotHandledErr, &log};
  Recorder top{"parent", noErr, &log};
  Recorder other{"other kind", noErr, &log};
  EventTypeSpec spec{kOwnClass, 1};
  EventTypeSpec otherSpec{kOwnClass, 2};
  EventHandlerRef h1 = nullptr, h2 = nullptr, h3 = nullptr, h4 = nullptr;
  InstallEventHandler(child, RecordingHandler, 1, &spec, &first, &h1);
  InstallEventHandler(child, RecordingHandler, 1, &spec, &second, &h2);
  InstallEventHandler(child, RecordingHandler, 1, &otherSpec, &other, &h3);
  InstallEventHandler(parent, RecordingHandler, 1, &spec, &top, &h4);

  EventRef e = NewEvent(kOwnClass, 1);
  // Both child handlers decline, so the noErr comes from the parent's handler. The recorder for
  // kind 2 sits on the same target and must stay out of the log.
  EXPECT_EQ(SendEventToEventTarget(e, child), noErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"second", "first", "parent"}));

  // A handler that answers ends the dispatch with its status.
  log.calls.clear();
  // The value 1 is neither noErr nor eventNotHandledErr: any status other than "not handled" stops
  // the dispatch, not just success.
  second.answer = 1;
  EXPECT_EQ(SendEventToEventTarget(e, child), 1);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"second"}));

  // Not propagating stops at the target.
  log.calls.clear();
  second.answer = eventNotHandledErr;
  EXPECT_EQ(SendEventToEventTargetWithOptions(e, child, kEventTargetDontPropagate),
            eventNotHandledErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"second", "first"}));

  // A removed handler is not called.
  log.calls.clear();
  RemoveEventHandler(h2);
  EXPECT_EQ(SendEventToEventTarget(e, child), noErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"first", "parent"}));
  // Removing the same handler twice is reported as an error.
  EXPECT_NE(RemoveEventHandler(h2), noErr);
  ReleaseEvent(e);
  // The child goes first because it refers to the parent.
  host::DisposeEventTarget(child);
  host::DisposeEventTarget(parent);
}

TEST_F(EventsTest, CallNextEventHandlerRunsTheRestOfTheChainOnce) {
  EventTargetRef target = host::NewEventTarget(GetApplicationEventTarget());
  Log log;
  Recorder lower{"lower", noErr, &log};
  Recorder upper{"upper", eventNotHandledErr, &log, true};
  EventTypeSpec spec{kOwnClass, 3};
  EventHandlerRef a = nullptr, b = nullptr;
  InstallEventHandler(target, RecordingHandler, 1, &spec, &lower, &a);
  // Installed last and therefore run first, which puts it above the handler it calls.
  InstallEventHandler(target, RecordingHandler, 1, &spec, &upper, &b);
  EventRef e = NewEvent(kOwnClass, 3);
  // The upper handler passes the event on after calling the next one itself: the lower one must
  // not run a second time.
  EXPECT_EQ(SendEventToEventTarget(e, target), eventNotHandledErr);
  // The sender gets the upper handler's own answer. The lower one's noErr shows up only in
  // nextResult.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"upper", "lower"}));
  EXPECT_EQ(upper.nextResult, noErr);
  // Called with no call reference (the program calls its handlers directly), nothing runs.
  EXPECT_EQ(CallNextEventHandler(nullptr, e), eventNotHandledErr);
  ReleaseEvent(e);
  host::DisposeEventTarget(target);
}

// Unregisters itself and then declines, so the dispatch has to find its way on from an entry that
// has just been removed.
OSStatus RemovesItself(EventHandlerCallRef, EventRef, void* data) {
  auto* ref = static_cast<EventHandlerRef*>(data);
  RemoveEventHandler(*ref);
  return eventNotHandledErr;
}

TEST_F(EventsTest, AHandlerMayRemoveItselfWhileItRuns) {
  EventTargetRef target = host::NewEventTarget(nullptr);
  Log log;
  Recorder lower{"lower", noErr, &log};
  EventTypeSpec spec{kOwnClass, 4};
  EventHandlerRef lowerRef = nullptr, self = nullptr;
  InstallEventHandler(target, RecordingHandler, 1, &spec, &lower, &lowerRef);
  // The same variable is the user data and the place where the new reference is stored. It is
  // still null when passed, but filled by the time an event reaches the handler.
  InstallEventHandler(target, RemovesItself, 1, &spec, &self, &self);
  EventRef e = NewEvent(kOwnClass, 4);
  EXPECT_EQ(SendEventToEventTarget(e, target), noErr);
  EXPECT_EQ(SendEventToEventTarget(e, target), noErr);
  // The lower handler runs once for each of the two sends. RemovesItself writes nothing to the
  // log.
  EXPECT_EQ(log.calls.size(), 2u);
  ReleaseEvent(e);
  host::DisposeEventTarget(target);
}

TEST_F(EventsTest, ParametersKeepTheirTypeAndIntegersConvert) {
  EventRef e = NewEvent(kEventClassMouse, kEventMouseDown);
  // The first value is v and the second h. The negative one checks that the sign is kept.
  Point where{12, -5};
  UInt32 modifiers = cmdKey | shiftKey;
  EventMouseButton button = kEventMouseButtonSecondary;
  SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  SetEventParameter(e, kEventParamMouseButton, typeMouseButton, sizeof button, &button);

  Point got{};
  EventParamType type = 0;
  UInt32 size = 0;
  ASSERT_EQ(GetEventParameter(e, kEventParamMouseLocation, typeQDPoint, &type, sizeof got, &size,
                              &got),
            noErr);
  EXPECT_EQ(type, typeQDPoint);
  EXPECT_EQ(size, sizeof(Point));
  EXPECT_EQ(got.v, 12);
  EXPECT_EQ(got.h, -5);

  UInt32 gotModifiers = 0;
  // The wildcard accepts the parameter in whatever type it was stored.
  EXPECT_EQ(GetEventParameter(e, kEventParamKeyModifiers, typeWildCard, nullptr,
                              sizeof gotModifiers, nullptr, &gotModifiers),
            noErr);
  EXPECT_EQ(gotModifiers, modifiers);
  // The button (16 bits) read as a 32-bit number.
  UInt32 wide = 0;
  EXPECT_EQ(GetEventParameter(e, kEventParamMouseButton, typeUInt32, nullptr, sizeof wide, nullptr,
                              &wide),
            noErr);
  EXPECT_EQ(wide, 2u);
  // A point is not a number.
  EXPECT_NE(GetEventParameter(e, kEventParamMouseLocation, typeUInt32, nullptr, sizeof wide,
                              nullptr, &wide),
            noErr);
  EXPECT_EQ(GetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof wide,
                              nullptr, &wide),
            eventParameterNotFoundErr);
  // A small buffer takes only what fits.
  uint8_t one = 0xAA;
  // Only one byte is offered. The call still succeeds, and the size it reports is that of the
  // whole parameter, 4, so a caller can tell that it got only a part.
  EXPECT_EQ(GetEventParameter(e, kEventParamKeyModifiers, typeUInt32, nullptr, 1, &size, &one),
            noErr);
  EXPECT_EQ(size, 4u);

  EXPECT_EQ(GetEventClass(e), kEventClassMouse);
  EXPECT_EQ(GetEventKind(e), kEventMouseDown);
  // The original is released before the copy is read, so the copy must hold its parameters on its
  // own.
  EventRef copy = CopyEvent(e);
  ReleaseEvent(e);
  EXPECT_EQ(GetEventParameter(copy, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof got,
                              nullptr, &got),
            noErr);
  ReleaseEvent(copy);
}

void CountTick(EventLoopTimerRef, void* data) { ++*static_cast<int*>(data); }

TEST_F(EventsTest, TheFiftyMillisecondTimerTicksUntilRemoved) {
  int ticks = 0;
  EventLoopTimerRef timer = nullptr;
  // Times are in seconds: the first tick comes after 50 ms and the others at the same interval.
  ASSERT_EQ(InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, NewEventLoopTimerUPP(CountTick),
                                  &ticks, &timer),
            noErr);
  EXPECT_TRUE(hostcore::RunUntil([&] { return ticks >= 4; }));
  ASSERT_EQ(RemoveEventLoopTimer(timer), noErr);
  int after = ticks;
  // Long enough for about four more ticks if the timer were still running.
  RunCurrentEventLoop(0.2);
  EXPECT_EQ(ticks, after);
}

struct SelfRemoving {
  int ticks = 0;
  EventLoopTimerRef timer = nullptr;
};

// Removes the timer from within its own procedure, so the timer code must not rely on it once the
// procedure returns.
void RemoveOnThirdTick(EventLoopTimerRef timer, void* data) {
  auto* s = static_cast<SelfRemoving*>(data);
  if (++s->ticks == 3) RemoveEventLoopTimer(timer);
}

TEST_F(EventsTest, ATimerMayRemoveItselfAndCanBeRearmed) {
  SelfRemoving s;
  InstallEventLoopTimer(GetMainEventLoop(), 0, 0.01, RemoveOnThirdTick, &s, &s.timer);
  EXPECT_TRUE(hostcore::RunUntil([&] { return s.ticks >= 3; }));
  // Time for about ten more ticks at 10 ms each, so a count still at 3 means that the timer is
  // really gone.
  RunCurrentEventLoop(0.1);
  EXPECT_EQ(s.ticks, 3);

  // A one-shot timer fires again only when its next fire time is set.
  int ticks = 0;
  EventLoopTimerRef once = nullptr;
  // An interval of 0 makes it fire once. The reference stays valid afterwards, which is what
  // allows a new fire time to be set below.
  InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0, CountTick, &ticks, &once);
  EXPECT_TRUE(hostcore::RunUntil([&] { return ticks == 1; }));
  RunCurrentEventLoop(0.05);
  EXPECT_EQ(ticks, 1);
  SetEventLoopTimerNextFireTime(once, 0.01);
  EXPECT_TRUE(hostcore::RunUntil([&] { return ticks == 2; }));
  SetEventLoopTimerNextFireTime(once, kEventDurationForever);
  RemoveEventLoopTimer(once);
}

struct Reentry {
  EventLoopTimerRef outer = nullptr;
  int outerTicks = 0;
  bool removedInside = false;
};

// A second timer removes the outer one while the outer one's procedure waits in a modal loop.
void RemoveOuter(EventLoopTimerRef self, void* data) {
  auto* r = static_cast<Reentry*>(data);
  if (!r->removedInside) {
    EXPECT_EQ(RemoveEventLoopTimer(r->outer), noErr);
  }
  // Set only after the outer timer has been removed, since this flag lets the outer procedure's
  // modal loop end. The check above keeps a second tick from removing it again.
  r->removedInside = true;
  RemoveEventLoopTimer(self);
}

// Waits inside its own timer procedure until RemoveOuter has run. Both timers get the same
// Reentry, so the inner one can reach the outer reference.
void OuterRunsAModalLoop(EventLoopTimerRef, void* data) {
  auto* r = static_cast<Reentry*>(data);
  ++r->outerTicks;
  EventLoopTimerRef inner = nullptr;
  InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, RemoveOuter, r, &inner);
  host::RunModalLoop([r] { return r->removedInside; });
}

TEST_F(EventsTest, ATimerRemovedWhileItsProcedureWaitsInANestedLoopNeverFiresAgain) {
  Reentry r;
  // The outer timer repeats every 10 ms: while its procedure waits it must not re-enter, and once
  // removed inside the wait it must neither fire nor be touched again (checked under ASan).
  InstallEventLoopTimer(GetMainEventLoop(), 0, 0.01, OuterRunsAModalLoop, &r, &r.outer);
  EXPECT_TRUE(hostcore::RunUntil([&] { return r.removedInside; }));
  RunCurrentEventLoop(0.1);
  EXPECT_EQ(r.outerTicks, 1);
  // The reference was already removed inside the wait, so it has to be recognised as unknown and
  // answered with an error.
  EXPECT_EQ(RemoveEventLoopTimer(r.outer), paramErr);
}

struct Received {
  std::vector<int> sequence;
  std::vector<bool> onMainThread;
};

OSStatus ReceivePosted(EventHandlerCallRef, EventRef event, void* data) {
  auto* r = static_cast<Received*>(data);
  // Stays -1 if the parameter is missing, a number no worker posts.
  SInt32 n = -1;
  GetEventParameter(event, kEventParamDirectObject, typeSInt32, nullptr, sizeof n, nullptr, &n);
  r->sequence.push_back(n);
  r->onMainThread.push_back(host::IsMainThread());
  return noErr;
}

TEST_F(EventsTest, EventsPostedFromAWorkerThreadArriveOnTheMainThreadInOrder) {
  Received received;
  EventTypeSpec spec{kOwnClass, 2};
  EventHandlerRef handler = nullptr;
  InstallApplicationEventHandler(ReceivePosted, 1, &spec, &received, &handler);
  // Two workers post while the main loop is already taking events off the queue: each worker's
  // events arrive in the order it posted them (worker k posts k * 1000 + i).
  constexpr int kCount = 200;
  // Runs on a worker thread and touches only its own event and the queue. It never writes to the
  // received lists, which are filled on the main thread and so need no lock.
  auto post = [](int worker) {
    for (SInt32 i = 0; i < kCount; ++i) {
      EventRef e = nullptr;
      CreateEvent(nullptr, kOwnClass, 2, 0, kEventAttributeNone, &e);
      SInt32 n = worker * 1000 + i;
      SetEventParameter(e, kEventParamDirectObject, typeSInt32, sizeof n, &n);
      PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
      // The queue keeps its own hold on a posted event, so the worker can let go of it at once.
      ReleaseEvent(e);
    }
  };
  std::thread first(post, 1), second(post, 2);
  EXPECT_TRUE(hostcore::RunUntil([&] { return received.sequence.size() == size_t(2 * kCount); }));
  first.join();
  second.join();
  ASSERT_EQ(received.sequence.size(), size_t(2 * kCount));
  // One slot per worker number, holding the index expected next. Slot 0 is unused, as workers are
  // numbered 1 and 2.
  std::vector<int> next{0, 0, 0};
  for (size_t i = 0; i < received.sequence.size(); ++i) {
    int worker = received.sequence[i] / 1000;
    ASSERT_TRUE(worker == 1 || worker == 2) << received.sequence[i];
    // For example, 2007 is worker 2's event 7, and next[2] must be 7 at that point. The two
    // workers may interleave freely. With 200 events each, the index never spills into the
    // thousands.
    EXPECT_EQ(received.sequence[i] % 1000, next[size_t(worker)]++) << "worker " << worker;
    EXPECT_TRUE(received.onMainThread[i]);
  }
  RemoveEventHandler(handler);
}

TEST_F(EventsTest, FlushedEventsAreNeverDelivered) {
  Received received;
  EventTypeSpec spec{kOwnClass, 2};
  EventHandlerRef handler = nullptr;
  InstallApplicationEventHandler(ReceivePosted, 1, &spec, &received, &handler);
  for (SInt32 i = 0; i < 3; ++i) {
    // Kinds 2, 5 and 2 are queued. The flush names only kind 2, and the handler is not registered
    // for kind 5, so nothing may be recorded.
    EventRef e = NewEvent(kOwnClass, i == 1 ? 5 : 2);
    SetEventParameter(e, kEventParamDirectObject, typeSInt32, sizeof i, &i);
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    ReleaseEvent(e);
  }
  EventTypeSpec flush{kOwnClass, 2};
  FlushEventsMatchingListFromQueue(GetMainEventQueue(), 1, &flush);
  RunCurrentEventLoop(0.1);
  EXPECT_TRUE(received.sequence.empty());
  RemoveEventHandler(handler);
}

struct Nesting {
  int depthSeen = 0;
  int ticksInside = 0;
  bool released = false;
};

void NestedTick(EventLoopTimerRef, void* data) { ++static_cast<Nesting*>(data)->ticksInside; }

// Blocks inside an event handler until both a call from another thread and two timer ticks have
// come through, which shows that the inner loop serves both.
OSStatus RunsAModalLoop(EventHandlerCallRef, EventRef, void* data) {
  auto* n = static_cast<Nesting*>(data);
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(GetMainEventLoop(), 0.01, 0.01, NestedTick, n, &timer);
  // Something outside the loop ends it: a call posted from another thread.
  std::thread([n] {
    // The thread isn't joined. The modal loop below can't end until this call has set the flag, so
    // n is still alive when it runs.
    host::RunOnMainThread([n] { n->released = true; });
  }).detach();
  host::RunModalLoop([n] {
    // Keeps the greatest depth seen while the condition is checked.
    n->depthSeen = std::max(n->depthSeen, host::ModalDepth());
    return n->released && n->ticksInside >= 2;
  });
  RemoveEventLoopTimer(timer);
  return noErr;
}

TEST_F(EventsTest, ModalLoopsNestInsideHandlersAndKeepTimersAndPostedWorkRunning) {
  Nesting n;
  EventTypeSpec spec{kOwnClass, 1};
  EventHandlerRef handler = nullptr;
  InstallApplicationEventHandler(RunsAModalLoop, 1, &spec, &n, &handler);
  bool returned = false;
  host::RunModalLoop([&] {
    if (!returned) {
      // Set before the event is sent, because the handler runs a loop of its own before the send
      // returns and this condition must not send a second time.
      returned = true;
      EXPECT_EQ(host::SendSimpleEvent(kOwnClass, 1, GetApplicationEventTarget()), noErr);
    }
    return true;
  });
  EXPECT_TRUE(n.released);
  EXPECT_GE(n.ticksInside, 2);
  // The test's own loop is level 1 and the handler's loop is level 2. Afterwards the depth must be
  // back at 0.
  EXPECT_EQ(n.depthSeen, 2);
  EXPECT_EQ(host::ModalDepth(), 0);
  RemoveEventHandler(handler);
}

// Counts its runs, so a test can tell that one quit request was enough.
void QuitFromTimer(EventLoopTimerRef, void* data) {
  ++*static_cast<int*>(data);
  QuitApplicationEventLoop();
}

// Declines the event after counting it, so handlers further along still get it.
OSStatus CountActivation(EventHandlerCallRef, EventRef, void* data) {
  ++*static_cast<int*>(data);
  return eventNotHandledErr;
}

TEST_F(EventsTest, TheApplicationLoopRunsUntilQuitAndReportsActivation) {
  // An earlier loop in this process may have activated the application already: send it to the
  // background first, as another program coming to the front would.
  host::internal::SendApplicationActivation(false);
  int activations = 0;
  EventTypeSpec spec{kEventClassApplication, kEventAppActivated};
  EventHandlerRef handler = nullptr;
  InstallApplicationEventHandler(CountActivation, 1, &spec, &activations, &handler);
  int fired = 0;
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0, QuitFromTimer, &fired, &timer);
  RunApplicationEventLoop();
  EXPECT_EQ(fired, 1);
  // Offscreen the loop's start activates the application; on a display the desktop's focus
  // does, and may have done so before.
  if (host::IsOffscreen()) {
    EXPECT_EQ(activations, 1);
  } else {
    EXPECT_LE(activations, 1);
  }
  // The quit request was taken by that loop: later loops run normally.
  EXPECT_EQ(RunCurrentEventLoop(0.01), eventLoopTimedOutErr);
  RemoveEventLoopTimer(timer);
  RemoveEventHandler(handler);
}

TEST_F(EventsTest, QuittingEndsNestedLoopsFirst) {
  bool innerReturned = false;
  EventLoopTimerRef timer = nullptr;
  int fired = 0;
  InstallEventLoopTimer(
      GetMainEventLoop(), 0.02, 0,
      [](EventLoopTimerRef, void* data) {
        // Inside the application loop: a modal loop that only a quit can end.
        auto* returned = static_cast<bool*>(data);
        // The condition never becomes true, so this returns only because a quit breaks it off.
        host::RunModalLoop([] { return false; });
        *returned = true;
      },
      &innerReturned, &timer);
  EventLoopTimerRef quit = nullptr;
  // Fires at 0.1 s, when the modal loop started at 0.02 s is already waiting, so the quit comes
  // from inside the nested loop. The timer's procedure must return before the application loop
  // can.
  InstallEventLoopTimer(GetMainEventLoop(), 0.1, 0, QuitFromTimer, &fired, &quit);
  RunApplicationEventLoop();
  EXPECT_TRUE(innerReturned);
  // A single request ended both loops.
  EXPECT_EQ(fired, 1);
  RemoveEventLoopTimer(timer);
  RemoveEventLoopTimer(quit);
}

TEST_F(EventsTest, QuitCommandEndsTheLoopThroughTheInstalledHandler) {
  int asked = 0;
  host::SetQuitCommandHandler([&] {
    ++asked;
    QuitApplicationEventLoop();
  });
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(
      GetMainEventLoop(), 0.02, 0,
      [](EventLoopTimerRef, void*) {
        EventRef e = nullptr;
        // Sends a quit command to the application target, as a menu choice would. The loop ends
        // only if the command reaches the handler set above.
        CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &e);
        HICommand command;
        command.commandID = kHICommandQuit;
        SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
        SendEventToEventTarget(e, GetApplicationEventTarget());
        ReleaseEvent(e);
      },
      nullptr, &timer);
  RunApplicationEventLoop();
  EXPECT_EQ(asked, 1);
  // The handler holds a reference to the local counter and must be taken out before the test
  // returns.
  host::SetQuitCommandHandler(nullptr);
  RemoveEventLoopTimer(timer);
}

TEST_F(EventsTest, InputStateFollowsWhatTheWindowsReport) {
  host::NoteModifiers(cmdKey | optionKey);
  host::NoteKeyDown(53, true);  // Escape
  KeyMap keys;
  GetKeys(keys);
  const auto* bytes = reinterpret_cast<const uint8_t*>(keys);
  // The key map has one bit per key, lowest bit first: key 53 is bit 5 of byte 6.
  auto down = [&](int key) { return (bytes[key / 8] >> (key % 8)) & 1; };
  if (host::IsOffscreen()) {
    // The modifiers set above must show both as flags and as keys held down in the map: 55 is
    // Command and 58 is Option, while 56, Shift, was not set.
    EXPECT_EQ(GetCurrentKeyModifiers(), UInt32(cmdKey | optionKey));
    EXPECT_TRUE(down(55));
    EXPECT_TRUE(down(58));
    EXPECT_FALSE(down(56));
  }
  EXPECT_TRUE(down(53));
  host::NoteKeyDown(53, false);
  // The input state is shared by the whole process, so the modifiers are set back for later tests.
  host::NoteModifiers(0);
  GetKeys(keys);
  EXPECT_FALSE(down(53));
  UInt32 t1 = TickCount();
  RunCurrentEventLoop(0.05);
  // A tick is a sixtieth of a second, so 0.05 s is about three ticks.
  EXPECT_GT(TickCount(), t1);
}

}  // namespace
