/*
 * Compares each output with the inputs and with the outputs before it, by file identity rather
 * than by spelling, and words a refusal at the first match.
 */
#include "jobs/output_checks.h"

#include <optional>

#include "avi/file_io.h"
#include "oracle/metrics_file.h"

namespace zembrel {
namespace {

// A file by its identity, or, not there yet, by its folder's and its name.
struct Place {
  std::optional<FileIdentity> file;
  std::optional<FileIdentity> folder;
  std::string name;
};

Place Locate(const std::string& path) {
  return Place{IdentityOf(path), IdentityOf(FolderOf(path)), NameOf(path)};
}

bool SamePlace(const Place& a, const Place& b) {
  // Once either file has an identity, only equal identities match; a file that has one and a file
  // without are different places.
  if (a.file || b.file) return a.file && b.file && *a.file == *b.file;
  // Names are compared exactly, case included, and an unknown folder matches nothing.
  return a.folder && b.folder && *a.folder == *b.folder && a.name == b.name;
}

std::string Refusal(const JobFile& output, const JobFile& other, const char* how) {
  return "Cannot write " + output.role + " " + output.path + ": it is the same file as " +
         other.role + " " + other.path + how + ".\r\n\r\nChoose another name; no file was changed.";
}

}  // namespace

std::string OutputRefusal(const std::vector<JobFile>& inputs, const std::vector<JobFile>& outputs) {
  std::vector<Place> written;
  for (size_t i = 0; i < outputs.size(); ++i) {
    const JobFile& output = outputs[i];
    // An empty path still takes a slot, so that written[j] stays the place of outputs[j].
    written.push_back(output.path.empty() ? Place{} : Locate(output.path));
    if (output.path.empty()) continue;
    for (const JobFile& input : inputs) {
      if (input.path.empty()) continue;
      if (SamePlace(written[i], Locate(input.path))) return Refusal(output, input, "");
    }
    for (size_t j = 0; j < i; ++j) {
      if (outputs[j].path.empty()) continue;
      if (SamePlace(written[i], written[j])) {
        return Refusal(output, outputs[j], ", which is written by the same job");
      }
    }
  }
  return "";
}

std::vector<JobFile> OracleRunOutputs(const std::string& oracleFile) {
  // Without an oracle file no metrics name is derived, and OutputRefusal skips the empty path.
  if (oracleFile.empty()) return {{kRoleOracleFile, oracleFile}};
  return {{kRoleOracleFile, oracleFile}, {kRoleMetricsFile, MetricsFileName(oracleFile)}};
}

}  // namespace zembrel
