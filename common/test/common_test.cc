/*
 * Checks number scanning, code page conversion, line reading, interruptible input and output, stop
 * requests and fixed-width integers, largely by running tables of inputs against expected results.
 * The number tests pass text through scan_number and round the outcome, and compare the quick
 * conversions with the full ones. The input and output tests work on real pipes, some built by two
 * helpers: one fed by a thread, one left full but for a chosen room. A stop request belongs to the
 * whole process, so tests that raise signals clear it before each case and at the end; one left
 * behind would cut short later reads and writes.
 */
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/code_page.h"
#include "common/integer_field.h"
#include "common/interruptible_io.h"
#include "common/line_reader.h"
#include "common/number_scan.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "testkit/process_watch.h"

namespace cmn {
namespace {

TEST(NumberScan, ReadsTheSharedRuleAndRoundsOnce) {
  struct Case {
    std::string_view text;
    // Characters passed over within the number: with a blank here, " 1 2.5 ," reads as 12.5 and
    // ends at 7, the comma, having passed the blank before it too.
    std::string_view skipped;
    std::size_t end;
    // Empty when the number is beyond the largest float; one too small gives a zero with its sign
    // instead.
    std::optional<float> value;
  };
  const Case cases[] = {
      {"8.7", "", 3, 8.7f},
      {"8.7,12", "", 3, 8.7f},
      {" 1 2.5 ,", " ", 7, 12.5f},  // blanks inside and after are passed over
      {"-0", "", 2, -0.0f},
      {"1.5D2x", "", 5, 150.0f},
      {"000.000120e+3", "", 13, 0.12f},
      {"1e-60", "", 5, 0.0f},
      {"3.4028236e38", "", 12, std::nullopt},  // beyond the largest float
      {"1e99999999999", "", 13, std::nullopt},
      // Below the range a number keeps its sign, by either way to zero.
      {"-1e-500", "", 7, -0.0f},
      {"-1e-50", "", 6, -0.0f},
      // Exponents past 64 bits are far out of range, not taken modulo 2^64.
      {"1e18446744073709551617", "", 22, std::nullopt},
      {"1e18446744073709551616", "", 22, std::nullopt},
      {"-1e-18446744073709551617", "", 24, -0.0f},
      {"1e-18446744073709551615", "", 23, 0.0f},
      // Rounded once from the decimal value, not via a double.
      {"1.00000005960464477539062500000001", "", 34, 1.00000012f},
  };
  for (const Case& c : cases) {
    const ScannedNumber n = scan_number(c.text, {.skipped = c.skipped});
    EXPECT_EQ(n.end, c.end) << c.text;
    const std::optional<float> value = nearest_float(n);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    if (value) {
      EXPECT_EQ(*value, *c.value) << c.text;
      // The sign needs a check of its own because -0.0f == 0.0f holds.
      EXPECT_EQ(std::signbit(*value), std::signbit(*c.value)) << c.text;
    }
  }
  struct DoubleCase {
    std::string_view text;
    std::optional<double> value;
  };
  // -1e-330 lies below the smallest subnormal double, about 4.9e-324, and keeps only its sign;
  // 1e308 is still under the largest, about 1.8e308.
  const DoubleCase double_cases[] = {
      {"-1e-500", -0.0},
      {"-1e-330", -0.0},
      {"-1e-18446744073709551617", -0.0},
      {"1e18446744073709551617", std::nullopt},
      {"-1e18446744073709551617", std::nullopt},
      {"1e308", 1e308},
  };
  for (const DoubleCase& c : double_cases) {
    const std::optional<double> value = nearest_double(scan_number(c.text, {}));
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    if (value) {
      EXPECT_EQ(*value, *c.value) << c.text;
      EXPECT_EQ(std::signbit(*value), std::signbit(*c.value)) << c.text;
    }
  }
  // An exponent letter and sign without digits show in two flags, so a caller can tell 2E+ from a
  // plain 2.
  const ScannedNumber bare_exponent = scan_number("2E+", {});
  EXPECT_TRUE(bare_exponent.has_exponent);
  EXPECT_FALSE(bare_exponent.exponent_has_digits);
  EXPECT_FALSE(scan_number(".", {}).has_digits);
  // With D left out of exponent_letters the scan stops at the d, after one character; 1.5D2x in
  // the first table shows D taken by default.
  EXPECT_EQ(scan_number("1d3", {.skipped = "", .exponent_letters = "Ee"}).end, 1u);
}

// The quick road gives what the full conversion gives wherever it answers,
// and leaves alone what it cannot round in one operation.
TEST(NumberScan, TheExactRoadRoundsAsTheFullConversionOrDeclines) {
  // Rounding once in a single operation needs both operands exact. A double holds every integer to
  // 2^53 and powers of ten to 10^22, since 5^22 is below 2^53 and 5^23 is not. A float holds them
  // to 2^24 = 16777216 and 10^10, since 5^10 is 9765625 and 5^11 is 48828125. So 3e-10 is answered
  // as a float, 3e-11 only as a double, and 7e23 as neither.
  const struct {
    std::uint64_t digits;
    long exponent;
    bool double_answers, float_answers;
  } cases[] = {
      {1, 0, true, true},
      {(std::uint64_t{1} << 53), 22, true, false},
      {(std::uint64_t{1} << 53) + 1, 0, false, false},
      {7, -22, true, false},
      {7, 23, false, false},
      {(1u << 24), 10, true, true},
      {(1u << 24) + 1, 0, true, false},
      {3, -10, true, true},
      {3, -11, true, false},
      {123456789, -7, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.digits) + "e" + std::to_string(c.exponent));
    const std::string text = std::to_string(c.digits) + "e" + std::to_string(c.exponent);
    const ScannedNumber n = scan_number(text, {});
    const std::optional<double> d = exact_double(c.digits, c.exponent);
    ASSERT_EQ(d.has_value(), c.double_answers);
    if (d) {
      EXPECT_EQ(*d, *nearest_double(n));
    }
    const std::optional<float> f = exact_float(c.digits, c.exponent);
    ASSERT_EQ(f.has_value(), c.float_answers);
    if (f) {
      EXPECT_EQ(*f, *nearest_float(n));
    }
  }
  // Every digit count and power the road takes, against the full conversion.
  std::uint64_t digits = 1;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned arithmetic wraps modulo 2^64, so each run tries the same sequence of numbers.
    digits = digits * 6364136223846793005u + 1442695040888963407u;
    // A remainder of 0 to 44 becomes -22 to 22, the powers that a double can take in one
    // multiplication or division.
    const long exponent = static_cast<long>(digits % 45) - 22;
    // The first shift leaves at most 53 bits and the second drops 0 to 52 more, so short and long
    // numbers both occur and each fits a double exactly.
    const std::uint64_t d = (digits >> 11) >> (digits % 53);
    const ScannedNumber n = scan_number(std::to_string(d) + "e" + std::to_string(exponent), {});
    if (const auto v = exact_double(d, exponent)) {
      ASSERT_EQ(*v, *nearest_double(n)) << d << "e" << exponent;
    }
    // Dropping 29 of 53 bits leaves at most 24, which a float holds exactly. Halving the exponent
    // gives -11 to 11, so its two ends lie just outside the float's range of powers.
    if (const auto v = exact_float(d >> 29, exponent / 2)) {
      const ScannedNumber m = scan_number(std::to_string(d >> 29) + "e" + std::to_string(exponent / 2), {});
      ASSERT_EQ(*v, *nearest_float(m)) << (d >> 29) << "e" << exponent / 2;
    }
  }
}

TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
  for (const CodePage page : {CodePage::cp437, CodePage::cp850, CodePage::latin1}) {
    std::string all;
    // The zero byte is carried along with the others, since std::string keeps its own length.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The round trip can hold only if no two bytes of a page become the same character.
    const EncodeResult back = from_utf8(page, to_utf8(page, all));
    EXPECT_EQ(back.failure, EncodeFailure::none) << code_page_name(page);
    EXPECT_EQ(back.bytes, all) << code_page_name(page);
    EXPECT_EQ(code_page_named(code_page_name(page)), page);
  }
  EXPECT_EQ(to_utf8(CodePage::cp437, "\xE1\x9C"), "\xC3\x9F\xC2\xA3");  // ß £
  const EncodeResult euro = from_utf8(CodePage::cp437, "ab\xE2\x82\xAC");
  EXPECT_EQ(euro.failure, EncodeFailure::not_in_code_page);
  // The euro sign starts after the two bytes "ab": the failure is placed at the first of its three
  // bytes, not behind them.
  EXPECT_EQ(euro.failed_at, 2u);
  EXPECT_EQ(euro.character, U'\u20AC');
  // C3 opens a two-byte sequence, and the text ends inside it.
  EXPECT_EQ(from_utf8(CodePage::latin1, "a\xC3").failure, EncodeFailure::malformed_utf8);
  EXPECT_EQ(from_utf8(CodePage::latin1, "\xC0\xAF").failure, EncodeFailure::malformed_utf8);  // overlong
  EXPECT_FALSE(code_page_named("utf8"));
}

// A pipe whose write end has been filled and closed.
UniqueFd pipe_holding(const std::string& bytes) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  // The writing has its own thread because a pipe holds a limited amount, 64 KiB by default on
  // Linux, and a longer text would wait for a reader that has not started. The thread is detached
  // and may outlive this call, so it takes copies of the bytes and the descriptor. Its close is
  // what gives the reader the end of input.
  std::thread writer([bytes, fd = ends[1]] {
    write_all(fd, bytes.data(), bytes.size());
    ::close(fd);
  });
  writer.detach();
  return UniqueFd(ends[0]);
}

TEST(LineReader, KeepsTheStartOfEachLineAndPassesOverTheRest) {
  const std::string long_line(100000, 'x');
  UniqueFd fd = pipe_holding("abc\r\n" + long_line + "\nabcd\r\n\n\rz\nlast");
  LineReader reader(fd.get(), 3);
  struct Expected {
    std::string text;
    bool too_long;
  };
  // With a limit of three, "abc\r\n" fits because the \r before the newline is not counted, while
  // "abcd\r\n" is cut to "abc" and marked too long. A \r elsewhere is text, as in "\rz", and
  // "last" counts as a line without a newline.
  const Expected expected[] = {{"abc", false}, {"xxx", true},  {"abc", true},
                               {"", false},    {"\rz", false}, {"las", true}};
  for (const Expected& e : expected) {
    const ReadLine line = reader.read_line();
    ASSERT_EQ(line.kind, ReadLine::Kind::line);
    EXPECT_EQ(line.text, e.text);
    EXPECT_EQ(line.too_long, e.too_long) << e.text;
  }
  EXPECT_EQ(reader.read_line().kind, ReadLine::Kind::end);
  // The end is lasting: asking again gives it again.
  EXPECT_EQ(reader.read_line().kind, ReadLine::Kind::end);
}

TEST(InterruptibleIo, FullDeviceIsAFailureNotALoop) {
  // Each write to /dev/full fails with ENOSPC, so retrying on that error would never finish.
  UniqueFd full(::open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full);
  const IoResult result = write_all(full.get(), "abc", 3);
  EXPECT_EQ(result.error, ENOSPC);
  EXPECT_FALSE(result.stopped());
}

// A pipe whose reader has stopped reading (blocking, as a shell's pipe is)
// with `room` bytes free, in whole pages.
struct PausedPipe {
  UniqueFd read_end, write_end;
  // The pipe is filled in non-blocking mode, where the write that finds it full fails and ends the
  // loop instead of waiting forever. Blocking mode is then put back, as the tests need a pipe on
  // which a plain write would wait.
  explicit PausedPipe(std::size_t room) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    const std::string page(4096, 'f');
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    while (::write(ends[1], page.data(), page.size()) > 0) {
    }
    ::fcntl(ends[1], F_SETFL, 0);
    std::string drained(room, '\0');
    // A room of 0 skips the read and leaves the pipe full.
    if (room > 0 && ::read(ends[0], drained.data(), room) != static_cast<ssize_t>(room)) {
      throw std::runtime_error("drain");
    }
  }
};

// After a stop the console gets only what it takes at once: a write that
// would wait for a reader that reads nothing would keep the run from ending.
TEST(InterruptibleIo, AConsoleAfterAStopGetsOnlyWhatItTakesAtOnce) {
  install_stop_handlers();
  struct Case {
    const char* name;
    std::size_t room, size;
    // stop_requested raises a real signal. after_stop only tells write_to_console that a stop came
    // earlier, while the request itself is clear.
    bool stop_requested, after_stop;
    std::size_t written;
    int error;
  };
  const std::vector<Case> cases = {
      {"no stop: all of it", 65536, 8192, false, false, 8192, 0},
      {"a stop, 8 KiB for room for 4 KiB", 4096, 8192, true, false, 4096, EINTR},
      {"a stop, a full pipe", 0, 100, true, false, 0, EINTR},
      {"a stop taken back, 8 KiB for room for 4 KiB", 4096, 8192, false, true, 4096, EINTR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_stop_request();
    const PausedPipe pipe(c.room);
    if (c.stop_requested) ::raise(SIGINT);
    const std::string text(c.size, 't');
    const IoResult r = write_to_console(pipe.write_end.get(), text.data(), text.size(), c.after_stop);
    EXPECT_EQ(r.bytes, c.written);
    EXPECT_EQ(r.error, c.error);
  }
  clear_stop_request();
}

TEST(StopSignals, RequestEndsAWaitingReadAndOneMadeBeforeIt) {
  install_stop_handlers();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The write end stays open and the pipe stays empty, so a read sees neither data nor end of file
  // and can return only because of a stop.
  UniqueFd read_end(ends[0]), write_end(ends[1]);
  char byte;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    clear_stop_request();
    const pthread_t reader = ::pthread_self();
    const pid_t reader_tid = static_cast<pid_t>(::syscall(SYS_gettid));
    // Sent once the reader is seen waiting in ppoll, never before.
    std::thread stopper([&] {
      while (testkit::system_call_of_thread(reader_tid) != SYS_ppoll) std::this_thread::yield();
      ::pthread_kill(reader, signal);
    });
    const IoResult result = read_some(read_end.get(), &byte, 1);
    // Joined within the pass, because the thread refers to the loop's variables by reference.
    stopper.join();
    EXPECT_TRUE(result.stopped()) << signal;
    EXPECT_EQ(stop_exit_status(), 128 + signal);
  }
  // A request already made is not lost by the wait that follows.
  clear_stop_request();
  ::raise(SIGTERM);
  EXPECT_TRUE(read_some(read_end.get(), &byte, 1).stopped());
  // The empty pipe has room for this byte and /dev/null opens at once, so it is the earlier
  // request, not a wait, that ends these calls.
  EXPECT_TRUE(write_all(write_end.get(), "x", 1).stopped());
  errno = 0;
  EXPECT_EQ(open_interruptible("/dev/null", O_RDONLY), -1);
  EXPECT_EQ(errno, EINTR);
  clear_stop_request();
}

TEST(StopSignals, TheFirstOfTwoRequestsGivesTheStatus) {
  install_stop_handlers();
  struct Case {
    int first;
    int second;
  };
  // SIGTERM then SIGINT gives 128 + 15 = 143. The pair is run in both orders, so neither the later
  // signal nor the larger number can pass for the first.
  for (const Case c : {Case{SIGTERM, SIGINT}, Case{SIGINT, SIGTERM}, Case{SIGHUP, SIGINT}}) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    clear_stop_request();
    // Each is handled before raise() returns: they come in this order.
    ::raise(c.first);
    ::raise(c.second);
    EXPECT_EQ(stop_signal(), c.first);
    EXPECT_EQ(stop_exit_status(), 128 + c.first);
  }
  clear_stop_request();
}

// A parent that blocked the stop signals before starting the program leaves
// them blocked in it: the handlers must let them through, and a request made
// before that is still taken.
TEST(StopSignals, SignalsHeldBackByTheParentComeThrough) {
  clear_stop_request();
  sigset_t before;
  const sigset_t stops = stop_signal_set();
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stops, &before), 0);
  ::raise(SIGTERM);
  // While blocked the signal stays pending and no handler runs, even if an earlier test installed
  // one.
  EXPECT_FALSE(stop_requested());
  install_stop_handlers();
  // A pending signal is delivered before the call that unblocks it returns, so the request is
  // there as soon as the handlers are.
  EXPECT_EQ(stop_signal(), SIGTERM);
  sigset_t now;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &now), 0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) EXPECT_FALSE(sigismember(&now, signal)) << signal;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  clear_stop_request();
}

// nohup ignores SIGHUP, a shell ignores SIGINT in a job it starts in the
// background: the run goes on through them.
TEST(StopSignals, ASignalTheParentIgnoresStaysIgnored) {
  clear_stop_request();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  // The action before is kept and put back at the end, or SIGHUP would stay ignored for later
  // tests in this process.
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
  install_stop_handlers();
  ::raise(SIGHUP);
  EXPECT_FALSE(stop_requested());
  ::raise(SIGTERM);  // the others are still taken
  EXPECT_EQ(stop_signal(), SIGTERM);
  ::sigaction(SIGHUP, &before, nullptr);
  clear_stop_request();
}

TEST(IntegerFieldTest, RightJustifiedOrAsterisks) {
  struct Case {
    std::int32_t value;
    int width;
    const char* text;
  };
  // The minus sign takes a place: -9999 fills a width of five, -10000 needs six and becomes
  // asterisks. The lowest 32-bit value needs 11 places, and its magnitude does not fit the type.
  const std::vector<Case> cases = {
      {0, 5, "    0"},
      {1, 3, "  1"},
      {60, 3, " 60"},
      {-5, 8, "      -5"},
      {17, 8, "      17"},
      {-9999999, 8, "-9999999"},
      {123456789, 8, "********"},
      {99999, 5, "99999"},
      {100000, 5, "*****"},
      {-9999, 5, "-9999"},
      {-10000, 5, "*****"},
      {9999, 4, "9999"},
      {10000, 4, "****"},
      {-32768, 5, "*****"},
      {std::numeric_limits<std::int32_t>::min(), 8, "********"},
      {std::numeric_limits<std::int32_t>::max(), 8, "********"},
      {std::numeric_limits<std::int32_t>::min(), 11, "-2147483648"},
      {std::numeric_limits<std::int32_t>::min(), 10, "**********"},
      {std::numeric_limits<std::int32_t>::max(), 10, "2147483647"},
      {-1, 1, "*"},
      {7, 1, "7"},
  };
  for (const Case& c : cases) {
    // Filled with a character that no result contains, so a place left unwritten shows in the
    // comparison.
    std::string out(static_cast<std::size_t>(c.width), '?');
    write_integer_field(c.value, c.width, out.data());
    EXPECT_EQ(out, c.text) << c.value << " in " << c.width;
  }
}

}  // namespace
}  // namespace cmn
