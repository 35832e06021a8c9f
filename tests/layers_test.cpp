// The layers of the source tree, lowest first: platform, the frame, the sparse numeric data, the
// evaluation core, the compiler, the model, the solvers, the analyses, the run driver, the window
// side (the window layer, the display base, the toolkit, the editor, the application windows), the
// Xlib host, the program. A file may include headers of its own layer and of lower ones only; every
// source folder belongs to a layer (the deepest folder named decides: platform/xhost is not
// platform). The layers' folders come from the build (the same list makes the libraries). Only the
// Xlib host includes X headers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::vector<std::string> folders;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::vector<Layer> Layers() {
  std::vector<Layer> layers;
  for (const std::string& layer : Split(TIRMEX_LAYER_MAP, '|')) layers.push_back({Split(layer, ',')});
  return layers;
}

// The layer of a path relative to the source root ("engine/frame/errors.hpp"), by the longest
// layer folder it lies in; -1 when none.
int LayerOf(const std::vector<Layer>& layers, const std::string& path) {
  int found = -1;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < layers.size(); ++i)
    for (const std::string& folder : layers[i].folders)
      if (folder.size() > longest && path.compare(0, folder.size() + 1, folder + "/") == 0) {
        found = static_cast<int>(i);
        longest = folder.size();
      }
  return found;
}

struct Include {
  std::string header;
  int line;
};

std::vector<Include> IncludesMatching(const fs::path& file, const std::regex& pattern) {
  std::vector<Include> includes;
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch m;
    if (std::regex_search(line, m, pattern)) includes.push_back({m[1].str(), number});
  }
  return includes;
}

std::vector<Include> QuotedIncludes(const fs::path& file) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  return IncludesMatching(file, kInclude);
}

// Headers of the X libraries (<X11/Xlib.h>, "X11/Xutil.h").
std::vector<Include> XIncludes(const fs::path& file) {
  static const std::regex kXInclude(R"(^\s*#\s*include\s*[<"](X11/[^>"]+)[>"])");
  return IncludesMatching(file, kXInclude);
}

bool IsSource(const fs::path& p) { return p.extension() == ".cpp" || p.extension() == ".hpp"; }

// The source files below the root's shipping folders (tests, fuzz targets and benchmarks may use
// any layer).
std::vector<std::string> ShippingSources(const fs::path& root) {
  std::vector<std::string> files;
  for (const char* top : {"platform", "engine", "gui", "program"}) {
    if (!fs::exists(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top))
      if (entry.is_regular_file() && IsSource(entry.path()))
        files.push_back(fs::relative(entry.path(), root).generic_string());
  }
  return files;
}

TEST(Layers, EveryFileIncludesOnlyItsOwnLayerAndLowerOnes) {
  const fs::path root = TIRMEX_SOURCE_DIR;
  const std::vector<Layer> layers = Layers();
  const std::vector<std::string> files = ShippingSources(root);
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    const int own = LayerOf(layers, file);
    EXPECT_GE(own, 0) << file << " lies in a folder of no layer";
    for (const Include& include : QuotedIncludes(root / file)) {
      const int other = LayerOf(layers, include.header);
      EXPECT_GE(other, 0) << file << ":" << include.line << " includes \"" << include.header
                          << "\", which lies in no layer";
      EXPECT_LE(other, own) << file << ":" << include.line << " includes \"" << include.header
                            << "\" of a higher layer";
    }
  }
}

// Xlib's macros (DefaultScreen, BlackPixel, None ...) would collide with the window layer's names.
TEST(Layers, OnlyTheXlibHostIncludesXHeaders) {
  const fs::path root = TIRMEX_SOURCE_DIR;
  const std::string host = "platform/xhost/";
  bool hostIncludesX = false;
  for (const std::string& file : ShippingSources(root)) {
    const std::vector<Include> xIncludes = XIncludes(root / file);
    if (file.compare(0, host.size(), host) == 0) {
      hostIncludesX = hostIncludesX || !xIncludes.empty();
      // Its headers are included by the program, so they keep X out too.
      if (fs::path(file).extension() == ".hpp") {
        for (const Include& include : xIncludes)
          ADD_FAILURE() << file << ":" << include.line << " includes <" << include.header << ">";
      }
      continue;
    }
    for (const Include& include : xIncludes)
      ADD_FAILURE() << file << ":" << include.line << " includes <" << include.header << ">";
  }
  EXPECT_TRUE(hostIncludesX) << "the check finds no X header even in the Xlib host";
}

// The check itself, on a tree written for it: an upward include and a file outside every layer are
// found, a downward include and one in the same layer pass.
TEST(Layers, TheCheckFindsUpwardIncludes) {
  const std::vector<Layer> layers = Layers();
  ASSERT_GE(layers.size(), 16u);
  struct Case {
    const char* path;
    int layer;
  } cases[] = {
      {"platform/paths.hpp", 0},        {"platform/win32/window.hpp", 0}, {"engine/frame/errors.hpp", 1},
      {"engine/sparse/sparse.hpp", 2},  {"engine/evaluation/evaluation.hpp", 3},
      {"engine/compiler/compiler.hpp", 4}, {"engine/model/model.hpp", 5}, {"engine/solvers/solvers.hpp", 6},
      {"engine/analyses/analyses.hpp", 7}, {"engine/driver/main_routine.hpp", 8}, {"gui/xlayer/xlayer.hpp", 9},
      {"gui/display/colour_base.hpp", 10}, {"gui/toolkit/menus.hpp", 11}, {"gui/editor/text_rows.hpp", 12},
      {"gui/app/options.hpp", 13},      {"gui/application/x.hpp", -1},   {"platform/xhost/xlib_host.hpp", 14},
      {"platform/xhostile/a.hpp", 0},   {"program/main.cpp", 15},        {"engine/framework/x.hpp", -1},
      {"engine/sparsely/x.hpp", -1},
      {"tests/support/e2e_helper.hpp", -1}, {"errors.hpp", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(LayerOf(layers, c.path), c.layer) << c.path;

  const fs::path dir = fs::temp_directory_path() / ("tirmex_layers_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.cpp") << "#include \"engine/model/model.hpp\"\n  # include \"gui/app/options.hpp\"\n"
                               << "#include <vector>\n// #include \"x.hpp\" in a comment counts not\n"
                               << "#include <X11/Xlib.h>\n#include \"X11/Xutil.h\"\n#include <X11.h>\n";
  const std::vector<Include> includes = QuotedIncludes(dir / "a.cpp");
  const std::vector<Include> xIncludes = XIncludes(dir / "a.cpp");
  fs::remove_all(dir);
  ASSERT_EQ(xIncludes.size(), 2u);
  EXPECT_EQ(xIncludes[0].header, "X11/Xlib.h");
  EXPECT_EQ(xIncludes[0].line, 5);
  EXPECT_EQ(xIncludes[1].header, "X11/Xutil.h");
  EXPECT_EQ(includes[2].header, "X11/Xutil.h");
  ASSERT_EQ(includes.size(), 3u);
  EXPECT_EQ(includes[0].header, "engine/model/model.hpp");
  EXPECT_EQ(includes[1].header, "gui/app/options.hpp");
  EXPECT_EQ(includes[1].line, 2);
  const int frame = LayerOf(layers, "engine/frame/errors.cpp");
  EXPECT_GT(LayerOf(layers, includes[0].header), frame);
  EXPECT_GT(LayerOf(layers, includes[1].header), frame);
  // The sparse data lie below the model that stamps them; the evaluation core below the compiler
  // that calls it for constants, the compiler below the model that processes its output.
  EXPECT_LT(LayerOf(layers, "engine/sparse/real_lu.cpp"), LayerOf(layers, includes[0].header));
  EXPECT_LT(LayerOf(layers, "engine/evaluation/table_store.cpp"), LayerOf(layers, "engine/compiler/compiler.hpp"));
  EXPECT_LT(LayerOf(layers, "engine/compiler/compiler.hpp"), LayerOf(layers, includes[0].header));
  // The window side may not include the Xlib host; the host may include the platform.
  EXPECT_GT(LayerOf(layers, "platform/xhost/xlib_host.hpp"), LayerOf(layers, "gui/xlayer/program_entry.cpp"));
  EXPECT_LT(LayerOf(layers, "platform/win32/host.hpp"), LayerOf(layers, "platform/xhost/xlib_host.cpp"));
}

}  // namespace
