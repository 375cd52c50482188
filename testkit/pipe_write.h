#pragma once
// The test's own writes to a pipe or a FIFO whose reader is the program under
// test. A reader that has gone makes the write fail with EPIPE, as it does for
// a program that ignores SIGPIPE: the test sees the failure and is not killed
// by its own pipe. The signal's action is left as it is, for the programs the
// test starts.

#include <sys/types.h>

#include <cstddef>

namespace testkit {

// write(2) with SIGPIPE held back for this thread and a SIGPIPE it caused
// taken away again.
ssize_t write_without_sigpipe(int fd, const void* data, std::size_t size);

}  // namespace testkit
