/*
 * Drives RecordFile through hand-built data sets, both well-formed and broken, and checks the
 * status of each read and the errors on opening. The reads of a case share one open file and run
 * in order, so each begins where the one before left off. A read expected to fail is the last in
 * its case, and nothing is asked of the file after it. The opening test expects DataSetError to
 * carry the fault, the system's error number and the path as given.
 */
#include "dataset/record_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/dataset_error.h"
#include "testkit/dataset_writer.h"
#include "testkit/temp_dir.h"

namespace dataset {
namespace {

using testkit::DataSetWriter;

std::string bytes_of(char c, std::size_t n) { return std::string(n, c); }

// What reading one record yields: `take` bytes asked for, the status of the
// whole begin/take/end sequence and, when it is ok, the bytes taken.
struct RecordRead {
  std::size_t take;
  ReadStatus status;
  std::string data;
};

struct BlockCase {
  const char* name;
  std::string data_set;
  std::vector<RecordRead> reads;
};

// Runs begin, take and end in the order RecordFile needs and stops at the first status that is not
// ok. After a failure data still has the length asked for, so its content means nothing then.
ReadStatus read_record(RecordFile& file, std::size_t take, std::string& data) {
  data.assign(take, '\0');
  ReadStatus status = file.begin_record();
  if (status == ReadStatus::ok) status = file.take_bytes(take, reinterpret_cast<std::uint8_t*>(data.data()));
  // Ending a record passes over what was not taken, so it can fail even though the take succeeded.
  // Taking 10 of 128 bytes in a block of lead 81 is fine, and the final mark behind it is met only
  // here.
  if (status == ReadStatus::ok) status = file.end_record();
  return status;
}

TEST(RecordFileTest, ReadsEveryCutAndMark) {
  // Each block has its own letter, so a lost or swapped block shows. The record takes 130 + 130 +
  // 46 = 306 bytes in the file.
  const std::string a300 = bytes_of('a', 128) + bytes_of('b', 128) + bytes_of('c', 44);
  const std::string full = bytes_of('f', 128);
  // The cut positions count the file mark first. 1 + 5 + 3 keeps the whole block of "abc", then a
  // lead byte and two data bytes; 1 + 4 drops only the trail byte; 1 + 130 + 60 ends 59 data bytes
  // into the second block. Leads 80 and 81 both carry 128 bytes, but after 81 the record goes on,
  // so a mark or the end of the file there is an unfinished record.
  const std::vector<BlockCase> cases = {
      {"one short block, then end of file as mark",
       DataSetWriter().record("abcde").str(),
       {{5, ReadStatus::ok, "abcde"}, {1, ReadStatus::end_of_data, ""}}},
      {"three blocks assembled into one record",
       DataSetWriter().record(a300).record("z").str(),
       {{300, ReadStatus::ok, a300}, {1, ReadStatus::ok, "z"}}},
      {"whole blocks closed by an empty block",
       DataSetWriter().record_closed_by_empty_block(full + full).record("n").str(),
       {{256, ReadStatus::ok, full + full}, {1, ReadStatus::ok, "n"}}},
      {"a block of lead 80 is the record's last",
       DataSetWriter().record(full).record("next").str(),
       {{128, ReadStatus::ok, full}, {4, ReadStatus::ok, "next"}}},
      {"the rest of a record is passed over",
       DataSetWriter().record(a300).record("after").str(),
       {{3, ReadStatus::ok, "aaa"}, {5, ReadStatus::ok, "after"}}},
      {"an empty record, then more wanted from the next",
       DataSetWriter().record("").record("xy").str(),
       {{0, ReadStatus::ok, ""}, {3, ReadStatus::record_too_short, ""}}},
      {"final mark between records",
       DataSetWriter().record("one").final_mark().record("unread").str(),
       {{3, ReadStatus::ok, "one"}, {1, ReadStatus::end_of_data, ""}}},
      {"final mark after a block of lead 81",
       DataSetWriter().block(0x81, full).final_mark().str(),
       {{129, ReadStatus::end_of_data, ""}}},
      {"final mark met while passing over a record's rest",
       DataSetWriter().block(0x81, full).final_mark().str(),
       {{10, ReadStatus::end_of_data, ""}}},
      {"end of file after a block of lead 81",
       DataSetWriter().block(0x81, full).str(),
       {{200, ReadStatus::end_of_data, ""}}},
      {"lead byte 83 at a record's start",
       DataSetWriter().record("ok").block(0x83, "").str(),
       {{2, ReadStatus::ok, "ok"}, {1, ReadStatus::bad_lead_byte, ""}}},
      {"lead byte FF inside a record",
       DataSetWriter().block(0x81, full).block(0xFF, "x").str(),
       {{130, ReadStatus::bad_lead_byte, ""}}},
      {"a trail byte unlike its lead is not checked",
       DataSetWriter().block(0x81, full, 0x00).block(0x02, "pq", 0x7E).str(),
       {{130, ReadStatus::ok, full + "pq"}}},
      {"file cut inside a block's data",
       DataSetWriter().record("abc").record("defgh").cut(1 + 5 + 3),
       {{3, ReadStatus::ok, "abc"}, {1, ReadStatus::end_of_data, ""}}},
      {"file cut before a trail byte", DataSetWriter().record("abc").cut(1 + 4), {{3, ReadStatus::end_of_data, ""}}},
      {"file cut inside the second block of a record",
       DataSetWriter().record(a300).cut(1 + 130 + 60),
       {{300, ReadStatus::end_of_data, ""}}},
      {"more bytes wanted than the record holds",
       DataSetWriter().record("short").record("x").str(),
       {{6, ReadStatus::record_too_short, ""}}},
  };
  testkit::TempDir dir;
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.write("set", c.data_set).string();
    RecordFile file;
    file.open_record_file(path);
    for (const RecordRead& expected : c.reads) {
      std::string data;
      // Ends the whole test on a mismatch, since the position in the file would no longer fit the
      // reads that follow.
      ASSERT_EQ(read_record(file, expected.take, data), expected.status);
      if (expected.status == ReadStatus::ok) {
        EXPECT_EQ(data, expected.data);
      }
    }
  }
}

TEST(RecordFileTest, RefusesWhatIsNoDataSet) {
  struct Case {
    const char* name;
    const char* contents;  // nullptr: no such file; "/": a folder
    const char* path;
    Fault fault;
    int error_number;
  };
  // Faults found in the contents carry error number 0, refusals by the system carry its errno.
  // Linux lets a folder be opened for reading and fails only the read, yet a folder must be
  // refused as open_refused with EISDIR.
  const std::vector<Case> cases = {
      {"empty file", "", "set", Fault::no_file_mark, 0},
      {"first byte not the mark", "k\x05", "set", Fault::no_file_mark, 0},
      {"missing file", nullptr, "set", Fault::open_refused, ENOENT},
      {"a file used as a folder", "K", "set/inner", Fault::open_refused, ENOTDIR},
      {"a folder", "/", "folder", Fault::open_refused, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, because the missing file is also called "set" and must not find
    // one left by an earlier case.
    testkit::TempDir dir;
    // Other contents go to "set" whatever the path is. For "set/inner" this makes the parent a
    // plain file, which is what gives ENOTDIR.
    if (c.contents != nullptr && std::string(c.contents) == "/")
      std::filesystem::create_directory(dir.file(c.path));
    else if (c.contents != nullptr)
      dir.write("set", c.contents);
    RecordFile file;
    try {
      file.open_record_file(dir.file(c.path).string());
      ADD_FAILURE() << "opened";
    } catch (const DataSetError& e) {
      EXPECT_EQ(e.fault(), c.fault);
      EXPECT_EQ(e.error_number(), c.error_number);
      EXPECT_EQ(e.path(), dir.file(c.path).string());
    }
  }
}

}  // namespace
}  // namespace dataset
