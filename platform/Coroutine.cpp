#include "platform/Coroutine.h"

#include <cfenv>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KAIDOMAR_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAIDOMAR_ASAN_FIBERS 1
#endif
#endif
#if KAIDOMAR_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

struct CoroutineContext {
    ucontext_t m_Body;
    ucontext_t m_Caller;
    void* m_pMapping = nullptr; // guard page and stack
    std::size_t m_MappingBytes = 0;
    char* m_pStack = nullptr;   // lowest usable byte, above the guard page
    std::size_t m_StackBytes = 0;
    fenv_t m_CallerEnv;         // the state of the code that switched in, for the body
    // The sanitizer's view of the two stacks.
    void* m_pCallerFakeStack = nullptr;
    void* m_pBodyFakeStack = nullptr;
    const void* m_pCallerBottom = nullptr;
    std::size_t m_CallerBytes = 0;
};

namespace kcoroutine_internal {

// Thrown through a parked body when its coroutine ends it; a type of its own so that nothing the
// engine or a script throws is mistaken for it.
struct UnwindToken {};

thread_local Coroutine* tCurrent = nullptr;
thread_local Coroutine* tStarting = nullptr;

int MakeStack(CoroutineContext& context) {
    if (context.m_pMapping) return 1;
    long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) page = 4096;
    std::size_t bytes = Coroutine::kStackBytes + static_cast<std::size_t>(page);
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return 0;
    // The lowest page stays inaccessible: a body that overruns its stack faults there instead of
    // writing into whatever lies below.
    if (mprotect(mapping, static_cast<std::size_t>(page), PROT_NONE) != 0) {
        munmap(mapping, bytes);
        return 0;
    }
    context.m_pMapping = mapping;
    context.m_MappingBytes = bytes;
    context.m_pStack = static_cast<char*>(mapping) + page;
    context.m_StackBytes = Coroutine::kStackBytes;
    return 1;
}

} // namespace kcoroutine_internal

Coroutine::Coroutine()
    : m_pContext(new CoroutineContext), m_State(StateIdle), m_Unwinding(0), m_LastResult(Returned),
      m_Body(nullptr), m_pArgument(nullptr), m_pOuter(nullptr) {}

Coroutine::~Coroutine() {
    if (m_State == StateSuspended) Unwind();
    if (m_pContext->m_pMapping) munmap(m_pContext->m_pMapping, m_pContext->m_MappingBytes);
    delete m_pContext;
}

Coroutine* Coroutine::Current() { return kcoroutine_internal::tCurrent; }

Coroutine::Result Coroutine::Start(Body body, void* argument) {
    if (m_State != StateIdle || !body) return Failed;
    if (!kcoroutine_internal::MakeStack(*m_pContext)) return Failed;
    CoroutineContext& context = *m_pContext;
    if (getcontext(&context.m_Body) != 0) return Failed;
    context.m_Body.uc_stack.ss_sp = context.m_pStack;
    context.m_Body.uc_stack.ss_size = context.m_StackBytes;
    context.m_Body.uc_link = nullptr;
    makecontext(&context.m_Body, &Coroutine::Trampoline, 0);
    m_Body = body;
    m_pArgument = argument;
    m_Unwinding = 0;
    kcoroutine_internal::tStarting = this;
    return SwitchIn();
}

Coroutine::Result Coroutine::Resume() {
    if (m_State != StateSuspended) return Failed;
    return SwitchIn();
}

Coroutine::Result Coroutine::Unwind() {
    if (m_State != StateSuspended) return Failed;
    m_Unwinding = 1;
    Result result = SwitchIn();
    m_Unwinding = 0;
    return result;
}

Coroutine::Result Coroutine::SwitchIn() {
    CoroutineContext& context = *m_pContext;
    fenv_t own;
    fegetenv(&own);
    context.m_CallerEnv = own;
    m_pOuter = kcoroutine_internal::tCurrent;
    kcoroutine_internal::tCurrent = this;
    m_State = StateRunning;
#if KAIDOMAR_ASAN_FIBERS
    __sanitizer_start_switch_fiber(&context.m_pCallerFakeStack, context.m_pStack,
                                   context.m_StackBytes);
#endif
    swapcontext(&context.m_Caller, &context.m_Body);
#if KAIDOMAR_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(context.m_pCallerFakeStack, nullptr, nullptr);
#endif
    kcoroutine_internal::tCurrent = m_pOuter;
    m_pOuter = nullptr;
    fesetenv(&own);
    return m_LastResult;
}

void Coroutine::SwitchOut(int finished) {
    CoroutineContext& context = *m_pContext;
    m_State = finished ? StateIdle : StateSuspended;
#if KAIDOMAR_ASAN_FIBERS
    // A finished body passes no fake-stack slot, so the sanitizer frees the body's fake stack.
    __sanitizer_start_switch_fiber(finished ? nullptr : &context.m_pBodyFakeStack,
                                   context.m_pCallerBottom, context.m_CallerBytes);
#endif
    swapcontext(&context.m_Body, &context.m_Caller);
#if KAIDOMAR_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(context.m_pBodyFakeStack, &context.m_pCallerBottom,
                                    &context.m_CallerBytes);
#endif
    fesetenv(&context.m_CallerEnv);
}

void Coroutine::Suspend() {
    if (kcoroutine_internal::tCurrent != this || m_State != StateRunning) return;
    m_LastResult = Suspended;
    SwitchOut(0);
    if (m_Unwinding) throw kcoroutine_internal::UnwindToken{};
}

void Coroutine::Trampoline() {
    Coroutine* self = kcoroutine_internal::tStarting;
    kcoroutine_internal::tStarting = nullptr;
    CoroutineContext& context = *self->m_pContext;
#if KAIDOMAR_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &context.m_pCallerBottom, &context.m_CallerBytes);
#endif
    fesetenv(&context.m_CallerEnv);
    Result result = Returned;
    try {
        self->m_Body(self->m_pArgument);
    } catch (const kcoroutine_internal::UnwindToken&) {
        result = Returned;
    } catch (...) {
        result = Threw;
    }
    self->m_LastResult = result;
    self->SwitchOut(1);
    // Never resumed: the next Start makes a fresh context on the same stack.
}

} // namespace platform
