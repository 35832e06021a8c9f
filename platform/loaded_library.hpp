#pragma once
// System libraries opened when a session first needs them, not when the process starts: a batch
// session then never maps the window system's libraries (the display connection, the font
// rasteriser) nor relocates them. A library is named by its soname; its entry points are looked up
// by name into the caller's table of typed pointers.
#include <string>

namespace platform {

class LoadedLibrary {
 public:
  // Opens `soname` now (a second open of one library shares the first). False, with the loader's
  // reason in `failure`, when the system cannot load it.
  bool Open(const char* soname, std::string* failure);
  bool IsOpen() const { return handle_ != nullptr; }

  // Sets `entry` to the library's entry point `name`; false, with the reason in `failure`, when the
  // library has none of that name.
  template <class Function>
  bool Find(const char* name, Function*& entry, std::string* failure) const {
    entry = reinterpret_cast<Function*>(Address(name, failure));
    return entry != nullptr;
  }

 private:
  void* Address(const char* name, std::string* failure) const;

  void* handle_ = nullptr;
  std::string soname_;
};

}  // namespace platform
