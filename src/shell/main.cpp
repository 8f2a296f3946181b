// Program entry of Tavrolin.
#include "platform/ui/application.h"

int main(int argc, char **argv) {
  UiInitApplication(argc, argv);
  return UiRunEmptyMainWindow("Tavrolin");
}
