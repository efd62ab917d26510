/*
 * Checks how a configuration is read from a file, from text and from the embedded default. File
 * trouble must surface as std::system_error and bad text as InvalidJsonError, and nesting is
 * accepted up to MAX_CONFIGURATION_DEPTH and no further. The parameterised cases feed text
 * straight to parseConfiguration, without a file.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <system_error>

#include "Main.h"
#include "helpers/CaseName.h"
#include "helpers/TempDirectory.h"

namespace planemux {
namespace {

using testing::TempDirectory;

TEST(ConfigurationReadTest, ReadsTheNamedFile) {
  TempDirectory dir;
  dir.write("c.json", R"({"input": [], "output": [{"type": "kml", "port": 7711}]})");
  Json configuration = readConfiguration(dir.file("c.json"));
  EXPECT_EQ(configuration["output"][0]["port"], 7711);
}

TEST(ConfigurationReadTest, MissingFileNamesTheFileAndTheReason) {
  TempDirectory dir;
  try {
    readConfiguration(dir.file("missing.json"));
    FAIL() << "no error";
  } catch (const std::system_error& error) {
    // std::system_error joins its own text and the system's reason with ": ", so the file name
    // alone must have been passed as the text.
    EXPECT_EQ(std::string(error.what()), dir.file("missing.json") + ": No such file or directory");
  }
}

// On Linux a directory can be opened for reading and only the read fails, so this is a different
// failure from a missing file.
TEST(ConfigurationReadTest, ADirectoryCannotBeRead) {
  TempDirectory dir;
  EXPECT_THROW(readConfiguration(dir.path().string()), std::system_error);
}

struct InvalidJsonCase {
  const char* name;
  std::string text;
};

class InvalidJsonTest : public ::testing::TestWithParam<InvalidJsonCase> {};

TEST_P(InvalidJsonTest, IsReportedAsInvalidJson) {
  EXPECT_THROW(parseConfiguration(GetParam().text), InvalidJsonError);
}

// 1e631 is well-formed JSON, but a double ends near 1.8e308, so it must be refused rather than
// become infinity. The byte order mark stands before an otherwise valid document.
INSTANTIATE_TEST_SUITE_P(
    Texts, InvalidJsonTest,
    ::testing::Values(InvalidJsonCase{"Empty", ""}, InvalidJsonCase{"UnclosedObject", "{"},
                      InvalidJsonCase{"TrailingComma", "{\"input\": [],}"}, InvalidJsonCase{"BareWord", "input"},
                      InvalidJsonCase{"TextAfterTheDocument", "{\"a\": 1} x"},
                      InvalidJsonCase{"NumberBeyondTheDoubleRange", "{\"a\": 1e631, \"input\": [], \"output\": []}"},
                      InvalidJsonCase{"ByteOrderMark", "\xEF\xBB\xBF{\"input\": [], \"output\": []}"}),
    testing::CaseName());

// A configuration whose "deep" value nests arrays or objects so that the document has `levels`
// levels in all, the top-level object counted.
std::string nestedConfiguration(int levels, bool objects) {
  std::string open, close;
  // Starts at 1 because the top-level object is the first level: 3 levels of arrays give
  // "deep":[[]]. Arrays need at least 2 levels, or "deep" would have no value.
  for (int level = 1; level < levels; ++level) {
    open += objects ? "{\"a\":" : "[";
    close += objects ? "}" : "]";
  }
  // The innermost key needs a value, and a number adds no level; the innermost array can simply
  // stay empty.
  if (objects) open += "0";
  return "{\"deep\":" + open + close + ",\"input\":[],\"output\":[]}";
}

struct DepthCase {
  const char* name;
  int levels;
  bool objects;
  bool accepted;
};

void PrintTo(const DepthCase& c, std::ostream* out) { *out << c.name; }

class ConfigurationDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ConfigurationDepthTest, NestingBeyondTheLimitIsInvalid) {
  const std::string text = nestedConfiguration(GetParam().levels, GetParam().objects);
  if (GetParam().accepted) {
    // "input" follows "deep" in the text, so finding it shows that parsing went on past the nested
    // value.
    EXPECT_EQ(parseConfiguration(text).at("input"), Json::array());
    return;
  }
  try {
    parseConfiguration(text);
    FAIL() << "accepted";
  } catch (const InvalidJsonError& error) {
    // The number is spelled out here, so changing MAX_CONFIGURATION_DEPTH means changing this text
    // too.
    EXPECT_STREQ(error.what(), "the configuration is nested deeper than 512 levels");
  }
}

// Each kind of nesting is tried at the limit and one level beyond, which pins the exact border;
// the last case lies far past it.
INSTANTIATE_TEST_SUITE_P(Depths, ConfigurationDepthTest,
                         ::testing::Values(DepthCase{"ArraysAtTheLimit", MAX_CONFIGURATION_DEPTH, false, true},
                                           DepthCase{"ArraysOneBeyond", MAX_CONFIGURATION_DEPTH + 1, false, false},
                                           DepthCase{"ObjectsAtTheLimit", MAX_CONFIGURATION_DEPTH, true, true},
                                           DepthCase{"ObjectsOneBeyond", MAX_CONFIGURATION_DEPTH + 1, true, false},
                                           DepthCase{"FiftyThousandArrays", 50000, false, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ConfigurationReadTest, TheEmbeddedDefaultHasNoRealtimePush) {
  // No file name selects the embedded default.
  Json configuration = readConfiguration(std::nullopt);
  // An assertion that ends the test, since the next lines index the first input.
  ASSERT_EQ(configuration["input"].size(), 1u);
  EXPECT_EQ(configuration["input"][0]["type"], "rtl_tcp");
  EXPECT_EQ(configuration["input"][0]["port"], 1234);
  std::vector<std::string> outputs;
  for (const auto& entry : configuration["output"]) outputs.push_back(entry["type"].get<std::string>());
  // The order counts as well: the check below relies on geoevent being the third output.
  EXPECT_EQ(outputs, (std::vector<std::string>{"bonjour", "kml", "geoevent"}));
  EXPECT_EQ(configuration["output"][2]["command"], "ps -ef {icao24}.txt");
}

}  // namespace
}  // namespace planemux
