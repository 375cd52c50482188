/*
 * Calls answer_lone_option on hand-built command lines and compares both the status returned and
 * the text written, then repeats the two answered options on a stream that cannot be written.
 */
#include "common/program.h"

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cmn {
namespace {

// Differs from the 0 of a good answer, so a failed write cannot pass for success.
constexpr int kFailed = 7;

TEST(LoneOption, AnswersHelpOrVersionAloneAndLeavesEveryOtherLineToTheProgram) {
  struct Case {
    std::vector<const char*> args;  // after the program's name
    // Empty when the line is left to the program, which is distinct from status 0.
    std::optional<int> status;
    std::string out;
  };
  const Case cases[] = {
      {{"--help"}, 0, "USAGE\n"},
      {{"--version"}, 0, "prog " PROJECT_VERSION "\n"},
      {{}, std::nullopt, ""},
      {{"--help", "x"}, std::nullopt, ""},  // a program's word, not an option
      {{"x", "--version"}, std::nullopt, ""},
      {{"-h"}, std::nullopt, ""},
      {{"--helpme"}, std::nullopt, ""},
      {{"--versio"}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"prog"};
    // The name counts too: {"--help"} gives an argc of 2, the empty case 1.
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out;
    const std::optional<int> status =
        answer_lone_option(static_cast<int>(argv.size()), argv.data(), "prog", "USAGE\n", out, kFailed);
    // front() on an empty vector is undefined.
    const std::string line = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(status, c.status) << line << " of " << c.args.size();
    EXPECT_EQ(out.str(), c.out) << line << " of " << c.args.size();
  }
}

TEST(LoneOption, AnAnswerThatCannotBeWrittenIsAFailure) {
  for (const char* option : {"--help", "--version"}) {
    std::ostringstream out;
    // Set beforehand, so every insertion fails.
    out.setstate(std::ios::badbit);
    const char* argv[] = {"prog", option};
    EXPECT_EQ(answer_lone_option(2, argv, "prog", "USAGE\n", out, kFailed), kFailed) << option;
  }
}

}  // namespace
}  // namespace cmn
