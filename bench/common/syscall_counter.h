#pragma once
// Counts the system calls one thread makes while a counter lives. The thread first installs a
// seccomp filter of its own (it stays for the thread's life and affects no other thread) that
// traps every system call into a signal handler, which counts it and then makes the call on
// the thread's behalf. Slow, so only for counting passes, never inside timed loops.
// Linux x86-64 only.
namespace bench {

// Current thread, once. False when the kernel refuses the filter (the counts then stay 0).
bool trapSystemCallsOnThisThread();

// Any thread: proves both counters on a fresh thread (a getppid and a write to /dev/null must
// count as two system calls, a malloc and an operator new as two allocations). Prints one line.
void checkCounters();

// Counts the current thread's system calls while it lives (after the trap is installed).
class SyscallCounter {
  public:
    SyscallCounter();
    ~SyscallCounter();
    long count() const;

  private:
    long start;
};

} // namespace bench
