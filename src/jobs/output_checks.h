#pragma once

// What every command that writes files checks before it touches anything, in
// the window and on the command line alike: no output may be the same file as
// one of the job's inputs, nor as another of its outputs. Writing it would
// destroy the input (or leave one output where two were meant).

#include <string>
#include <vector>

namespace zembrel {

// A file a job reads or writes, with the role the messages name it by.
struct JobFile {
  std::string role;  // "the LOW movie", "the final AVI", ...
  std::string path;  // empty: the job has no such file
};

// The roles of the program's files, as the messages name them.
inline constexpr const char* kRoleLowMovie = "the LOW movie";
inline constexpr const char* kRoleFastMovie = "the FAST movie";
inline constexpr const char* kRoleOriginal = "the original movie";
inline constexpr const char* kRoleFinal = "the final AVI";
inline constexpr const char* kRoleOracleFile = "the oracle file";
inline constexpr const char* kRoleMetricsFile = "the metrics file";
inline constexpr const char* kRoleProject = "the project file";
inline constexpr const char* kRoleMergeSource = "the file to merge";
inline constexpr const char* kRoleMergeOutput = "the merged AVI";
inline constexpr const char* kRolePicture = "the picture";
inline constexpr const char* kRoleMovie = "the movie";
inline constexpr const char* kRoleLadderMovie = "a movie of the ladder";
inline constexpr const char* kRoleRung = "the rung";

// Two names are the same file when they reach the same device and inode, so
// hard links, symbolic links and other spellings of a path count; an output
// that does not exist yet is the same as another when both name one entry of
// one folder. The message names both files and their roles; the empty text
// when every output may be written.
std::string OutputRefusal(const std::vector<JobFile>& inputs, const std::vector<JobFile>& outputs);

// What a measuring run writes: the oracle file and the metrics file beside it.
std::vector<JobFile> OracleRunOutputs(const std::string& oracleFile);

}  // namespace zembrel
