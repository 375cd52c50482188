#pragma once
// The system calls that can wait for a long time (on a pipe, a FIFO, a
// terminal, a stalled device), made so that a stop request (stop_signals.h)
// ends the wait. Each call first waits for its file under a mask that lets
// the stop signals through only inside that wait, so a request made just
// before it is not lost; an EINTR is looked at, and retried only when no stop
// was requested.

#include <sys/types.h>

#include <cstddef>

namespace cmn {

struct IoResult {
  std::size_t bytes = 0;  // read, or written before a failure
  int error = 0;          // 0, EINTR after a stop request, or the errno of the failure
  bool stopped() const;
};

// Up to `size` bytes; 0 bytes without an error is the end of the file.
IoResult read_some(int fd, void* buffer, std::size_t size);

// The same for a file that never makes a reader wait (a regular file): no
// wait first, three system calls fewer a read.
IoResult read_regular_file(int fd, void* buffer, std::size_t size);

// All `size` bytes, as many write() calls as it takes.
IoResult write_all(int fd, const void* data, std::size_t size);

// The same for a file that never makes a writer wait (a regular file): it is
// written whole even after a stop request, so the last complete lines of a
// program that stops still reach the disk.
IoResult write_all_to_regular_file(int fd, const void* data, std::size_t size);

// A console (a terminal, or the pipe a person or a log reads through): it is
// waited for as it takes the bytes, until a stop is requested; from then on
// it gets only what it takes at once, so that a console which reads nothing
// (a full pipe, a terminal held by Ctrl-S) cannot keep a run from ending.
// The wait lets the stop signals through even where the caller holds them.
// `after_stop`: a stop came before, and the program has since taken it back
// to finish its work (cmnmake does, to keep its last rows); the console gets
// only what it takes at once all the same. error is EINTR when bytes were
// given up.
IoResult write_to_console(int fd, const void* data, std::size_t size, bool after_stop = false);

// open(2) that a stop request ends while it waits (a FIFO without its other
// end): -1 with errno EINTR then.
int open_interruptible(const char* path, int flags, mode_t mode = 0);

}  // namespace cmn
