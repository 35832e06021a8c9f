#include "platform/loaded_library.hpp"

#include <dlfcn.h>

namespace platform {

bool LoadedLibrary::Open(const char* soname, std::string* failure) {
  if (handle_ != nullptr) return true;
  // Entry points are resolved as the table is filled, so a missing one shows here, not at a call.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    if (failure != nullptr) {
      const char* reason = dlerror();
      *failure = reason != nullptr ? reason : std::string("cannot load ") + soname;
    }
    return false;
  }
  soname_ = soname;
  return true;
}

void* LoadedLibrary::Address(const char* name, std::string* failure) const {
  if (handle_ == nullptr) {
    if (failure != nullptr) *failure = std::string("no library is open to find ") + name;
    return nullptr;
  }
  dlerror();
  void* address = dlsym(handle_, name);
  if (address == nullptr && failure != nullptr) *failure = soname_ + " has no entry point " + name;
  return address;
}

}  // namespace platform
