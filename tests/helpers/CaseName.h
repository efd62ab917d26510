#pragma once

#include <gtest/gtest.h>

#include <string>

// Name generators for INSTANTIATE_TEST_SUITE_P: a case is named by what it shows, never by its
// index or its bytes, so a ctest name is the same in every build and every discovery.
namespace planemux::testing {

// Names a case by its `name` member.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

// Names a case of a plain number by the number behind a word saying what it counts ("Bytes13").
struct NumberName {
  const char* word;

  template <typename Number>
  std::string operator()(const ::testing::TestParamInfo<Number>& info) const {
    return word + std::to_string(info.param);
  }
};

}  // namespace planemux::testing
