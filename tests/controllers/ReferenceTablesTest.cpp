#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controllers/ReferenceTables.h"
#include "helpers/ConsoleCapture.h"

namespace planemux {
namespace {

using testing::ConsoleCapture;
using ::testing::ElementsAre;

TEST(ReferenceTablesTest, AMissingTableIsSaidAndLeavesItEmpty) {
  ConsoleCapture console;
  ReferenceTables tables(std::nullopt, std::nullopt);
  EXPECT_THAT(console.lines(), ElementsAre("Loading aircrafts...", "Can't load aircrafts", "Loading airports...",
                                           "Can't load airports"));
  EXPECT_EQ(tables.aircraft(0x4840D6), nullptr);
  EXPECT_EQ(tables.icao24ByRegistration("PH-BXA"), "");
  EXPECT_EQ(tables.airport("EHAM"), nullptr);
}

// Coordinates are read as the JVM reads a double: blanks around and a type suffix are fine, a
// field that is no number makes the line "Skipping".
TEST(ReferenceTablesTest, AirportCoordinatesAreReadAsJvmDoubles) {
  ConsoleCapture console;
  ReferenceTables tables("",
                         "1,\"Blanks\",\"A\",\"NL\",\"AAA\",\"EAAA\", 52.5 ,4.25d,0,\\N,\"U\"\n"
                         "2,\"Words\",\"B\",\"NL\",\"BBB\",\"EBBB\",\\N,\\N,0,\\N,\"U\"\n");
  auto airport = tables.airport("EAAA");
  ASSERT_NE(airport, nullptr);
  EXPECT_EQ(airport->iataCode, "AAA");
  EXPECT_EQ(airport->latitude, 52.5);
  EXPECT_EQ(airport->longitude, 4.25);
  EXPECT_EQ(tables.airport("EBBB"), nullptr);
  EXPECT_THAT(console.lines(), ElementsAre("Loading aircrafts...", "0 aircrafts loaded", "Loading airports...",
                                           "Skipping \"BBB\" \"EBBB\"", "1 airports loaded"));
}

}  // namespace
}  // namespace planemux
