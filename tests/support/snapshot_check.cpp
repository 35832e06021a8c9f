#include "support/snapshot_check.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/win32/png_file.hpp"

namespace tirmex_test {

SnapshotPlaces DefaultSnapshotPlaces() {
  SnapshotPlaces places;
  places.references = TIRMEX_SNAPSHOT_REFERENCES;
  places.output = TIRMEX_SNAPSHOT_OUTPUT;
  const char* update = std::getenv("TIRMEX_UPDATE_SNAPSHOTS");
  places.update = update != nullptr && std::string(update) == "1";
  return places;
}

namespace {

w32::PixelStore DifferencePicture(const w32::PixelStore& actual, const w32::PixelStore& reference, long* differing) {
  w32::PixelStore diff;
  diff.Resize(std::max(actual.width, reference.width), std::max(actual.height, reference.height), 0, false);
  *differing = 0;
  for (int y = 0; y < diff.height; ++y) {
    for (int x = 0; x < diff.width; ++x) {
      bool same = actual.Inside(x, y) && reference.Inside(x, y) && actual.At(x, y) == reference.At(x, y);
      if (same) {
        w32::COLORREF c = actual.At(x, y);
        int grey = (w32::GetRValue(c) + w32::GetGValue(c) + w32::GetBValue(c)) / 3;
        diff.Set(x, y, w32::RGB(128 + grey / 2, 128 + grey / 2, 128 + grey / 2));
      } else {
        ++*differing;
        diff.Set(x, y, w32::RGB(255, 0, 0));
      }
    }
  }
  return diff;
}

}  // namespace

testing::AssertionResult MatchesSnapshot(const w32::PixelStore& actual, const std::string& name,
                                         const SnapshotPlaces& places) {
  namespace fs = std::filesystem;
  std::string referencePath = (fs::path(places.references) / (name + ".png")).string();
  std::string error;
  if (places.update) {
    fs::create_directories(places.references);
    if (!w32::WritePng(actual, referencePath, &error))
      return testing::AssertionFailure() << "cannot rewrite the reference: " << error;
    return testing::AssertionSuccess() << "reference rewritten: " << referencePath;
  }
  fs::create_directories(places.output);
  std::string actualPath = (fs::path(places.output) / (name + ".actual.png")).string();
  std::string diffPath = (fs::path(places.output) / (name + ".diff.png")).string();
  w32::PixelStore reference;
  if (!w32::ReadPng(referencePath, &reference, &error)) {
    w32::WritePng(actual, actualPath);
    return testing::AssertionFailure() << "no reference picture (" << error << "); the actual picture is "
                                       << actualPath << "; run with TIRMEX_UPDATE_SNAPSHOTS=1 to keep it";
  }
  long differing = 0;
  w32::PixelStore diff = DifferencePicture(actual, reference, &differing);
  bool sameSize = actual.width == reference.width && actual.height == reference.height;
  if (sameSize && differing == 0) return testing::AssertionSuccess();
  w32::WritePng(actual, actualPath);
  w32::WritePng(diff, diffPath);
  auto failure = testing::AssertionFailure();
  failure << "snapshot " << name << " differs from " << referencePath;
  if (!sameSize)
    failure << ": size " << actual.width << "x" << actual.height << ", reference " << reference.width << "x"
            << reference.height;
  else
    failure << " in " << differing << " pixels";
  failure << "; actual picture " << actualPath << ", difference picture " << diffPath;
  return failure;
}

}  // namespace tirmex_test
