// A C stream that is closed on every way out of the function that opened it.
#pragma once

#include <cstdio>
#include <memory>

struct StdioFileCloser {
  void operator()(FILE *file) const { fclose(file); }
};
using StdioFile = std::unique_ptr<FILE, StdioFileCloser>;
