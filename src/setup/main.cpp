/*
 * Hands the command line to SetupProgram and exits with its result.
 */
#include "setup/setup.h"

int main(int argc, char **argv) { return SetupProgram(argc, argv); }
