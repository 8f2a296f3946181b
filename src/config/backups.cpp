/*
 * Copies the settings files to backup names, each through BackupWithExtension and on to
 * BackupFile. Their results are not passed on, so one failed copy does not keep the next from
 * being tried.
 */
#include "config/backups.h"

#include "config/settings_files.h"
#include "config/stdio_file.h"
#include "platform/ui/message_box.h"

namespace {

constexpr size_t BACKUP_BLOCK = 8192;

void BackupWithExtension(const char *path, const char *extension) {
  char target[MAX_PATH_TEXT];
  BuildBackupName(path, extension, target, sizeof target);
  BackupFile(path, target);
}

} // namespace

bool BackupFile(const char *source, const char *target) {
  StdioFile in(fopen(source, "rb"));
  if (!in)
    return false;
  // Opening for writing empties the target, so the source is opened first: if it is missing, the
  // earlier backup stays.
  StdioFile out(fopen(target, "wb"));
  if (!out)
    return false;
  char block[BACKUP_BLOCK];
  size_t got;
  // A short read ends the loop: 20000 bytes go as 8192, 8192 and 3616.
  do {
    got = fread(block, 1, sizeof block, in.get());
    if (fwrite(block, 1, got, out.get()) < got) {
      ErrorMsg("Error writing to %s", target);
      return false;
    }
  } while (got == sizeof block);
  // A write that only fails when the buffered tail reaches the disk is a
  // short write too.
  if (fclose(out.release()) != 0) {
    ErrorMsg("Error writing to %s", target);
    return false;
  }
  return true;
}

void BackupSettingsFiles() {
  BackupWithExtension(szIniFile, ".in0");
  BackupWithExtension(szOptionsFile, ".cf0");
  BackupWithExtension(szMailListsFile, ".in0");
}
