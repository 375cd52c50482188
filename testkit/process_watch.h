#pragma once
// What the kernel shows of a running program, for tests that act at a point
// of its progress (blocked in a read, past so many bytes) instead of after a
// guessed delay.

#include <sys/types.h>

#include <string>

namespace testkit {

// The number of the system call a thread of this process is blocked in, or -1
// while it runs.
long system_call_of_thread(pid_t tid);
// The same for another process (its main thread).
long system_call_of_process(pid_t pid);

// Whether the process has a handler for `signal` (SigCgt in /proc/PID/status):
// a program's stop handlers are in place once this holds.
bool catches_signal(pid_t pid, int signal);
// Whether `signal` was sent to the process and not yet handled (SigPnd or
// ShdPnd).
bool signal_pending(pid_t pid, int signal);

// Whether the process sleeps in a wait with no SIGKILL on its way: what no
// process started by a run may be once the run has returned.
bool left_waiting(pid_t pid);

// One number of /proc/PID/`file`: the field after `key` ("rchar: " of "io"),
// or with an empty key the first field; -1 when there is none.
long proc_number(pid_t pid, const char* file, const std::string& key);

}  // namespace testkit
