#include <gtest/gtest.h>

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
    EXPECT_EQ(std::string(error.what()), dir.file("missing.json") + ": No such file or directory");
  }
}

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

INSTANTIATE_TEST_SUITE_P(
    Texts, InvalidJsonTest,
    ::testing::Values(InvalidJsonCase{"Empty", ""}, InvalidJsonCase{"UnclosedObject", "{"},
                      InvalidJsonCase{"TrailingComma", "{\"input\": [],}"}, InvalidJsonCase{"BareWord", "input"},
                      InvalidJsonCase{"TextAfterTheDocument", "{\"a\": 1} x"},
                      InvalidJsonCase{"ByteOrderMark", "\xEF\xBB\xBF{\"input\": [], \"output\": []}"}),
    testing::CaseName());

TEST(ConfigurationReadTest, TheEmbeddedDefaultHasNoRealtimePush) {
  Json configuration = readConfiguration(std::nullopt);
  ASSERT_EQ(configuration["input"].size(), 1u);
  EXPECT_EQ(configuration["input"][0]["type"], "rtl_tcp");
  EXPECT_EQ(configuration["input"][0]["port"], 1234);
  std::vector<std::string> outputs;
  for (const auto& entry : configuration["output"]) outputs.push_back(entry["type"].get<std::string>());
  EXPECT_EQ(outputs, (std::vector<std::string>{"bonjour", "kml", "geoevent"}));
  EXPECT_EQ(configuration["output"][2]["command"], "ps -ef {icao24}.txt");
}

}  // namespace
}  // namespace planemux
