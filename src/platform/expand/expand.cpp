// Expansion of SZDD files through libmspack, behind the setup program's
// small interface. The target is written to a temporary file beside it and
// renamed only when complete, so a failed expansion never leaves half a file
// under the expanded name.
#include "platform/expand/expand.h"

#include "platform/text/bounded_text.h"

#include <mspack.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ReadHeader function compares all eight bytes, so a file that merely begins with the letters
// SZDD counts as plain.
constexpr unsigned char kSzddSignature[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr unsigned char kQBasicSignature[8] = {'S', 'Z', ' ', 0x88, 0xF0, 0x27, 0x33, 0xD1};
constexpr unsigned char kMethodLzss = 'A';
// The eight signature bytes, the method byte, the missing character and four more bytes make 14;
// an SZDD file shorter than this is Damaged.
constexpr size_t kSzddHeaderSize = 14;

// ExpandFile goes on only with Compressed and turns each other kind into an error, while
// ExpandedName fails only on Unreadable.
enum class Kind { Unreadable, Plain, Compressed, Damaged, UnknownMethod };

struct Header {
  Kind kind = Kind::Unreadable;
  char missingChar = '\0';
};

// Classifies a file by its first 14 bytes at most. Failing to open or read it leaves the default
// Unreadable, but a short file is no read error: five bytes of text are Plain, and 11 bytes with
// the SZDD signature are Damaged, though their missing character is still taken from byte 9.
Header ReadHeader(const char *path) {
  Header header;
  FILE *file = fopen(path, "rb");
  if (!file)
    return header;
  unsigned char bytes[kSzddHeaderSize];
  size_t got = fread(bytes, 1, sizeof bytes, file);
  bool readError = ferror(file) != 0;
  fclose(file);
  if (readError)
    return header;
  if (got >= 8 && memcmp(bytes, kSzddSignature, 8) == 0) {
    if (got < kSzddHeaderSize)
      header.kind = Kind::Damaged;
    else if (bytes[8] != kMethodLzss)
      header.kind = Kind::UnknownMethod;
    else
      header.kind = Kind::Compressed;
    if (got >= 10)
      header.missingChar = static_cast<char>(bytes[9]);
  } else if (got >= 8 && memcmp(bytes, kQBasicSignature, 8) == 0) {
    // This variant has neither a method byte nor a missing character, and 12 bytes complete its
    // header. missingChar stays NUL, so ExpandedName just drops the underscore.
    header.kind = got >= 12 ? Kind::Compressed : Kind::Damaged;
  } else {
    header.kind = Kind::Plain;
  }
  return header;
}

// The file calls libmspack makes, on C streams, silent, and remembering
// which file failed so the error number can say so.
struct ExpandFileHandle {
  // Must stay the first member: the callbacks cast the mspack_file pointer they are given back to
  // the whole handle.
  mspack_file base;
  FILE *stream;
  bool output;
  // Read, write and close receive only the file, not the system, so the handle carries pointers to
  // the totals in ExpandSystem. That object must outlive every open handle.
  long long *written;
  bool *outputFailed;
};

// One per Extract call. Its base must come first too, for the cast in SystemOpen, and its flags
// are never reset, so a failure is still known after the files are closed.
struct ExpandSystem {
  mspack_system base;
  const char *source;
  bool sourceOpenFailed = false;
  bool targetOpenFailed = false;
  bool outputFailed = false;
  long long written = 0;
};

mspack_file *SystemOpen(mspack_system *self, const char *filename, int mode) {
  ExpandSystem *system = reinterpret_cast<ExpandSystem *>(self);
  bool output = mode != MSPACK_SYS_OPEN_READ;
  // Opening for output truncates the temporary file ExpandFile has made but keeps its permissions.
  FILE *stream = fopen(filename, output ? "wb" : "rb");
  if (!stream) {
    (output ? system->targetOpenFailed : system->sourceOpenFailed) = true;
    return nullptr;
  }
  auto *handle = static_cast<ExpandFileHandle *>(malloc(sizeof(ExpandFileHandle)));
  if (!handle) {
    fclose(stream);
    return nullptr;
  }
  handle->stream = stream;
  handle->output = output;
  handle->written = &system->written;
  handle->outputFailed = &system->outputFailed;
  return &handle->base;
}

void SystemClose(mspack_file *file) {
  auto *handle = reinterpret_cast<ExpandFileHandle *>(file);
  // A full disk may show only when the last buffer is flushed.
  if (fclose(handle->stream) != 0 && handle->output)
    *handle->outputFailed = true;
  free(handle);
}

int SystemRead(mspack_file *file, void *buffer, int bytes) {
  auto *handle = reinterpret_cast<ExpandFileHandle *>(file);
  size_t got = fread(buffer, 1, static_cast<size_t>(bytes), handle->stream);
  // Zero without an error is the end of the file. Bytes that arrived before an error are still
  // handed over as a short count.
  if (got == 0 && ferror(handle->stream))
    return -1;
  return static_cast<int>(got);
}

int SystemWrite(mspack_file *file, void *buffer, int bytes) {
  auto *handle = reinterpret_cast<ExpandFileHandle *>(file);
  size_t put = fwrite(buffer, 1, static_cast<size_t>(bytes), handle->stream);
  if (put != static_cast<size_t>(bytes)) {
    *handle->outputFailed = true;
    return -1;
  }
  *handle->written += bytes;
  return bytes;
}

int SystemSeek(mspack_file *file, off_t offset, int mode) {
  auto *handle = reinterpret_cast<ExpandFileHandle *>(file);
  int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET
               : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR
                                             : SEEK_END;
  return fseeko(handle->stream, offset, whence) == 0 ? 0 : -1;
}

off_t SystemTell(mspack_file *file) {
  return ftello(reinterpret_cast<ExpandFileHandle *>(file)->stream);
}

void SystemMessage(mspack_file *, const char *, ...) {}

void *SystemAlloc(mspack_system *, size_t bytes) { return malloc(bytes); }
void SystemFree(void *pointer) { free(pointer); }
// The source comes first here, the reverse of memmove's order.
void SystemCopy(void *source, void *target, size_t bytes) { memmove(target, source, bytes); }

int ErrorNumber(const ExpandSystem &system, int error) {
  switch (error) {
  case MSPACK_ERR_ARGS:
    return EXPAND_BAD_ARGUMENT;
  case MSPACK_ERR_OPEN:
    // libmspack reports the same error whichever file would not open; the flag set in SystemOpen
    // tells them apart.
    return system.targetOpenFailed ? EXPAND_BAD_TARGET : EXPAND_BAD_SOURCE;
  case MSPACK_ERR_READ:
  case MSPACK_ERR_SEEK:
    return EXPAND_BAD_SOURCE;
  case MSPACK_ERR_WRITE:
    return EXPAND_NO_SPACE;
  case MSPACK_ERR_NOMEMORY:
    return EXPAND_NO_MEMORY;
  case MSPACK_ERR_SIGNATURE:
  case MSPACK_ERR_DATAFORMAT:
  case MSPACK_ERR_CHECKSUM:
  case MSPACK_ERR_DECRUNCH:
    return EXPAND_BAD_FORMAT;
  default:
    return EXPAND_BAD_STATE;
  }
}

// Runs libmspack from source into the already created file at output.
int Extract(const char *source, const char *output, long long *written) {
  ExpandSystem system;
  // The order is that of mspack_system's members, and the closing null is the end mark libmspack
  // expects there.
  system.base = {SystemOpen, SystemClose, SystemRead,  SystemWrite, SystemSeek, SystemTell,
                 SystemMessage, SystemAlloc, SystemFree, SystemCopy, nullptr};
  system.source = source;
  msszdd_decompressor *expander = mspack_create_szdd_decompressor(&system.base);
  if (!expander)
    return EXPAND_BAD_STATE;
  int result = 0;
  msszddd_header *header = expander->open(expander, source);
  if (!header) {
    result = ErrorNumber(system, expander->last_error(expander));
  } else {
    int error = expander->extract(expander, header, output);
    // Looked at before libmspack's own result, because SystemClose returns nothing: a flush that
    // fails on closing is known only from this flag, even when error is MSPACK_ERR_OK. The length
    // check then catches the rest: a header promising 1000 bytes with 990 written is a bad format.
    if (system.outputFailed)
      result = EXPAND_NO_SPACE;
    else if (error != MSPACK_ERR_OK)
      result = ErrorNumber(system, error);
    else if (system.written != header->length)
      result = EXPAND_BAD_FORMAT; // the compressed data ended early
    expander->close(expander, header);
  }
  mspack_destroy_szdd_decompressor(expander);
  *written = system.written;
  return result;
}

// "/usr/bin/tool" gives "/usr/bin", "/tool" gives "/", and a bare "tool" gives ".", so the result
// can always be followed by a slash and a name.
std::string DirectoryOf(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Installed files are readable by everyone, as installed programs and
// their data files are; only the program is executable.
mode_t CreationMode(bool program) { return program ? 0755 : 0644; }

} // namespace

int ExpandedName(const char *source, char *buffer, size_t size) {
  // Emptied first, so that the error returns below leave no stale name behind.
  CopyText(buffer, size, "");
  if (!source || !*source)
    return EXPAND_BAD_ARGUMENT;
  Header header = ReadHeader(source);
  if (header.kind == Kind::Unreadable)
    return EXPAND_BAD_SOURCE;
  std::string name = NameOf(source);
  // Damaged files and unknown methods are renamed as well, since the name needs only the header;
  // ExpandFile refuses them later. For example, "disk/SETUP.EX_" with a stored 'E' becomes
  // "SETUP.EXE".
  if (header.kind != Kind::Plain && !name.empty() && name.back() == '_') {
    name.pop_back();
    if (header.missingChar != '\0')
      name += header.missingChar;
  }
  CopyText(buffer, size, name.c_str());
  return 0;
}

long ExpandFile(const char *source, const char *target, bool program) {
  if (!source || !*source || !target || !*target)
    return EXPAND_BAD_ARGUMENT;
  switch (ReadHeader(source).kind) {
  case Kind::Unreadable:
    return EXPAND_BAD_SOURCE;
  case Kind::Plain:
  case Kind::Damaged:
    return EXPAND_BAD_FORMAT;
  case Kind::UnknownMethod:
    return EXPAND_UNKNOWN_METHOD;
  case Kind::Compressed:
    break;
  }
  // In the target's own directory, because rename cannot cross file systems: "/usr/bin/tool" is
  // written as "/usr/bin/.tool." plus six characters that mkstemp fills in within this string.
  std::string temporary = DirectoryOf(target) + "/." + NameOf(target) + ".XXXXXX";
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0)
    return EXPAND_BAD_TARGET;
  // mkstemp creates the file for its owner alone, so the final mode is set here, before the file
  // gets its real name.
  bool modeSet = fchmod(descriptor, CreationMode(program)) == 0;
  close(descriptor);
  long long written = 0;
  int result = modeSet ? Extract(source, temporary.c_str(), &written) : EXPAND_BAD_TARGET;
  if (result == 0 && rename(temporary.c_str(), target) != 0)
    result = EXPAND_BAD_TARGET;
  if (result != 0) {
    // Every failure after mkstemp ends here, so no temporary file stays behind and the old target,
    // if there was one, is untouched.
    unlink(temporary.c_str());
    return result;
  }
  return static_cast<long>(written);
}
