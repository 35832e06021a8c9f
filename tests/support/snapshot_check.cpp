/*
 * Compares a drawn picture with a stored reference PNG and gives the result as a test assertion.
 * MatchesSnapshot either rewrites the reference, or reads it and has DifferencePicture count the
 * unequal pixels while painting them. Pictures are written to the output directory only when the
 * check fails.
 */
#include "support/snapshot_check.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "support/png_file.hpp"

namespace tirmex_test {

SnapshotPlaces DefaultSnapshotPlaces() {
  SnapshotPlaces places;
  places.references = TIRMEX_SNAPSHOT_REFERENCES;
  places.output = TIRMEX_SNAPSHOT_OUTPUT;
  const char* update = std::getenv("TIRMEX_UPDATE_SNAPSHOTS");
  // Only exactly "1" turns rewriting on; "0", "true" or an empty value still compare.
  places.update = update != nullptr && std::string(update) == "1";
  return places;
}

namespace {

// The result is as large as the larger width and height, and a pixel that only one picture has
// counts as differing: 2x2 against 3x2 gives at least 2.
w32::Surface DifferencePicture(const w32::Surface& actual, const w32::Surface& reference, long* differing) {
  w32::Surface diff(std::max(actual.Width(), reference.Width()), std::max(actual.Height(), reference.Height()),
                    w32::SurfaceFormat::Colour24);
  *differing = 0;
  for (int y = 0; y < diff.Height(); ++y) {
    for (int x = 0; x < diff.Width(); ++x) {
      bool same = actual.Contains(x, y) && reference.Contains(x, y) && actual.Pixel(x, y) == reference.Pixel(x, y);
      if (same) {
        w32::COLORREF c = actual.Pixel(x, y);
        int grey = (w32::GetRValue(c) + w32::GetGValue(c) + w32::GetBValue(c)) / 3;
        // Equal pixels are squeezed into the light greys, black to 128 and white to 255, so that
        // the red ones stand out.
        diff.SetValue(x, y, w32::RGB(128 + grey / 2, 128 + grey / 2, 128 + grey / 2));
      } else {
        ++*differing;
        diff.SetValue(x, y, w32::RGB(255, 0, 0));
      }
    }
  }
  return diff;
}

}  // namespace

testing::AssertionResult MatchesSnapshot(const w32::Surface& actual, const std::string& name,
                                         const SnapshotPlaces& places) {
  namespace fs = std::filesystem;
  std::string referencePath = (fs::path(places.references) / (name + ".png")).string();
  std::string error;
  // Returns before any comparison, so in this mode the check passes whatever the picture shows,
  // provided the file can be written.
  if (places.update) {
    fs::create_directories(places.references);
    if (!w32::WritePng(actual, referencePath, &error))
      return testing::AssertionFailure() << "cannot rewrite the reference: " << error;
    return testing::AssertionSuccess() << "reference rewritten: " << referencePath;
  }
  fs::create_directories(places.output);
  std::string actualPath = (fs::path(places.output) / (name + ".actual.png")).string();
  std::string diffPath = (fs::path(places.output) / (name + ".diff.png")).string();
  w32::Surface reference(0, 0, w32::SurfaceFormat::Colour24);
  if (!w32::ReadPng(referencePath, &reference, &error)) {
    w32::WritePng(actual, actualPath);
    return testing::AssertionFailure() << "no reference picture (" << error << "); the actual picture is "
                                       << actualPath << "; run with TIRMEX_UPDATE_SNAPSHOTS=1 to keep it";
  }
  long differing = 0;
  w32::Surface diff = DifferencePicture(actual, reference, &differing);
  bool sameSize = actual.Width() == reference.Width() && actual.Height() == reference.Height();
  // A match writes and removes nothing, so pictures from an earlier failure stay in the output
  // directory.
  if (sameSize && differing == 0) return testing::AssertionSuccess();
  w32::WritePng(actual, actualPath);
  w32::WritePng(diff, diffPath);
  auto failure = testing::AssertionFailure();
  failure << "snapshot " << name << " differs from " << referencePath;
  if (!sameSize)
    failure << ": size " << actual.Width() << "x" << actual.Height() << ", reference " << reference.Width() << "x"
            << reference.Height();
  else
    failure << " in " << differing << " pixels";
  failure << "; actual picture " << actualPath << ", difference picture " << diffPath;
  return failure;
}

}  // namespace tirmex_test
