#pragma once
// The snapshot check of the window tests: a picture is compared pixel for pixel with a reference
// PNG kept in the repository (tests/data/snapshots/). On a difference the actual picture and a
// difference picture (equal pixels dimmed, differing ones red) are written into the build tree and
// named in the failure. With TIRMEX_UPDATE_SNAPSHOTS=1 the references are rewritten instead, for
// the commit to show them for review.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/surface.hpp"

namespace tirmex_test {

struct SnapshotPlaces {
  std::string references;  // the reference PNG files
  std::string output;      // where actual and difference pictures go
  bool update = false;     // rewrite the references
};

SnapshotPlaces DefaultSnapshotPlaces();

testing::AssertionResult MatchesSnapshot(const w32::Surface& actual, const std::string& name,
                                         const SnapshotPlaces& places = DefaultSnapshotPlaces());

}  // namespace tirmex_test
