#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "domain/ADSBEvent.h"

namespace planemux {

// The aircraft hands out copies of its held events: two are the same event when class, payload,
// timestamp and repeat count agree (or both are none).
inline ::testing::AssertionResult sameEvent(const std::shared_ptr<const ADSBEvent>& actual,
                                            const std::shared_ptr<const ADSBEvent>& expected) {
  if (!actual || !expected) {
    if (!actual && !expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (actual ? actual->toString() : "none") << " is not "
                                         << (expected ? expected->toString() : "none");
  }
  if (actual->isEqual(*expected) && actual->timestamp.load() == expected->timestamp.load() &&
      actual->repeatCount.load() == expected->repeatCount.load()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual->toString() << " (at " << actual->timestamp.load() << ", "
                                       << actual->repeatCount.load() << " times) is not " << expected->toString()
                                       << " (at " << expected->timestamp.load() << ", " << expected->repeatCount.load()
                                       << " times)";
}

}  // namespace planemux
