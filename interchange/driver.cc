#include "interchange/driver.h"

#include <sys/stat.h>

#include <unistd.h>
#include <cerrno>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/exit_status.h"
#include "common/failure.h"
#include "common/file_identity.h"
#include "common/output_file.h"
#include "common/stop_signals.h"
#include "interchange/output_folder.h"
#include "interchange/progress.h"
#include "interchange/report.h"

namespace cmndata {
namespace {

namespace fs = std::filesystem;

// What the names and the files of one run are, each folder asked once: an
// archive's thousands of names mostly share one or two.
class NameFacts {
 public:
  // The name with its folder made absolute and its "." and ".." taken out,
  // as the command line alone says it: "./x.csv" and "x.csv" are one file.
  std::string lexical_key(const std::string& path) {
    const fs::path p(path);
    if (p.is_absolute()) return p.lexically_normal().string();
    if (!cwd_) {
      std::error_code ignored;
      cwd_ = fs::current_path(ignored);
    }
    return (*cwd_ / p).lexically_normal().string();
  }

  // A name that reaches no file (its stat failed), with its folder's links
  // resolved: two such names for one new file are told apart from two files.
  // A link to no file yet leads to the name the output will create.
  std::optional<std::string> resolved_new_file(const std::string& path) {
    if (path == "-") return std::nullopt;
    fs::path p(path);
    // A folder that is not there holds no link either: an archive into a new
    // folder asks nothing more of its names.
    if (!real_folder_of(p)) return std::nullopt;
    std::error_code error;
    constexpr int kMostLinks = 40;
    int hops = 0;
    for (; hops < kMostLinks && fs::is_symlink(fs::symlink_status(p, error)); ++hops) {
      const fs::path target = fs::read_symlink(p, error);
      if (error) break;
      p = target.is_absolute() ? target : p.parent_path() / target;
    }
    if (hops > 0 && fs::exists(p, error)) return std::nullopt;
    const std::optional<fs::path>& folder = real_folder_of(p);
    if (!folder) return std::nullopt;
    return (*folder / p.filename()).string();
  }

 private:
  const std::optional<fs::path>& real_folder_of(const fs::path& p) {
    const fs::path parent = p.has_parent_path() ? p.parent_path() : fs::path(".");
    auto [at, fresh] = folders_.try_emplace(parent.string());
    if (fresh) {
      std::error_code error;
      fs::path folder = fs::canonical(parent, error);
      if (!error) at->second = std::move(folder);
    }
    return at->second;
  }

  std::optional<fs::path> cwd_;
  std::unordered_map<std::string, std::optional<fs::path>> folders_;
};

// What a name reaches: a regular file (through every link; for "-", the file
// standard input or output was sent to), something else, or nothing.
struct Reached {
  bool exists = false;
  std::optional<cmn::FileIdentity> regular;
};

Reached reached_by(const std::string& path, int standard_fd) {
  struct stat st {};
  const int found = path == "-" ? ::fstat(standard_fd, &st) : ::stat(path.c_str(), &st);
  if (found != 0) return {path == "-", std::nullopt};
  if (!S_ISREG(st.st_mode)) return {true, std::nullopt};
  return {true, cmn::FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
}

// The same for an output, told by an lstat (a link is followed by a stat),
// with what the output's file needs to know of it: no file, or a regular
// file that is no link and not standard output, with its mode.
Reached reached_as_output(const std::string& path, cmn::OutputFile::Seen& seen,
                          std::optional<std::optional<cmn::FileIdentity>>& standard_output) {
  struct stat st {};
  if (path == "-") return reached_by(path, STDOUT_FILENO);
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) seen.kind = cmn::OutputFile::Seen::Kind::nothing;
    return {};
  }
  const bool link = S_ISLNK(st.st_mode);
  if (link && ::stat(path.c_str(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) return {true, std::nullopt};
  const cmn::FileIdentity id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (!standard_output) standard_output = cmn::identity_of_fd(STDOUT_FILENO);
  if (!link && id != *standard_output) {
    seen.kind = cmn::OutputFile::Seen::Kind::regular_file;
    seen.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  }
  return {true, id};
}

struct Output {
  std::string path;
  std::size_t input;  // whose output it is
};

// Names kept by a hash of their key, the key itself made again only where
// two hashes agree: an archive's names are many, and each key is a whole
// absolute path.
class NameSet {
 public:
  explicit NameSet(std::function<std::string(std::size_t)> key_of) : key_of_(std::move(key_of)) {}

  std::optional<std::size_t> find(const std::string& key) const {
    const auto [from, to] = by_hash_.equal_range(std::hash<std::string>()(key));
    for (auto it = from; it != to; ++it) {
      if (key_of_(it->second) == key) return it->second;
    }
    return std::nullopt;
  }
  // The index kept before for the same key; nothing when `index` is kept now.
  std::optional<std::size_t> add(const std::string& key, std::size_t index) {
    if (const std::optional<std::size_t> found = find(key)) return found;
    by_hash_.emplace(std::hash<std::string>()(key), index);
    return std::nullopt;
  }

 private:
  std::function<std::string(std::size_t)> key_of_;
  std::unordered_multimap<std::size_t, std::size_t> by_hash_;
};

struct Hash {
  std::size_t operator()(const cmn::FileIdentity& f) const {
    return std::hash<std::uint64_t>()(f.inode * 31 + f.device);
  }
};

}  // namespace

Refusal check_outputs(const RunPlan& plan) {
  std::vector<Output> outputs;
  outputs.reserve(plan.inputs.size() + 1);
  for (std::size_t i = 0; i < plan.inputs.size(); ++i) {
    if (!plan.outputs_of) break;
    for (std::string& o : plan.outputs_of(i)) outputs.push_back({std::move(o), i});
  }
  if (!plan.shared_output.empty()) outputs.push_back({plan.shared_output, plan.inputs.size()});
  // The shared inputs after the jobs' own.
  const std::size_t input_count = plan.inputs.size() + plan.shared_inputs.size();
  auto input = [&](std::size_t i) -> const std::string& {
    return i < plan.inputs.size() ? plan.inputs[i] : plan.shared_inputs[i - plan.inputs.size()];
  };

  NameFacts facts;
  // What the names alone show: the command line asks for what cannot be done.
  // Each step's tables go before the next is built: an archive's names are
  // many.
  {
    NameSet input_named([&](std::size_t i) { return facts.lexical_key(input(i)); });
    for (std::size_t i = 0; i < input_count; ++i) {
      if (input(i) != "-") input_named.add(facts.lexical_key(input(i)), i);
    }
    NameSet output_named([&](std::size_t k) { return facts.lexical_key(outputs[k].path); });
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      const Output& o = outputs[k];
      if (o.path == "-") continue;
      const std::string key = facts.lexical_key(o.path);
      if (const std::optional<std::size_t> in = input_named.find(key)) {
        return {kExitUsage, o.path + " would replace the input " + input(*in)};
      }
      const std::optional<std::size_t> at = output_named.add(key, k);
      if (!at) continue;
      const Output& first = outputs[*at];
      if (first.input != o.input && first.input < plan.inputs.size() && o.input < plan.inputs.size()) {
        return {kExitUsage,
                plan.inputs[first.input] + " and " + plan.inputs[o.input] + " would both be written to " + o.path};
      }
      return {kExitUsage, first.path + " and " + o.path + " are the same file: one would replace the other"};
    }
  }

  // What the file system shows: links, and standard input or output sent
  // to a file that is also named.
  std::unordered_map<cmn::FileIdentity, std::size_t, Hash> input_file(input_count);
  for (std::size_t i = 0; i < input_count; ++i) {
    if (const auto id = reached_by(input(i), STDIN_FILENO).regular) input_file.try_emplace(*id, i);
  }
  std::unordered_map<cmn::FileIdentity, std::size_t, Hash> output_file;
  NameSet new_file([&](std::size_t k) { return facts.resolved_new_file(outputs[k].path).value_or(""); });
  std::vector<cmn::OutputFile::Seen>* const seen = plan.seen_first_outputs;
  if (seen) seen->assign(plan.inputs.size(), {});
  std::optional<std::optional<cmn::FileIdentity>> standard_output;  // asked once, when needed
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const Output& o = outputs[k];
    const bool first_of_input = o.input < plan.inputs.size() && (k == 0 || outputs[k - 1].input != o.input);
    cmn::OutputFile::Seen* const seen_here = seen && first_of_input ? &(*seen)[o.input] : nullptr;
    const Reached reached =
        seen_here ? reached_as_output(o.path, *seen_here, standard_output) : reached_by(o.path, STDOUT_FILENO);
    if (const auto& id = reached.regular) {
      if (const auto in = input_file.find(*id); in != input_file.end()) {
        return {kExitFailure, input_name(o.path == "-" ? "standard output" : o.path) +
                                  " is the same file as the input " + input_name(input(in->second)) +
                                  ", which it would replace"};
      }
      const auto [at, fresh] = output_file.try_emplace(*id, k);
      if (!fresh) {
        return {kExitFailure,
                outputs[at->second].path + " and " + o.path + " are the same file: one would replace the other"};
      }
    } else if (reached.exists) {
      continue;
    } else if (const std::optional<std::string> resolved = facts.resolved_new_file(o.path)) {
      if (const std::optional<std::size_t> at = new_file.add(*resolved, k)) {
        return {kExitFailure, outputs[*at].path + " and " + o.path + " are the same file: one would replace the other"};
      }
    }
  }
  return {};
}

int drive(const RunPlan& plan, const Job& job, std::ostream& err) {
  if (const Refusal refusal = check_outputs(plan); refusal.status != 0) {
    say(err, refusal.message);
    return refusal.status;
  }
  std::optional<cmn::OutputFile> shared;
  try {
    for (const std::string& folder : plan.output_folders) prepare_output_folder(folder);
    if (!plan.shared_output.empty()) shared.emplace(plan.shared_output);
  } catch (const cmn::StopRequested&) {
    return cmn::stop_exit_status();
  } catch (const std::exception& e) {
    say(err, e.what());
    return kExitFailure;
  }

  const bool many = plan.inputs.size() > 1;
  ProgressLine progress(many ? STDERR_FILENO : -1, plan.inputs.size());
  cmn::PoolOptions options;
  options.workers = plan.jobs;
  options.progress = [&](std::size_t ended) { progress.update(ended); };
  options.deliver = [&](std::size_t, cmn::JobOutput&& output) {
    if (!output.notes.empty()) {
      progress.wipe();
      for (const std::string& note : output.notes) say(err, note);
    }
    if (shared) shared->write(output.text);
  };
  cmn::PoolResult result;
  try {
    result = cmn::run_pool(plan.inputs.size(), job, options);
  } catch (const cmn::StopRequested&) {
    progress.finish();
    return cmn::stop_exit_status();
  } catch (const std::exception& e) {
    // The shared output could not be written.
    progress.finish();
    say(err, e.what());
    return kExitFailure;
  }
  progress.finish();

  int status = result.failures.empty() ? cmn::kExitSuccess : kExitFailure;
  // The shared output of runs that all failed would hold nothing of theirs.
  if (shared && !result.stopped() && (result.succeeded > 0 || result.total == 0)) {
    try {
      shared->commit();
    } catch (const cmn::StopRequested&) {
    } catch (const std::exception& e) {
      say(err, e.what());
      status = kExitFailure;
    }
  }
  for (const cmn::JobFailure& f : result.failures) {
    // Among several, each failure names its input, once: most messages
    // begin with it already.
    const std::string name = input_name(plan.inputs[f.index]);
    const bool named =
        f.message.size() > name.size() && f.message.compare(0, name.size(), name) == 0 && f.message[name.size()] == ':';
    say(err, named || !many ? f.message : name + ": " + f.message);
  }
  if (result.stopped() || cmn::stop_requested()) {
    if (many) {
      say(err, "stopped with " + std::to_string(result.succeeded) + " of " + std::to_string(result.total) +
                   " files done" +
                   (result.failures.empty() ? "" : ", " + std::to_string(result.failures.size()) + " failed"));
    }
    return cmn::stop_exit_status();
  }
  if (many && !result.failures.empty()) {
    say(err, std::to_string(result.failures.size()) + " of " + std::to_string(result.total) + " files failed");
  }
  return status;
}

}  // namespace cmndata
