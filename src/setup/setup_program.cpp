// The setup program's entry and its sounds.
#include "setup/setup.h"

#include "platform/sound/sound.h"
#include "platform/text/bounded_text.h"
#include "platform/ui/application.h"
#include "platform/ui/dialog.h"

#include <cstdio>
#include <filesystem>

// Checks for a display, starts the application, notes the folder the program lies in and runs the
// dialogs; the folder must be known before RunSetup, as the copying reads szSourceDir.
char szSourceDir[SETUP_PATH_TEXT];

namespace {

void ProgramDirectory(const char *argv0, char *buffer, size_t size) {
  std::error_code error;
  // The link names the running file itself, whatever the current directory is; argv0 serves only
  // when it cannot be read.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    exe = std::filesystem::absolute(argv0, error);
  CopyText(buffer, size, exe.parent_path().string().c_str());
}

} // namespace

bool PlayWaveResource(const char *name) { return PlaySoundNamed(name); }

int SetupProgram(int argc, char **argv) {
  if (!UiDisplayAvailable()) {
    fprintf(stderr, "Tavrolin Setup needs a display for its window.\n");
    return 0;
  }
  UiInitApplication(argc, argv);
  ProgramDirectory(argv[0], szSourceDir, sizeof szSourceDir);
  RunSetup();
  UiEndApplication();
  return 0;
}
