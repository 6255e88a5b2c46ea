/*
 * Exercises a coroutine that runs a plain function in parts and hands control back to whoever
 * started or resumed it. The bodies receive a record through their void pointer, reach their own
 * coroutine through it to suspend, and log what they pass. Each test drives Start, Resume or
 * Unwind, then compares the returned result and the log with the exact order expected. The records
 * live on the test's stack, so they must outlast any body still parked.
 */
#include "platform/Coroutine.h"

#include <cfenv>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Trace {
    platform::Coroutine* self = nullptr;
    std::vector<std::string> steps;
    int suspends = 0;
};

// Its destructor entry shows that the body's stack frame was really left, whether by a normal
// return or by unwinding.
struct Marker {
    Trace* trace;
    ~Marker() { trace->steps.push_back("destroyed"); }
};

// With suspends at 2, Start logs "part 0", the first Resume logs "part 1", and the second logs
// "end" and then "destroyed", because the marker goes only after the last statement.
void SuspendingBody(void* argument) {
    Trace* trace = static_cast<Trace*>(argument);
    Marker marker{trace};
    for (int i = 0; i < trace->suspends; ++i) {
        trace->steps.push_back("part " + std::to_string(i));
        trace->self->Suspend();
    }
    trace->steps.push_back("end");
}

TEST(Coroutine, RunsInPartsAndKeepsItsStackForTheNextBody) {
    platform::Coroutine coroutine;
    Trace trace{&coroutine, {}, 2};
    EXPECT_EQ(coroutine.Start(&SuspendingBody, &trace), platform::Coroutine::Suspended);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"part 0"}));
    EXPECT_EQ(platform::Coroutine::Current(), nullptr);
    // A parked body still occupies the coroutine, so a second Start is refused without running
    // anything; otherwise the list below would hold "part 0" twice.
    EXPECT_EQ(coroutine.Start(&SuspendingBody, &trace), platform::Coroutine::Failed);
    EXPECT_EQ(coroutine.Resume(), platform::Coroutine::Suspended);
    EXPECT_EQ(coroutine.Resume(), platform::Coroutine::Returned);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"part 0", "part 1", "end", "destroyed"}));
    EXPECT_EQ(coroutine.Resume(), platform::Coroutine::Failed);

    Trace again{&coroutine, {}, 0};
    EXPECT_EQ(coroutine.Start(&SuspendingBody, &again), platform::Coroutine::Returned);
    EXPECT_EQ(again.steps, (std::vector<std::string>{"end", "destroyed"}));
}

TEST(Coroutine, UnwindingAParkedBodyRunsItsDestructorsAndNothingAfterTheSuspend) {
    // Declared outside the block because unwinding the body still writes to it through the marker.
    Trace trace;
    {
        platform::Coroutine coroutine;
        trace.self = &coroutine;
        trace.suspends = 3;
        coroutine.Start(&SuspendingBody, &trace);
        // Returned here means the body is finished with, not that it reached its last line: "end"
        // is absent from the steps.
        EXPECT_EQ(coroutine.Unwind(), platform::Coroutine::Returned);
        EXPECT_FALSE(coroutine.IsSuspended());
    }
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"part 0", "destroyed"}));

    // The destructor of a coroutine with a parked body unwinds it too.
    Trace dropped;
    {
        platform::Coroutine coroutine;
        dropped.self = &coroutine;
        dropped.suspends = 1;
        coroutine.Start(&SuspendingBody, &dropped);
    }
    EXPECT_EQ(dropped.steps, (std::vector<std::string>{"part 0", "destroyed"}));
}

void ThrowingBody(void*) { throw std::runtime_error("script fault"); }

TEST(Coroutine, AnExceptionLeavingTheBodyIsCaughtAtItsBottom) {
    platform::Coroutine coroutine;
    EXPECT_EQ(coroutine.Start(&ThrowingBody, nullptr), platform::Coroutine::Threw);
    // A body that threw must leave the coroutine free to run another one.
    Trace trace{&coroutine, {}, 0};
    EXPECT_EQ(coroutine.Start(&SuspendingBody, &trace), platform::Coroutine::Returned);
}

struct Nest {
    platform::Coroutine outer;
    platform::Coroutine inner;
    std::vector<std::string> steps;
};

void InnerBody(void* argument) {
    Nest* nest = static_cast<Nest*>(argument);
    nest->steps.push_back(platform::Coroutine::Current() == &nest->inner ? "inner" : "?");
    nest->inner.Suspend();
    nest->steps.push_back("inner resumed");
}

void OuterBody(void* argument) {
    Nest* nest = static_cast<Nest*>(argument);
    platform::Coroutine::Result result = nest->inner.Start(&InnerBody, nest);
    // The inner body's suspend comes back here, not to the thread's own stack.
    nest->steps.push_back(result == platform::Coroutine::Suspended ? "outer after inner" : "?");
    nest->steps.push_back(platform::Coroutine::Current() == &nest->outer ? "outer" : "?");
    nest->outer.Suspend();
    nest->steps.push_back("outer resumed");
}

TEST(Coroutine, ANestedBodyHandsBackToTheCoroutineThatStartedIt) {
    Nest nest;
    EXPECT_EQ(nest.outer.Start(&OuterBody, &nest), platform::Coroutine::Suspended);
    // The outer body is still parked, so the inner one now returns to the test, which puts "inner
    // resumed" ahead of "outer resumed".
    EXPECT_EQ(nest.inner.Resume(), platform::Coroutine::Returned); // resumed from here this time
    EXPECT_EQ(nest.outer.Resume(), platform::Coroutine::Returned);
    EXPECT_EQ(nest.steps, (std::vector<std::string>{"inner", "outer after inner", "outer",
                                                    "inner resumed", "outer resumed"}));
}

struct Rounding {
    platform::Coroutine* self;
    int seen[2];
};

void RoundingBody(void* argument) {
    Rounding* rounding = static_cast<Rounding*>(argument);
    rounding->seen[0] = fegetround();
    fesetround(FE_UPWARD);
    rounding->self->Suspend();
    rounding->seen[1] = fegetround();
    fesetround(FE_DOWNWARD);
}

TEST(Coroutine, TheBodyRunsUnderTheCallersRoundingAndCannotChangeIt) {
    platform::Coroutine coroutine;
    // Neither expected mode equals -1, so a slot the body never filled fails the checks.
    Rounding rounding{&coroutine, {-1, -1}};
    fesetround(FE_TOWARDZERO);
    coroutine.Start(&RoundingBody, &rounding);
    EXPECT_EQ(fegetround(), FE_TOWARDZERO);
    // Changed while the body is parked: its second part must see this mode, not the FE_UPWARD it
    // set itself or the FE_TOWARDZERO it started under.
    fesetround(FE_TONEAREST);
    coroutine.Resume();
    EXPECT_EQ(fegetround(), FE_TONEAREST);
    EXPECT_EQ(rounding.seen[0], FE_TOWARDZERO);
    EXPECT_EQ(rounding.seen[1], FE_TONEAREST);
}

} // namespace
