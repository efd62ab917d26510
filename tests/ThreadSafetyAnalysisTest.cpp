#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "helpers/CaseName.h"
#include "helpers/TempDirectory.h"

// The table's and the aircraft's lock rules are annotations that Clang's thread-safety analysis
// checks: the sources of src, altered into a misuse, must fail to compile with the analysis, and
// the same sources as they are, or altered into a correct use, must compile.

namespace planemux {
namespace {

using testing::TempDirectory;

struct Alteration {
  const char* name;
  const char* source;    // under src/
  const char* original;  // empty: the source as it is
  const char* altered;
  const char* diagnostic;  // the analysis's complaint; empty: the altered source compiles
};

void PrintTo(const Alteration& alteration, std::ostream* out) { *out << alteration.name; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Compilation {
  int status;
  std::string output;
};

Compilation analyse(const std::string& source) {
  const std::string command = std::string("'") + PLANEMUX_CLANG + "' @'" + PLANEMUX_ANALYSIS_FLAGS +
                              "' -std=c++20 -fsyntax-only -Wthread-safety -Wthread-safety-beta -Werror -x c++ '" +
                              source + "' 2>&1";
  Compilation result{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class ThreadSafetyAnalysisTest : public ::testing::TestWithParam<Alteration> {};

TEST_P(ThreadSafetyAnalysisTest, CompilesOnlyWhereTheLocksAreKept) {
  if (std::string(PLANEMUX_CLANG).find("NOTFOUND") != std::string::npos) GTEST_SKIP() << "no clang++ found";
  const Alteration& alteration = GetParam();
  std::string text = readFile(std::string(PLANEMUX_SOURCE_DIR) + "/src/" + alteration.source);
  if (*alteration.original != '\0') {
    const std::size_t at = text.find(alteration.original);
    ASSERT_NE(at, std::string::npos) << "the text to alter is no longer in " << alteration.source;
    ASSERT_EQ(text.find(alteration.original, at + 1), std::string::npos) << "the text to alter is not unique";
    text.replace(at, std::string(alteration.original).size(), alteration.altered);
  }

  TempDirectory directory;
  directory.write("altered.cpp", text);
  const Compilation compilation = analyse(directory.file("altered.cpp"));
  if (std::string(alteration.diagnostic).empty()) {
    EXPECT_EQ(compilation.status, 0) << compilation.output;
  } else {
    EXPECT_NE(compilation.status, 0) << compilation.output;
    EXPECT_NE(compilation.output.find(alteration.diagnostic), std::string::npos) << compilation.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TableAndAircraftLocks, ThreadSafetyAnalysisTest,
    ::testing::Values(
        Alteration{"TheTableAsItIs", "controllers/AirplaneController.cpp", "", "", ""},
        Alteration{"TheAircraftAsItIs", "domain/Airplane.cpp", "", "", ""},
        Alteration{"AnExpiryWithoutTheTableLock", "controllers/AirplaneController.cpp",
                   "    ExclusiveLock lock(tableMutex_);\n    removeExpiredLocked", "    removeExpiredLocked",
                   "calling function 'removeExpiredLocked' requires holding mutex 'tableMutex_' exclusively"},
        Alteration{"AnExpiryUnderTheSharedTableLock", "controllers/AirplaneController.cpp",
                   "    ExclusiveLock lock(tableMutex_);\n    removeExpiredLocked",
                   "    SharedLock lock(tableMutex_);\n    removeExpiredLocked",
                   "calling function 'removeExpiredLocked' requires holding mutex 'tableMutex_' exclusively"},
        Alteration{"ATableReadWithoutTheTableLock", "controllers/AirplaneController.cpp",
                   "  SharedLock lock(tableMutex_);\n  return aircraftTable_.size();",
                   "  return aircraftTable_.size();",
                   "reading variable 'aircraftTable_' requires holding mutex 'tableMutex_'"},
        Alteration{"ATableChangeAfterTheEarlyUnlock", "controllers/AirplaneController.cpp",
                   "      lock.unlock();\n      printAll(removed);",
                   "      lock.unlock();\n      byActivity_.clear();\n      printAll(removed);",
                   "variable 'byActivity_' requires holding mutex 'tableMutex_'"},
        Alteration{"TheEventLockTakenUnderTheTableLock", "controllers/AirplaneController.cpp",
                   "  std::int32_t altitude = airplane.altitude();",
                   "  SharedLock table(tableMutex_);\n  ExclusiveLock event(airplane.eventMutex_);\n"
                   "  std::int32_t altitude = airplane.altitude();",
                   ""},
        Alteration{"TheTableLockTakenUnderAnEventLock", "controllers/AirplaneController.cpp",
                   "  std::int32_t altitude = airplane.altitude();",
                   "  ExclusiveLock event(airplane.eventMutex_);\n  SharedLock table(tableMutex_);\n"
                   "  std::int32_t altitude = airplane.altitude();",
                   "mutex 'tableMutex_' must be acquired before 'eventMutex_'"},
        Alteration{"AnIntakeOutsideTheEventLock", "domain/Airplane.cpp",
                   "    ExclusiveLock lock(eventMutex_);\n    bool positionStored", "    bool positionStored",
                   "calling function 'intakePosition' requires holding mutex 'eventMutex_' exclusively"},
        Alteration{"AHistoryReadWithoutTheEventLock", "domain/Airplane.cpp",
                   "  ExclusiveLock lock(eventMutex_);\n  return events_.size();", "  return events_.size();",
                   "reading variable 'events_' requires holding mutex 'eventMutex_'"}),
    testing::CaseName{});

}  // namespace
}  // namespace planemux
