#pragma once
// A stackful coroutine on the calling thread: a body runs on its own guarded stack until it
// returns or suspends, and the code that started or resumed it continues only then, so exactly
// one of them runs at any time. Coroutines nest (a body may start another); the stack is kept
// for the next body. Each switch into a body restores the floating-point state of the code that
// switched, and each switch back gives that code its own state again.
#include <cstddef>

namespace platform {

struct CoroutineContext;

class Coroutine {
public:
    using Body = void (*)(void* argument);

    // What came of a start or a resume.
    enum Result {
        Returned = 0,  // the body ran to its end
        Suspended = 1, // the body called Suspend and waits for Resume or Unwind
        Threw = 2,     // an exception left the body; it was caught here and the body is over
        Failed = 3,    // no stack could be made, or the coroutine was not in a state to do it
    };

    Coroutine();
    ~Coroutine(); // a suspended body is unwound first
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Runs body(argument) on this coroutine's stack (made on first use, with a guard page below
    // it). Only when no body is in progress.
    Result Start(Body body, void* argument);
    // Continues a suspended body after its Suspend.
    Result Resume();
    // Ends a suspended body: its Suspend throws an unwinding token that this coroutine catches at
    // the bottom of the stack, so the destructors of the body's frames run. Returns Returned or
    // Threw (the body caught the token and threw something else).
    Result Unwind();

    // Called by the body on this coroutine's stack: back to whoever started or resumed it.
    // Returns when resumed; throws the unwinding token when the coroutine is being unwound.
    void Suspend();

    bool IsSuspended() const { return m_State == StateSuspended; }
    bool IsRunning() const { return m_State == StateRunning; }

    // The innermost coroutine whose body runs now, null on the thread's own stack.
    static Coroutine* Current();

    static constexpr std::size_t kStackBytes = 512 * 1024;

private:
    enum State { StateIdle, StateRunning, StateSuspended };

    Result SwitchIn();
    void SwitchOut(int finished);
    static void Trampoline();

    CoroutineContext* m_pContext;
    State m_State;
    int m_Unwinding;
    Result m_LastResult;
    Body m_Body;
    void* m_pArgument;
    Coroutine* m_pOuter;
};

} // namespace platform
