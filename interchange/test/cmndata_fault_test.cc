// cmndata against what an adversarial user does: files that are both input
// and output, stops and read errors in the middle, endless inputs, a machine
// short of memory, descriptors that disagree with their tables, outputs
// that are not regular files, names at the system's limit, control bytes.
// Each case runs the real program; signals are sent at an event of its
// progress (blocked in a system call, a file written), never after a delay.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_fd.h"
#include "interchange/test/cmndata_program.h"
#include "testkit/dataset_writer.h"
#include "testkit/process_watch.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

std::string small_set(int rows = 3, std::int16_t announced = -1) {
  DataSetWriter w;
  w.record(header_record(announced >= -1 && announced != -1 ? announced : static_cast<std::int16_t>(rows), 2,
                         {"DEPTH", "WATER"}));
  for (int r = 0; r < rows; ++r) {
    const std::string position = std::to_string(r % 1000 * 10);
    RowRecord row("BH01" + std::string(4 - position.size(), ' ') + position + "CORE A01");
    row.value(1.5f + static_cast<float>(r), 'B').value(-2.0f * static_cast<float>(r));
    w.record(row.bytes());
  }
  return w.final_mark().str();
}

// Whether the program's main thread waits in this system call: an event of
// its progress to act on.
std::function<bool(pid_t, const std::string&)> blocked_in(const std::vector<long>& calls) {
  return [calls](pid_t pid, const std::string&) {
    const long now = testkit::system_call_of_process(pid);
    for (long c : calls) {
      if (now == c) return true;
    }
    return false;
  };
}

// A test writing a FIFO must not die of its own pipe when the reader goes.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_);
  }
  ~PipeSignalIgnored() { sigaction(SIGPIPE, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

// Feeds a FIFO: `head`, then `fill` again and again for as long as it
// lives. The FIFO is held open at both ends here, so that neither the
// program's open nor this writer ever waits for the other.
class EndlessFifo {
 public:
  EndlessFifo(const fs::path& path, std::string head, std::string fill) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    fd_.reset(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    thread_ = std::thread([this, head = std::move(head), fill = std::move(fill)] {
      bool open = ::write(fd_.get(), head.data(), head.size()) >= 0;
      while (open && !stop_) open = ::write(fd_.get(), fill.data(), fill.size()) > 0;
      done_ = true;
    });
  }
  ~EndlessFifo() {
    stop_ = true;
    // The writer may wait for room: what it wrote is read away until it ends.
    ::fcntl(fd_.get(), F_SETFL, O_NONBLOCK);
    char drained[4096];
    while (!done_) {
      if (::read(fd_.get(), drained, sizeof drained) < 0) std::this_thread::yield();
    }
    thread_.join();
  }

 private:
  cmn::UniqueFd fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// 1. An output that is an input (or another output) is refused before a
// byte is written: 2 where the command line alone shows it, 1 where the
// file system does.
TEST(CmndataFaults, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"export onto itself", {"export", "A.SET", "-o", "A.SET"}, 2, "A.SET would replace the input A.SET"},
      {"the descriptor onto the data set",
       {"export", "A.SET", "-o", "x.csv", "--meta", "A.SET"},
       2,
       "A.SET would replace the input A.SET"},
      {"through a link",
       {"export", "L.SET", "-o", "A.SET"},
       1,
       "A.SET is the same file as the input L.SET, which it would replace"},
      {"through a hard link",
       {"export", "H.SET", "-o", "A.SET"},
       1,
       "A.SET is the same file as the input H.SET, which it would replace"},
      {"info onto itself", {"info", "A.SET", "-o", "A.SET"}, 2, "A.SET would replace the input A.SET"},
      {"into its own folder", {"export", "d/K.csv", "-o", "d"}, 2, "d/K.csv would replace the input d/K.csv"},
      {"import onto itself", {"import", "y.csv", "-o", "y.csv"}, 2, "y.csv would replace the input y.csv"},
      {"the descriptor onto the CSV",
       {"export", "A.SET", "-o", "x.csv", "--meta", "./x.csv"},
       2,
       "x.csv and ./x.csv are the same file: one would replace the other"},
      {"two names of one new file",
       {"export", "A.SET", "-o", "x.csv", "--meta", "here/x.csv"},
       1,
       "x.csv and here/x.csv are the same file: one would replace the other"},
      {"import's descriptor as its output",
       {"import", "y.csv", "-o", "m.json", "--meta", "m.json"},
       2,
       "m.json would replace the input m.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::TempDir dir;
    const std::string set = small_set();
    dir.write("A.SET", set);
    dir.write("y.csv", "row,leading,identifier,integer_1,integer_2\n");
    dir.write("m.json", "{}");
    fs::create_directory(dir.file("d"));
    dir.write("d/K.csv", set);
    fs::create_symlink("A.SET", dir.file("L.SET"));
    fs::create_hard_link(dir.file("A.SET"), dir.file("H.SET"));
    fs::create_directory_symlink(".", dir.file("here"));
    const std::vector<std::string> before = testkit::names_in(dir.path());
    const auto r = cmndata(c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "cmndata: " + c.message);
    EXPECT_EQ(testkit::read_file(dir.file("A.SET")), set);
    EXPECT_EQ(testkit::read_file(dir.file("d/K.csv")), set);
    EXPECT_EQ(testkit::names_in(dir.path()), before);
  }
  // Standard output sent to the input itself.
  const testkit::TempDir dir;
  const std::string set = small_set();
  dir.write("A.SET", set);
  const cmn::UniqueFd appended(::open(dir.file("A.SET").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  testkit::RunOptions to_the_input;
  to_the_input.stdout_fd = appended.get();
  const auto r = cmndata({"export", "A.SET"}, dir.path(), to_the_input);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "cmndata: standard output is the same file as the input A.SET, which it would replace\n");
  EXPECT_EQ(testkit::read_file(dir.file("A.SET")), set);
  // Two names of one device replace no file: both outputs are written there.
  fs::create_symlink("/dev/null", dir.file("sink"));
  const auto discarded = cmndata({"export", "A.SET", "-o", "/dev/null", "--meta", "sink"}, dir.path());
  EXPECT_EQ(discarded.exit_code, 0) << discarded.err;
  EXPECT_EQ(discarded.err, "");
}

// 2 and 11. A stop in the middle of one file, or while a FIFO's open waits,
// ends with 128 plus the signal and leaves nothing half-written; a read
// error ends with the file's message and status 1.
TEST(CmndataFaults, AStopOrAReadErrorInTheMiddleLeavesNothing) {
  const PipeSignalIgnored pipes;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* fifo;         // fed a head and then nothing, or never opened
    std::string head;         // what is written before the wait; empty: never opened at all
    std::vector<long> waits;  // where the program waits when it is signalled
  };
  const std::string set = small_set(50);
  const std::vector<Case> cases = {
      {"export, a row half read",
       {"export", "IN.SET", "-o", "out.csv"},
       "IN.SET",
       set.substr(0, 200),
       {SYS_ppoll, SYS_read}},
      {"info, a row half read",
       {"info", "IN.SET", "-o", "out.txt"},
       "IN.SET",
       set.substr(0, 200),
       {SYS_ppoll, SYS_read}},
      {"import, a record half read",
       {"import", "IN.csv", "-o", "OUT.SET"},
       "IN.csv",
       "row,leading,identifier,integer_1,integer_2\n1,0,A",
       {SYS_ppoll, SYS_read}},
      {"import's input never opened", {"import", "IN.csv", "-o", "OUT.SET"}, "IN.csv", "", {SYS_openat, SYS_open}},
      {"info's output never opened", {"info", "A.SET", "-o", "IN.txt"}, nullptr, "", {SYS_openat, SYS_open}},
      {"import's descriptor never opened",
       {"import", "y.csv", "-o", "OUT.SET", "--meta", "IN.json"},
       "IN.json",
       "",
       {SYS_openat, SYS_open}},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(signal));
      const testkit::TempDir dir;
      dir.write("A.SET", set);
      dir.write("y.csv", "row,leading,identifier,integer_1,integer_2\n");
      std::thread feeder;
      fs::path fifo = dir.file(c.fifo != nullptr ? c.fifo : "IN.txt");
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      std::atomic<bool> done{false};
      if (!c.head.empty()) {
        feeder = std::thread([&] {
          const cmn::UniqueFd fd(::open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
          if (fd && ::write(fd.get(), c.head.data(), c.head.size()) < 0) return;
          while (!done) {
            pollfd p{fd.get(), POLLERR, 0};
            ::poll(&p, 1, -1);  // until the reader goes
            if (p.revents & (POLLERR | POLLHUP)) break;
          }
        });
      }
      testkit::RunOptions options;
      options.signal_after_output = signal;
      options.signal_at = blocked_in(c.waits);
      options.timeout = std::chrono::seconds(20);
      const auto r = cmndata(c.args, dir.path(), options);
      done = true;
      if (feeder.joinable()) feeder.join();
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, 0) << r.err;
      EXPECT_EQ(r.exit_code, 128 + signal) << r.err;
      std::vector<std::string> left = testkit::names_in(dir.path());
      std::vector<std::string> expected = {"A.SET", fifo.filename().string(), "y.csv"};
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      EXPECT_EQ(left, expected) << "something half-written was left";
    }
  }
  // A read refused by the system: its message, status 1, nothing left.
  for (const char* unreadable : {"/proc/self/mem", "."}) {
    SCOPED_TRACE(unreadable);
    const testkit::TempDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", unreadable, "-o", "out.csv"},
                                                 std::vector<std::string>{"info", unreadable, "-o", "out.txt"}}) {
      const auto r = cmndata(args, dir.path());
      EXPECT_EQ(r.exit_code, 1) << r.err;
      EXPECT_EQ(r.err.rfind(std::string("cmndata: ") + unreadable + ": ", 0), 0u) << r.err;
      EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string>{});
    }
  }
}

// 3. Inputs that never end are refused at a stated limit, in little memory.
TEST(CmndataFaults, EndlessInputsAreRefusedAtTheirLimitInLittleMemory) {
  const PipeSignalIgnored pipes;
  constexpr long kMostMemoryKb = 96 * 1024;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string head, fill;  // fed into IN (a FIFO); empty fill: none
    std::string message;
  };
  const std::string record_limit = "a record longer than 1048576 bytes";
  const std::vector<Case> cases = {
      {"an endless unquoted line",
       {"import", "IN", "-o", "OUT.SET"},
       "row,leading,identifier,integer_1,integer_2\n1,",
       std::string(4096, 'x'),
       "IN:2:1: " + record_limit},
      {"an endless header",
       {"import", "IN", "-o", "OUT.SET"},
       "depth",
       std::string(4096, 'x'),
       "IN:1:1: " + record_limit},
      {"an unclosed quote",
       {"import", "IN", "-o", "OUT.SET", "--position", "1"},
       "d,v\n\"",
       std::string(4096, '\n'),
       "IN:2:1: " + record_limit},
      {"NUL bytes after the header",
       {"import", "IN", "-o", "OUT.SET", "--position", "1"},
       "d,v\n",
       std::string(4096, '\0'),
       "IN:2:1: " + record_limit},
      {"zeros as the descriptor",
       {"import", "y.csv", "-o", "OUT.SET", "--meta", "/dev/zero"},
       "",
       "",
       "/dev/zero:1:1: not JSON: a NUL byte"},
      {"a sparse file as a data set",
       {"info", "SPARSE"},
       "",
       "",
       "SPARSE:1:1: a line longer than 160 characters: not a communications file"},
      {"a sparse file to export",
       {"export", "SPARSE", "-o", "out.csv"},
       "",
       "",
       "SPARSE:1:1: a line longer than 160 characters: not a communications file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::TempDir dir;
    dir.write("y.csv", "row,leading,identifier,integer_1,integer_2\n");
    {
      // Zeros, but a blank first so that it is taken for a communications file.
      const cmn::UniqueFd sparse(::open(dir.file("SPARSE").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      ASSERT_EQ(::pwrite(sparse.get(), " ", 1, 0), 1);
      ASSERT_EQ(::ftruncate(sparse.get(), 2L << 30), 0);
    }
    std::optional<EndlessFifo> fifo;
    if (!c.fill.empty()) fifo.emplace(dir.file("IN"), c.head, c.fill);
    const auto r = cmndata(c.args, dir.path());
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("cmndata: " + c.message, 0), 0u) << r.err.substr(0, 300);
    EXPECT_LT(r.max_rss_kb, kMostMemoryKb);
    for (const std::string& name : testkit::names_in(dir.path())) {
      EXPECT_TRUE(name == "IN" || name == "y.csv" || name == "SPARSE") << name << " was left";
    }
  }
}

// 4. A machine short of memory gives fewer threads, not an abort.
TEST(CmndataFaults, AMemoryLimitWorksOnWithFewerThreads) {
#ifdef CMN_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory takes more address space than the limit leaves";
#endif
  const testkit::TempDir dir;
  const std::string set = small_set(3000);
  dir.write("A.SET", set);
  dir.write("B.SET", set);
  const auto full = cmndata({"export", "A.SET", "-o", "full.csv"}, dir.path());
  ASSERT_EQ(full.exit_code, 0) << full.err;
  // Room for the program, none for a thread's stack and arena.
  testkit::RunOptions tight;
  tight.address_space_limit = 48u << 20;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "A.SET", "-o", "tight.csv"},
                                               std::vector<std::string>{"import", "full.csv", "-o", "TIGHT.SET"},
                                               std::vector<std::string>{"export", "A.SET", "B.SET", "-o", "many"}}) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto r = cmndata(args, dir.path(), tight);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(testkit::read_file(dir.file("many/B.csv")), testkit::read_file(dir.file("full.csv")));
  EXPECT_EQ(testkit::read_file(dir.file("tight.csv")), testkit::read_file(dir.file("full.csv")));
  const auto back = cmndata({"export", "TIGHT.SET", "-o", "back.csv"}, dir.path());
  EXPECT_EQ(testkit::read_file(dir.file("back.csv")), testkit::read_file(dir.file("full.csv")));
}

// 5. A descriptor that disagrees with its table is refused, naming the row;
// rows put in another order keep their own bytes.
TEST(CmndataFaults, ADescriptorThatDisagreesWithItsTableIsRefused) {
  const std::vector<std::string> records = {
      RowRecord(std::string("R1\0", 3)).value_bits(0x7FC00001, 'B').bytes(), RowRecord("R2").value(2.0f).bytes(),
      RowRecord(std::string("R3\0\0", 4)).value_bits(0xFFC00000).bytes(), RowRecord("R4").value(4.0f, 'N').bytes()};
  const auto set_of = [&](const std::vector<int>& order) {
    DataSetWriter w;
    w.record(header_record(4, 1, {"A"}));
    for (int i : order) w.record(records[static_cast<std::size_t>(i - 1)]);
    return w.final_mark().str();
  };
  const std::string set = set_of({1, 2, 3, 4});
  const testkit::TempDir dir;
  dir.write("S.SET", set);
  ASSERT_EQ(cmndata({"export", "S.SET", "-o", "s.csv", "--meta", "s.json"}, dir.path()).exit_code, 0);
  const std::string csv = testkit::read_file(dir.file("s.csv"));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < csv.size();) {
    const std::size_t end = csv.find('\n', at);
    lines.push_back(csv.substr(at, end - at + 1));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u);
  const auto table = [&](const std::vector<int>& order) {
    std::string t = lines[0];
    for (int i : order) t += lines[static_cast<std::size_t>(i)];
    return t;
  };
  const std::string descriptor = testkit::read_file(dir.file("s.json"));
  const auto edited = [&](const std::string& from, const std::string& to) {
    std::string d = descriptor;
    const std::size_t at = d.find(from);
    if (at == std::string::npos) throw std::runtime_error("no " + from);
    return d.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string csv, json;
    std::string message;  // empty: taken, each row with its own bytes
    std::vector<int> order = {};
  };
  const std::vector<Case> cases = {
      {"as exported", table({1, 2, 3, 4}), descriptor, "", {1, 2, 3, 4}},
      {"rows in another order", table({4, 3, 2, 1}), descriptor, "", {4, 3, 2, 1}},
      {"a row taken out", table({1, 2, 4}), descriptor,
       "t.csv: the descriptor t.json was written with 4 rows, and the CSV holds 3: a row was added or taken out since"},
      {"a row twice", table({1, 2, 2, 4}), descriptor, "t.csv:4:1: row 2 comes twice"},
      {"the announced rows edited", table({1, 2, 3, 4}), edited("\"rows_announced\": 4", "\"rows_announced\": 2"),
       "t.csv: the descriptor t.json announces 2 rows, and the CSV holds 4"},
      {"a kept identifier changed", table({1, 2, 3, 4}), edited("\"identifier\": \"5231", "\"identifier\": \"5239"),
       "t.csv:2:5: row 1's identifier 'R1\xEF\xBF\xBD' is not the one the descriptor t.json keeps for it"},
      {"a kept row listed twice", table({1, 2, 3, 4}),
       edited("{\"row\": 3,", "{\"row\": 1, \"identifier\": \"00000000000000000000000000000000\"}, {\"row\": 1,"),
       "t.json:"},
      {"infinity as a NaN's bits", table({1, 2, 3, 4}), edited("7fc00001", "7f800000"),
       "t.csv:2:17: the descriptor t.json keeps the bits 7f800000 of row 1, column 1"},
      {"the plain NaN kept", table({1, 2, 3, 4}), edited("7fc00001", "7fc00000"),
       "t.csv:2:17: the descriptor t.json keeps the bits 7fc00000 of row 1, column 1"},
      {"text after the closing brace", table({1, 2, 3, 4}), descriptor + "x", "t.json:"},
      {"a fraction where a whole number is due", table({1, 2, 3, 4}), edited("\"rows\": 4", "\"rows\": 4.5"),
       "t.json:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("t.csv", c.csv);
    dir.write("t.json", c.json);
    fs::remove(dir.file("T.SET"));
    const auto r = cmndata({"import", "t.csv", "-o", "T.SET", "--meta", "t.json"}, dir.path());
    if (c.message.empty()) {
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(testkit::read_file(dir.file("T.SET")), set_of(c.order)) << "each row keeps its own bytes";
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err.rfind("cmndata: " + c.message, 0), 0u) << r.err;
      EXPECT_FALSE(fs::exists(dir.file("T.SET")));
    }
  }
  const auto back = cmndata({"import", "s.csv", "-o", "BACK.SET", "--meta", "s.json"}, dir.path());
  ASSERT_EQ(back.exit_code, 0) << back.err;
  EXPECT_EQ(testkit::read_file(dir.file("BACK.SET")), set);
}

// The depth exported beside the position is the position's: one changed
// since, in the table or in its descriptor's scale, would be lost without a
// word on the way back.
TEST(CmndataFaults, ADepthChangedSinceItsExportIsRefused) {
  DataSetWriter w;
  w.record(header_record(3, 1, {"A"}));
  for (const char* id : {"BH01  10CORE", "BH01-125CORE", "BH01ABCDCORE"}) w.record(RowRecord(id).value(1.5f).bytes());
  const std::string set = w.final_mark().str();
  const testkit::TempDir dir;
  dir.write("S.SET", set);
  ASSERT_EQ(cmndata({"export", "S.SET", "-o", "s.csv", "--meta", "s.json", "--scale", "40", "--delimiter", ";",
                     "--decimal", ","},
                    dir.path())
                .exit_code,
            0);
  const std::string csv = testkit::read_file(dir.file("s.csv"));
  const std::string json = testkit::read_file(dir.file("s.json"));
  ASSERT_NE(csv.find(";10;0,25;"), std::string::npos) << csv;
  ASSERT_NE(csv.find(";-125;-3,125;"), std::string::npos) << csv;
  const auto edited = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no " + from);
    return text.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string csv, json;
    std::string message;  // empty: taken back to the byte
  };
  const std::vector<Case> cases = {
      {"as exported", csv, json, ""},
      {"a depth changed", edited(csv, ";0,25;", ";0,5;"), json,
       "t.csv:2:21: the depth 0,5 is not the position 10 divided by 40, the scale the descriptor t.json records"},
      {"a depth left out", edited(csv, ";-3,125;", ";;"), json, "t.csv:3:23: an empty depth is not the position -125"},
      {"a depth given the row at 0", edited(csv, "ABCDCORE;0;0;", "ABCDCORE;0;7;"), json,
       "t.csv:4:20: the depth 7 is not the position 0 divided by 40"},
      {"the scale changed", csv, edited(json, "\"scale\": 40", "\"scale\": 4"),
       "t.csv:2:21: the depth 0,25 is not the position 10 divided by 4"},
      {"a scale of 0", csv, edited(json, "\"scale\": 40", "\"scale\": 0"), "t.json:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("t.csv", c.csv);
    dir.write("t.json", c.json);
    fs::remove(dir.file("T.SET"));
    const auto r = cmndata({"import", "t.csv", "-o", "T.SET", "--meta", "t.json"}, dir.path());
    if (c.message.empty()) {
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(testkit::read_file(dir.file("T.SET")), set);
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err.rfind("cmndata: " + c.message, 0), 0u) << r.err;
      EXPECT_FALSE(fs::exists(dir.file("T.SET")));
    }
  }
}

// 6 and 8. Outputs that are not new regular files are written in place:
// standard output sent to a file opened for appending, a name that reaches
// standard output, a name at the longest the folder allows.
TEST(CmndataFaults, OutputsThatAreNotNewFilesAreWrittenWhereTheyLead) {
  const testkit::TempDir dir;
  const std::string set = small_set(5);
  dir.write("A.SET", set);
  ASSERT_EQ(cmndata({"export", "A.SET", "-o", "a.csv"}, dir.path()).exit_code, 0);
  const std::string csv = testkit::read_file(dir.file("a.csv"));
  {
    // `>> n.SET`: every write goes to the end; the row count is still right.
    dir.write("n.SET", "before");
    const cmn::UniqueFd appended(::open(dir.file("n.SET").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    testkit::RunOptions o;
    o.stdout_fd = appended.get();
    ASSERT_EQ(cmndata({"import", "a.csv", "-o", "-"}, dir.path(), o).exit_code, 0);
    EXPECT_EQ(testkit::read_file(dir.file("n.SET")), "before" + set);
  }
  // A link of the test's own, made as /dev/stdout is made, so that a fault
  // cannot replace the machine's /dev/stdout for every later program.
  fs::create_symlink("/proc/self/fd/1", dir.file("stdout"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"export", "A.SET", "-o", "stdout"},
                                               std::vector<std::string>{"info", "A.SET", "-o", "stdout"}}) {
    SCOPED_TRACE(args[0]);
    dir.write("out", "");
    const cmn::UniqueFd file(::open(dir.file("out").c_str(), O_WRONLY | O_CLOEXEC));
    testkit::RunOptions o;
    o.stdout_fd = file.get();
    ASSERT_EQ(cmndata(args, dir.path(), o).exit_code, 0);
    const auto direct = cmndata({args[0], "A.SET"}, dir.path());
    EXPECT_EQ(testkit::read_file(dir.file("out")), direct.out);
    EXPECT_TRUE(fs::is_symlink(dir.file("stdout"))) << "the link to standard output replaced";
  }
  // Names of 248 to 255 bytes: the temporary name beside them still fits.
  const auto longest = static_cast<std::size_t>(::pathconf(dir.path().c_str(), _PC_NAME_MAX));
  for (const std::size_t length : {longest - 7, longest - 4, longest}) {
    SCOPED_TRACE(length);
    const std::string name(length - 4, 'n');
    EXPECT_EQ(cmndata({"export", "A.SET", "-o", name + ".csv"}, dir.path()).exit_code, 0);
    EXPECT_EQ(testkit::read_file(dir.file(name + ".csv")), csv);
    EXPECT_EQ(cmndata({"import", name + ".csv", "-o", name + ".SET"}, dir.path()).exit_code, 0);
    EXPECT_EQ(cmndata({"info", "A.SET", "-o", name + ".txt"}, dir.path()).exit_code, 0);
    for (const char* extension : {".csv", ".SET", ".txt"}) fs::remove(dir.file(name + extension));
  }
  EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"A.SET", "a.csv", "n.SET", "out", "stdout"}));
}

// 10. A data set whose header lies about its rows: said, and what export
// writes of it is taken back by import.
TEST(CmndataFaults, RowCountsThatLieAreSaidAndTakenBack) {
  const testkit::TempDir dir;
  struct Case {
    int after;  // records after the one announced row
    std::string info, warning;
  };
  const std::vector<Case> cases = {
      {1, "1 record follows the announced rows; no reader of the announced count takes it",
       "cmndata: MORE.SET: warning: 1 record follows the 1 announced rows; like cmnmake, export takes only those\n"},
      {2, "2 records follow the announced rows; no reader of the announced count takes them",
       "cmndata: MORE.SET: warning: 2 records follow the 1 announced rows; like cmnmake, export takes only those\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    DataSetWriter w;
    w.record(header_record(1, 1, {"A"}));
    for (int r = 0; r <= c.after; ++r) w.record(RowRecord("R" + std::to_string(r)).value(1.0f).bytes());
    dir.write("MORE.SET", w.final_mark().str());
    const auto info = cmndata({"info", "MORE.SET"}, dir.path());
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_NE(info.out.find(c.info), std::string::npos) << info.out;
    const auto exported = cmndata({"export", "MORE.SET", "-o", "more.csv"}, dir.path());
    EXPECT_EQ(exported.exit_code, 0);
    EXPECT_EQ(exported.err, c.warning);
    EXPECT_EQ(testkit::read_file(dir.file("more.csv")),
              "row,leading,identifier,position,integer_1,integer_2,A,A_q\n1,0,R0,0,0,0,1,\n");
  }
  {
    DataSetWriter w;
    w.record(header_record(-5, 1, {"A"}));
    dir.write("NEG.SET", w.final_mark().str());
  }
  ASSERT_EQ(cmndata({"export", "NEG.SET", "-o", "neg.csv", "--meta", "neg.json"}, dir.path()).exit_code, 0);
  const auto back = cmndata({"import", "neg.csv", "-o", "BACK.SET", "--meta", "neg.json"}, dir.path());
  ASSERT_EQ(back.exit_code, 0) << back.err;
  EXPECT_EQ(testkit::read_file(dir.file("BACK.SET")), testkit::read_file(dir.file("NEG.SET")));
}

// 12. A terminal that takes nothing does not hold the end of a run after a
// stop: every file done, the progress line waiting for the terminal, a
// SIGTERM ends the run.
TEST(CmndataFaults, ATerminalThatTakesNothingDoesNotHoldTheEndAfterAStop) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const cmn::UniqueFd master_fd(master), slave_fd(slave);
  // Held as by Ctrl-S: it takes no byte until it is let go.
  ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
  const testkit::TempDir dir;
  std::vector<std::string> args = {"export", "-o", "out"};
  for (int i = 0; i < 6; ++i) {
    dir.write("S" + std::to_string(i) + ".SET", small_set());
    args.push_back("S" + std::to_string(i) + ".SET");
  }
  testkit::RunOptions o;
  o.stderr_fd = slave;
  o.timeout = std::chrono::seconds(20);
  o.signal_after_output = SIGTERM;
  o.signal_at = [&](pid_t, const std::string&) {
    std::size_t done = 0;
    if (fs::exists(dir.file("out"))) {
      for (const std::string& name : testkit::names_in(dir.file("out")))
        done += name.ends_with(".csv") && name[0] != '.';
    }
    return done == 6;
  };
  const auto r = cmndata(args, dir.path(), o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 143);
}

// 9 and 16. Labels and identifiers that would break the plot file are
// refused; a cell in a message is shown escaped and short.
TEST(CmndataFaults, ControlBytesAreRefusedAndShownEscaped) {
  const std::string wide = "row,leading,identifier,position,integer_1,integer_2,A,A_q\n";
  struct Case {
    const char* name;
    std::string csv;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"LF in a label", "row,leading,identifier,position,integer_1,integer_2,\"A\nB\",\"A\nB_q\"\n",
       "t.csv:1:53: the label 'A\\nB' holds a line end or the byte 1A, which would end its line in the plot file"},
      {"CR in an identifier", wide + "1,0,\"I\rD\",,0,0,1,\n",
       "t.csv:2:5: the identifier 'I\\rD' holds a line end or the byte 1A, which would end its line in the plot file"},
      {"1A in an identifier",
       wide + "1,0,I\x1A"
              "D,,0,0,1,\n",
       "t.csv:2:5: the identifier 'I\\x1AD' holds a line end or the byte 1A, which would end its line in the plot "
       "file"},
      {"NUL in a cell", wide + "1,0,ID,,0,0,1" + std::string(1, '\0') + "2,\n",
       "t.csv:2:13: '1\\x002' is not a number of single precision"},
      {"ESC in a cell", wide + "1,0,ID,,0,0,\x1b[2J,\n", "t.csv:2:13: '\\x1B[2J' is not a number of single precision"},
      {"a long bad field", wide + "1,0,ID,,0,0," + std::string(60000, '9') + "x,\n",
       "t.csv:2:13: '9999999999999999999999999999999999999999... (60001 bytes)' is not a number of single precision"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::TempDir dir;
    dir.write("t.csv", c.csv);
    const auto r = cmndata({"import", "t.csv", "-o", "T.SET"}, dir.path());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "cmndata: " + c.message + "\n");
  }
  // info's text never sends a label's control bytes to the terminal.
  const testkit::TempDir dir;
  DataSetWriter w;
  w.record(header_record(0, 1, {"\x1b]0;X\x07"}));
  dir.write("E.SET", w.final_mark().str());
  const auto info = cmndata({"info", "E.SET"}, dir.path());
  EXPECT_NE(info.out.find("column 1 '\\x1B]0;X\\x07'"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
}

// 15. info --json is valid UTF-8 whatever the file's name.
TEST(CmndataFaults, JsonOfANameThatIsNotUtf8IsValid) {
  const testkit::TempDir dir;
  const std::string name = "bad\xff\xfe.SET";
  dir.write(name, small_set());
  const auto r = cmndata({"info", "--json", name}, dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\"file\": \"bad\\ufffd\\ufffd.SET\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"file_hex\": \"626164fffe2e534554\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\xff'), std::string::npos);
}

}  // namespace
