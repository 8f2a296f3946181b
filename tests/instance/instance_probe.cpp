// A second copy of the program, as far as the instance rule can tell: claims
// the instance for the directory in argv[1] and exits with what it found.
// With "hold" as argv[2] it stays as the running copy, says "running" once
// it listens, and waits to be killed. With "quiet" it only tries the lock, as
// a batch run does: First when it took it, EarlierSilent when not.
#include "platform/instance/single_instance.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2)
    return 99;
  if (argc >= 3 && strcmp(argv[2], "quiet") == 0)
    return static_cast<int>(ClaimInstanceQuietly(argv[1], "Tavrolin 1.4")
                                ? InstanceClaim::First
                                : InstanceClaim::EarlierSilent);
  InstanceClaim claim = ClaimInstance(argv[1], "Tavrolin 1.4");
  if (argc < 3 || strcmp(argv[2], "hold") != 0 || claim != InstanceClaim::First)
    return static_cast<int>(claim);
  ListenForLaterInstances([] {});
  printf("running\n");
  fflush(stdout);
  return QCoreApplication::exec();
}
