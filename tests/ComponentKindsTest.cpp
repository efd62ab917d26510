#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ComponentKinds.h"
#include "controllers/AirplaneController.h"
#include "helpers/ManualClock.h"
#include "support/StatManager.h"

namespace planemux {
namespace {

using KeyList = std::vector<std::pair<std::string, std::string>>;  // key, default

// The rows of the README's "Settings by kind" table: kind → side and the keys with their defaults.
struct ReadmeRow {
  std::string side;
  KeyList keys;
};

std::map<std::string, ReadmeRow> readmeSettingsTable() {
  std::ifstream file(PLANEMUX_README);
  std::stringstream text;
  text << file.rdbuf();
  const std::string readme = text.str();
  const auto start = readme.find("## Settings by kind");
  std::map<std::string, ReadmeRow> rows;
  if (start == std::string::npos) return rows;
  std::istringstream section(readme.substr(start));
  const std::regex row(R"re(^\| "([a-z0-9_]+)" \| (input|output) \| (.*) \|$)re");
  const std::regex key(R"re("([A-Za-z_]+)"(?: \(([^)]*)\))?)re");
  std::string line;
  while (std::getline(section, line)) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    ReadmeRow& entry = rows[match[1]];
    entry.side = match[2];
    const std::string keys = match[3];
    for (auto it = std::sregex_iterator(keys.begin(), keys.end(), key); it != std::sregex_iterator(); ++it) {
      entry.keys.emplace_back((*it)[1], (*it)[2]);
    }
  }
  return rows;
}

KeyList settingsOf(const ComponentKind& kind) {
  KeyList keys;
  for (const Setting& setting : kind.settings) keys.emplace_back(setting.key, setting.fallback);
  return keys;
}

bool reads(const ComponentKind& kind, std::string_view key) {
  return std::any_of(kind.settings.begin(), kind.settings.end(), [&](const Setting& s) { return s.key == key; });
}

class EachKind : public ::testing::TestWithParam<const ComponentKind*> {};

TEST_P(EachKind, TheWizardWritesOnlyKeysTheKindReads) {
  const ComponentKind& kind = *GetParam();
  if (!kind.wizard) GTEST_SKIP() << "the wizard does not offer " << kind.type;
  for (const Question& question : kind.wizard->questions) {
    EXPECT_TRUE(reads(kind, question.key)) << kind.type << " never reads \"" << question.key << "\"";
  }
}

TEST_P(EachKind, TheReadmeTableListsTheKeysTheKindReadsWithTheirDefaults) {
  const ComponentKind& kind = *GetParam();
  const auto rows = readmeSettingsTable();
  const auto row = rows.find(std::string(kind.type));
  ASSERT_NE(row, rows.end()) << "no row for " << kind.type;
  EXPECT_EQ(row->second.side, kind.side == Side::Input ? "input" : "output");
  EXPECT_EQ(row->second.keys, settingsOf(kind));
}

TEST_P(EachKind, StartUpBuildsAComponentOfTheKind) {
  const ComponentKind& kind = *GetParam();
  testing::ManualClock clock;
  StatManager stats{clock};
  AirplaneController table{clock, stats, "", ""};
  if (kind.side == Side::Input) {
    EXPECT_EQ(kind.buildInput({table, 131072, 3})->type, kind.type);
  } else {
    EXPECT_EQ(kind.buildOutput(table)->type, kind.type);
  }
}

std::vector<const ComponentKind*> allKinds() {
  std::vector<const ComponentKind*> kinds;
  for (const ComponentKind& kind : componentKinds()) kinds.push_back(&kind);
  return kinds;
}

// Named by the type word.
struct TypeWord {
  std::string operator()(const ::testing::TestParamInfo<const ComponentKind*>& kind) const {
    return std::string(kind.param->type);
  }
};

INSTANTIATE_TEST_SUITE_P(ComponentKinds, EachKind, ::testing::ValuesIn(allKinds()), TypeWord());

TEST(ComponentKindsTest, TheReadmeTableNamesNoKindTheProgramLacks) {
  for (const auto& [type, row] : readmeSettingsTable()) {
    EXPECT_TRUE(findComponentKind(row.side == "input" ? Side::Input : Side::Output, type)) << type;
  }
}

TEST(ComponentKindsTest, EachTypeWordNamesOneKindOfItsSide) {
  for (const ComponentKind& kind : componentKinds()) {
    EXPECT_EQ(findComponentKind(kind.side, kind.type), &kind) << kind.type;
    EXPECT_EQ(static_cast<bool>(kind.buildInput), kind.side == Side::Input) << kind.type;
    EXPECT_EQ(static_cast<bool>(kind.buildOutput), kind.side == Side::Output) << kind.type;
  }
}

}  // namespace
}  // namespace planemux
