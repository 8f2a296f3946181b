// Other programs run by argument vector through QProcess, so nothing a
// user typed is ever read by a shell.
#include "platform/programs/external_programs.h"

#include "platform/text/bounded_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdlib>

int RunExternalProgram(const char *const *argv, const char *input, char *output,
                       size_t outputSize, int waitMs) {
  if (output != nullptr && outputSize > 0)
    output[0] = '\0';
  // argv[0] must not be null. It only names the program to find, so the loop below starts at argv
  // + 1.
  QString program = QString::fromLocal8Bit(argv[0]);
  QString found = QStandardPaths::findExecutable(program);
  if (found.isEmpty())
    return -1;
  QStringList arguments;
  for (const char *const *argument = argv + 1; *argument != nullptr; ++argument)
    arguments << QString::fromLocal8Bit(*argument);
  QProcess process;
  // Standard error stays apart, so a program's warnings never mix into the answer that output
  // receives.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(found, arguments);
  if (!process.waitForStarted(waitMs))
    return -1;
  if (input != nullptr)
    process.write(input);
  // Closed even when there is no input: a program that reads until its input ends would otherwise
  // sit there until waitMs runs out. Bytes written above are still delivered first.
  process.closeWriteChannel();
  if (!process.waitForFinished(waitMs)) {
    process.kill();
    process.waitForFinished(1000);
    return -1;
  }
  if (process.exitStatus() != QProcess::NormalExit)
    return -1;
  QByteArray answer = process.readAllStandardOutput();
  if (output != nullptr) {
    // An equal size is already too much, because the ending null needs a byte: an outputSize of
    // 256 takes at most 255 bytes.
    if (static_cast<size_t>(answer.size()) >= outputSize)
      return -1;
    CopyTextN(output, outputSize, answer.constData(), static_cast<size_t>(answer.size()));
  }
  return process.exitCode();
}

void EnvironmentValue(const char *name, char *buffer, size_t size) {
  const char *value = getenv(name);
  CopyText(buffer, size, value != nullptr ? value : "");
}

void RunningProgramFile(char *buffer, size_t size) {
  QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  CopyText(buffer, size, path.toLocal8Bit().constData());
}

bool ReplaceTextFile(const char *path, const char *text) {
  QString name = QString::fromLocal8Bit(path);
  if (!QDir().mkpath(QFileInfo(name).absolutePath()))
    return false;
  // QSaveFile writes to a temporary file and renames it over path in commit, so each early return
  // below leaves the old file untouched.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  QByteArray bytes(text);
  if (file.write(bytes) != bytes.size())
    return false;
  return file.commit();
}

bool RemoveFile(const char *path) {
  QString name = QString::fromLocal8Bit(path);
  return QFile::remove(name) || !QFileInfo::exists(name);
}

void ListDirectory(const char *directory, void (*onName)(const char *name, void *context),
                   void *context) {
  QDir dir(QString::fromLocal8Bit(directory));
  // The names are collected before the first call, so onName may remove files. The pointer it gets
  // is valid only during that call.
  for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
    onName(name.toLocal8Bit().constData(), context);
}

PrivateFileResult ReadPrivateTextFile(const char *path, char *buffer, size_t size) {
  CopyText(buffer, size, "");
  QFile file(QString::fromLocal8Bit(path));
  if (!file.exists())
    return PrivateFileResult::Missing;
  // Mode 0600 sets none of these bits; mode 0640 sets ReadGroup and is refused.
  constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
  if ((file.permissions() & others) != 0)
    return PrivateFileResult::OpenToOthers;
  if (!file.open(QIODevice::ReadOnly))
    return PrivateFileResult::Unreadable;
  QByteArray bytes = file.read(static_cast<qint64>(size));
  // Asking for size bytes exposes a file that is too long: with size 100, 99 bytes pass, while 100
  // leave no room for the ending null.
  bool whole = bytes.size() < static_cast<qint64>(size) && file.atEnd();
  if (whole)
    CopyTextN(buffer, size, bytes.constData(), static_cast<size_t>(bytes.size()));
  bytes.fill('\0');
  return whole ? PrivateFileResult::Read : PrivateFileResult::Unreadable;
}
