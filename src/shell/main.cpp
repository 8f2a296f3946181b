// Program entry of Tavrolin.
#include "shell/startup.h"

int main(int argc, char **argv) { return ProgramEntry(argc, argv); }
