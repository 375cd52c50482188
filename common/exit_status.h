#pragma once
// Exit statuses every program shares. Each program's own (cmnmake's 1, 2 and
// 3, cmnplot's 1, cmnview's 1 and 2) are named in its run header.

namespace cmn {

inline constexpr int kExitSuccess = 0;

// What a shell reports for a run ended by `signal`: 130 for Ctrl-C, 143 for
// SIGTERM, 129 for SIGHUP. A program that stops on a request ends with it too.
constexpr int exit_status_after_signal(int signal) { return 128 + signal; }

}  // namespace cmn
