/*
 * Checks how queryToMap turns a request target into parameter names and values, with one table row
 * per rule and separate tests for targets that have no query or a malformed one.
 */
#include <gtest/gtest.h>

#include "helpers/CaseName.h"
#include "outputs/QueryMap.h"

namespace planemux {
namespace {

using Parameters = std::map<std::string, std::string>;

struct QueryCase {
  const char* name;
  const char* target;
  Parameters expected;
};

class QueryMapTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryMapTest, SplitsAndDecodesAsTheWatchSendsIt) {
  const auto parameters = queryToMap(GetParam().target);
  ASSERT_TRUE(parameters);
  EXPECT_EQ(*parameters, GetParam().expected);
}

// Escapes are decoded before splitting, so %26 and %3D act as separators. Text after a second
// equals sign is dropped: c=d=e gives d, and a==b gives an empty value. Empty pieces at the end
// vanish, but one in the middle becomes an empty name.
INSTANTIATE_TEST_SUITE_P(
    Queries, QueryMapTest,
    ::testing::Values(
        QueryCase{"ThreeParameters", "/a?lat=51.5&lon=-0.12&num=3", {{"lat", "51.5"}, {"lon", "-0.12"}, {"num", "3"}}},
        QueryCase{"EscapedCommaStaysInTheValue", "/a?lat=51.5%2C&lon=1", {{"lat", "51.5,"}, {"lon", "1"}}},
        QueryCase{"EscapedAmpersandSplits", "/a?lat=1%26lon=2", {{"lat", "1"}, {"lon", "2"}}},
        QueryCase{"EscapedEqualsSplits", "/a?icao%3DKJFK", {{"icao", "KJFK"}}},
        QueryCase{"PlusStaysAPlus", "/a?num=+3", {{"num", "+3"}}},
        QueryCase{"NoEqualsGivesAnEmptyValue", "/metar?icao", {{"icao", ""}}},
        QueryCase{"SecondEqualsDropsTheRest", "/a?a==b&c=d=e", {{"a", ""}, {"c", "d"}}},
        QueryCase{"LaterNameReplacesEarlier", "/a?num=1&num=2", {{"num", "2"}}},
        QueryCase{"TrailingAmpersandsDropped", "/a?num=1&&", {{"num", "1"}}},
        QueryCase{"MiddleEmptyPieceKept", "/a?num=1&&x=2", {{"num", "1"}, {"", ""}, {"x", "2"}}},
        QueryCase{"EmptyQuery", "/a?", {{"", ""}}}, QueryCase{"ValueWithoutName", "/a?=5", {{"", "5"}}},
        QueryCase{"BrokenEscapeStaysAsItIs", "/a?x=%G1%2", {{"x", "%G1%2"}}},
        QueryCase{"Utf8Escapes", "/a?x=%C3%BC", {{"x", "\xc3\xbc"}}}),
    testing::CaseName());

// Differs from /a?, which does have a query and gives one empty name.
TEST(QueryMapEdgeTest, NoQuestionMarkIsNoQuery) { EXPECT_FALSE(queryToMap("/a")); }

// The piece =5 still has a value, but = alone leaves neither name nor value. One such piece
// rejects the whole query, even after a good num=1.
TEST(QueryMapEdgeTest, APieceOfOnlyEqualsSignsIsMalformed) {
  for (const char* target : {"/a?=", "/a?num=1&==", "/a?%3D"}) {
    EXPECT_THROW(queryToMap(target), MalformedQueryError) << target;
  }
}

}  // namespace
}  // namespace planemux
