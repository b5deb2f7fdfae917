/*
 * Turns each system call of a trapped thread into a SIGSYS signal, whose handler counts the call
 * and reissues it through a small assembly routine that the seccomp filter recognises by address.
 * The filter has to be installed on a thread before a SyscallCounter there can see anything.
 * Counters share one running total per thread and report the difference from their starting value.
 * A self-check runs both this counter and the allocation counter on a throwaway thread.
 */
#include "syscall_counter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>

#include "counting_allocator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The one place allowed to make system calls on a trapped thread: the filter lets calls from
// this instruction through.
extern "C" long benchRawSyscall(long number, long a1, long a2, long a3, long a4, long a5, long a6);
// Seccomp reports the address of the instruction after the syscall, so the label sits on the ret
// and not on the syscall itself.
extern "C" char benchRawSyscallReturn[];
// Moves C arguments into the kernel's registers: the number goes to rax and the rest shift down by
// one. The fourth goes in r10 because the syscall instruction overwrites rcx, and a6, the seventh
// C argument, is read from the stack just above the return address.
asm(R"(
    .text
    .globl benchRawSyscall
    .type benchRawSyscall, @function
benchRawSyscall:
    movq %rdi, %rax
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq %rcx, %rdx
    movq %r8, %r10
    movq %r9, %r8
    movq 8(%rsp), %r9
    syscall
    .globl benchRawSyscallReturn
benchRawSyscallReturn:
    ret
    .size benchRawSyscall, .-benchRawSyscall
)");

namespace bench {
namespace {

thread_local long trappedCalls = 0;
// Gates the count only: once trapped, a thread's calls still go through the handler when this is
// false.
thread_local bool counting = false;
thread_local bool trapped = false;

void onTrappedCall(int, siginfo_t* info, void* context) {
    greg_t* r = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    if (counting)
        ++trappedCalls;
    // The raw result, a negative error code included, lands in the interrupted code's rax, so the
    // C library wrapper sets errno as it would after a direct call.
    r[REG_RAX] = benchRawSyscall(info->si_syscall, r[REG_RDI], r[REG_RSI], r[REG_RDX], r[REG_R10],
                                 r[REG_R8], r[REG_R9]);
}

} // namespace

bool trapSystemCallsOnThisThread() {
    // A filter cannot be removed and a second one would stack on the first, so repeated calls stop
    // here.
    if (trapped)
        return true;
    struct sigaction action = {};
    action.sa_sigaction = onTrappedCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // The handler must be in place before the filter, since an unhandled SIGSYS ends the process.
    if (sigaction(SIGSYS, &action, nullptr) != 0)
        return false;

    const uint64_t through = reinterpret_cast<uint64_t>(benchRawSyscallReturn);
    // BPF loads 32 bits at a time, so the address is compared in two halves, low half first in
    // memory on x86-64. Jump offsets below count skipped instructions: the 7 for rt_sigreturn
    // passes six more tests and the TRAP to reach the final ALLOW, so adding a test there means
    // adjusting the offsets before it.
    constexpr uint32_t kIpLow = offsetof(seccomp_data, instruction_pointer);
    constexpr uint32_t kIpHigh = kIpLow + 4;
    // Allowed without the trap: calls made from benchRawSyscall, the return from a signal
    // handler, and the calls that do not come back to the caller's stack (thread and process
    // creation and exit).
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kIpLow),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(through), 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kIpHigh),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(through >> 32), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 7, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 6, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fork, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_vfork, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter = {static_cast<unsigned short>(sizeof(program) / sizeof(program[0])),
                         program};
    // Lets an unprivileged thread install a filter; it cannot be undone for the thread.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // Without SECCOMP_FILTER_FLAG_TSYNC: this thread only.
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
        return false;
    trapped = true;
    return true;
}

SyscallCounter::SyscallCounter() : start(trappedCalls) {
    counting = true;
}

// Clears a plain flag, so the end of one counter stops counting for any other on the same thread.
SyscallCounter::~SyscallCounter() {
    counting = false;
}

long SyscallCounter::count() const {
    return trappedCalls - start;
}

void checkCounters() {
    std::thread probe([] {
        const int devNull = open("/dev/null", O_WRONLY);
        // Kept where the compiler cannot drop the allocations.
        static void* volatile block = nullptr;
        static long* volatile kept = nullptr;
        block = std::malloc(64); // the thread's heap arena is set up before counting
        std::free(block);
        const bool trappedHere = trapSystemCallsOnThisThread();
        long calls = 0;
        long allocations = 0;
        {
            AllocationCounter allocationCounter;
            SyscallCounter callCounter;
            syscall(SYS_getppid);
            if (write(devNull, "x", 1) < 0)
                std::perror("write");
            block = std::malloc(64);
            kept = new long(1);
            // Both counts are read before the frees and copied out, as the counters end with this
            // scope; close and printf then run uncounted.
            calls = callCounter.count();
            allocations = allocationCounter.count();
            std::free(block);
            delete kept;
        }
        close(devNull);
        std::printf("counter check: %ld of 2 system calls, %ld of 2 allocations seen%s\n", calls,
                    allocations, trappedHere ? "" : " (no seccomp here: system calls not counted)");
    });
    probe.join();
}

} // namespace bench
