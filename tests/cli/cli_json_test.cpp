// Every JSON document the commands print against docs/json.md: it parses,
// has "format_version", every documented field is there (those described as
// "Only ..." where they apply), and every field it has is documented.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/cli_support.h"
#include "support/json_support.h"
#include "support/test_support.h"

namespace zembrel {
namespace {

using test::CliResult;
using test::Json;
using test::Quote;
using test::RunCli;

// Compares the fields of the program's JSON output with the tables in docs/json.md, in both
// directions. ReadDocumentedFields turns the tables into a map by section and path, and
// CollectPaths flattens a parsed document into paths of the same form, so the two can be matched
// by name. The test runs a list of commands and checks each result against the section named
// beside it. A new field in the output therefore needs a row in the document.
struct DocumentedField {
  bool always = true;  // false: "Only ..." where it applies
};

// Per section ("## info"), the fields of its table by path ("streams[].number").
std::map<std::string, std::map<std::string, DocumentedField>> ReadDocumentedFields() {
  std::ifstream in(std::string(ZEMBREL_SOURCE_DIR) + "/docs/json.md");
  std::map<std::string, std::map<std::string, DocumentedField>> sections;
  std::string line, section;
  // Matches rows such as | `streams[].number` | integer | Its number. |, taking the path and the
  // last column. Heading and separator rows have no backticks and do not match; neither does a
  // path with a capital or a digit.
  const std::regex row(R"(^\| `([a-z_.\[\]]+)` \| [^|]+ \| (.*) \|$)");
  while (std::getline(in, line)) {
    // The space after ## keeps deeper headings such as ### from starting a section; rows under
    // them count for the section above.
    if (line.rfind("## ", 0) == 0) section = line.substr(3);
    std::smatch match;
    if (!section.empty() && std::regex_match(line, match, row)) {
      sections[section][match[1]].always = std::string(match[2]).rfind("Only", 0) != 0;
    }
  }
  return sections;
}

// Every member's path; the elements of a list share theirs ("a[]"), and a
// list of lists or texts has no fields within.
void CollectPaths(const Json& value, const std::string& path, std::set<std::string>& paths) {
  // {"streams":[{"number":0},{"number":1}]} gives `streams` and `streams[].number`, the latter
  // once because `paths` is a set. An empty list gives its own name but none of the fields its
  // elements would have.
  if (value.IsObject()) {
    for (const auto& [key, member] : value.Members()) {
      std::string name = path.empty() ? key : path + "." + key;
      paths.insert(name);
      CollectPaths(member, name, paths);
    }
  } else if (value.IsArray()) {
    for (const Json& item : value.Items()) {
      if (item.IsObject()) CollectPaths(item, path + "[]", paths);
    }
  }
}

class CliJson : public test::CliMoviesTest {};

TEST_F(CliJson, EveryDocumentHasTheDocumentedFields) {
  auto documented = ReadDocumentedFields();
  const std::string movies = " --low " + Quote(this->movies->low) + " --fast " +
                             Quote(this->movies->fast) + " --original " +
                             Quote(this->movies->original);
  // `full` puts its movies beside its input under names built from it, so it gets an original of
  // its own.
  std::string original = dir->File("json_original.avi");
  test::MakeOriginal(original, 1);
  struct Case {
    std::string section;
    std::string arguments;
  };
  // `auto` and `full` print the oracle's document or the ladder's, depending on their options, so
  // several cases share a section.
  const Case cases[] = {
      {"info", "info --json --samples " + Quote(this->movies->low)},
      {"check", "check --json " + Quote(this->movies->low)},
      {"codecs", "codecs --json"},
      {"oracle",
       "oracle --json --metric psnr" + movies + " --oracle-file " + Quote(dir->File("json.dat"))},
      {"oracle", "auto --json" + movies + " --oracle-file " + Quote(dir->File("json2.dat")) +
                     " --out " + Quote(dir->File("json_final.avi"))},
      {"oracle", "full --json --input " + Quote(original)},
      {"ladder", "oracle --json --movie " + Quote(this->movies->low) + " --movie " +
                     Quote(this->movies->fast) + " --original " + Quote(this->movies->original) +
                     " --max-size 100 --metrics-file " + Quote(dir->File("json_ladder.metrics"))},
      {"ladder", "auto --json --movie " + Quote(this->movies->low) + " --movie " +
                     Quote(this->movies->fast) + " --original " + Quote(this->movies->original) +
                     " --target-psnr 30 --metrics-file " + Quote(dir->File("json_ladder.metrics")) +
                     " --out " + Quote(dir->File("json_ladder_final.avi"))},
      {"ladder", "full --json --input " + Quote(original) +
                     " --ladder msmpeg4:fourcc=DIV3 --quantizers 4,16 --max-size 100"},
      {"compress", "compress --json --input " + Quote(original) +
                       " --low-codec Low-Motion --fast-codec Fast-Motion --low-out " +
                       Quote(dir->File("json_l.avi")) + " --fast-out " +
                       Quote(dir->File("json_f.avi"))},
      {"merge", "merge --json --out " + Quote(dir->File("json_merged.avi")) + " " +
                    Quote(this->movies->low) + " " + Quote(this->movies->low)},
      {"quality", "quality --json --original " + Quote(this->movies->original) + " " +
                      Quote(this->movies->low)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Looking up an unknown section creates an empty entry. A renamed heading, or a table the
    // pattern no longer matches, is therefore caught here, before the loop over required fields
    // could pass with nothing to check.
    ASSERT_GT(documented[c.section].size(), 4u) << "docs/json.md has no table for " << c.section;
    CliResult r = RunCli("--quiet " + c.arguments);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";
    std::optional<Json> json = test::ParseJson(r.out);
    ASSERT_TRUE(json) << r.out;
    EXPECT_EQ((*json)["format_version"].Int(), 1);
    std::set<std::string> paths;
    CollectPaths(*json, "", paths);
    for (const auto& [path, field] : documented[c.section]) {
      if (field.always) {
        EXPECT_TRUE(paths.count(path)) << path << " is missing";
      }
    }
    // Fields marked "Only" may be absent above, but here they count like the others: a path that
    // is printed needs a row.
    for (const std::string& path : paths) {
      EXPECT_TRUE(documented[c.section].count(path)) << path << " is not in docs/json.md";
    }
  }
}

}  // namespace
}  // namespace zembrel
