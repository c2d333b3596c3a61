/*
 * Finds the window module relative to the running executable, loads it and hands control to its
 * entry function, whose result becomes the exit status. Failures to load are collected and printed
 * only when no candidate could be started.
 */
#include "windowloader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

const char* const kModuleName = "jotterly-window.so";
const char* const kEntry = "jotterlyWindowMain";

// The folder of the program's own file.
std::string programFolder() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path short without an error, so a completely filled buffer counts as a
  // failure.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
    return std::string();
  path.resize(static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/'));
}

}  // namespace

int startWindow(int argc, char* argv[]) {
  const std::string folder = programFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "jotterly: the program cannot find its own file, and so not its window either.\n");
    return 1;
  }
  std::string errors;
  for (const std::string& candidate :
       {folder + "/" + kModuleName, folder + "/" + JOTTERLY_WINDOW_MODULE_DIR + "/" + kModuleName}) {
    // A missing candidate adds nothing to errors, so an empty text at the end means that neither
    // place has the module.
    if (::access(candidate.c_str(), F_OK) != 0)
      continue;
    // Never unloaded: its Qt objects live until the process ends.
    void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      errors += std::string("\n  ") + ::dlerror();
      continue;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, kEntry));
    if (!entry) {
      errors += std::string("\n  ") + ::dlerror();
      continue;
    }
    return entry(argc, argv);
  }
  std::fprintf(stderr, "jotterly: the window's part of the program (%s) cannot be loaded.%s\n", kModuleName,
               errors.empty() ? " It is not installed beside the program." : errors.c_str());
  return 1;
}
