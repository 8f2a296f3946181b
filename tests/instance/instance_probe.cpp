// A second copy of the program, as far as the instance rule can tell: claims
// the instance for the directory in argv[1] and exits with what it found.
// With "hold" as argv[2] it stays as the running copy, says "running" once
// it listens, and waits to be killed.
#include "platform/instance/single_instance.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2)
    return 99;
  InstanceClaim claim = ClaimInstance(argv[1], "Tavrolin 1.4");
  if (argc < 3 || strcmp(argv[2], "hold") != 0 || claim != InstanceClaim::First)
    return static_cast<int>(claim);
  ListenForLaterInstances([] {});
  printf("running\n");
  fflush(stdout);
  return QCoreApplication::exec();
}
