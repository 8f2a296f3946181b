// A second copy of the program, as far as the instance rule can tell: claims
// the instance for the directory in argv[1] and exits with what it found.
#include "platform/instance/single_instance.h"

#include <QCoreApplication>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2)
    return 99;
  return static_cast<int>(ClaimInstance(argv[1], "Tavrolin 1.4"));
}
