// The platform calls on Windows. <windows.h> is included here and nowhere
// else: it defines macros (TRUE, FALSE, IN, OUT, min, max, ...) that would
// clash with names in the rest of the program.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace tarnwick::platform {

namespace {

// Standard output and standard error carry exactly the bytes the program
// writes: a line ends with a line feed alone, as on every other platform, so
// that a program reading a tree or a message list gets the same bytes
// wherever the checker ran. (The console shows a bare line feed as a line
// break.) Standard input stays in text mode, like the input files, so that
// a piped CRLF file reads as it would from its name. Set by prepareProcess,
// before anything is written.
void binaryStandardOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool isDirectory(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

namespace {
std::FILE* fileOf(std::intptr_t handle) {
  return reinterpret_cast<std::FILE*>(handle);
}
}  // namespace

InputFile::InputFile() : handle_(reinterpret_cast<std::intptr_t>(stdin)) {}

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_) {
  other.owned_ = false;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    other.owned_ = false;
  }
  return *this;
}

void InputFile::close() {
  if (owned_) std::fclose(fileOf(handle_));
  owned_ = false;
  handle_ = 0;
}

namespace {
std::string joined(const Directory* base, const std::string& relative) {
  const bool absolute =
      !relative.empty() && (relative[0] == '/' || relative[0] == '\\' ||
                            (relative.size() > 1 && relative[1] == ':'));
  return base && base->isOpen() && !absolute ? base->path() + '\\' + relative
                                             : relative;
}
}  // namespace

InputFile::Opened InputFile::open(const Directory* base,
                                  const std::string& relative, Opening how) {
  close();
  // Relative to base by its path (it has no handle that leads anywhere).
  const std::string path = joined(base, relative);
  auto failure = [] {
    return errno == EMFILE || errno == ENOMEM ? Opened::exhausted : Opened::no;
  };
  struct _stat64 info;
  if (how == Opening::walked) {
    if (_stat64(path.c_str(), &info) != 0) return failure();
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return Opened::directory;
    if ((info.st_mode & _S_IFMT) != _S_IFREG) return Opened::notRegular;
  }
  // Text mode: a carriage return before a line feed is dropped by the C
  // library and never reaches the scanner.
  std::FILE* file = std::fopen(path.c_str(), "rt");
  if (!file) return failure();
  if (_fstat64(_fileno(file), &info) != 0 || (info.st_mode & _S_IFDIR) != 0) {
    std::fclose(file);
    return Opened::no;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  owned_ = true;
  return Opened::yes;
}

bool InputFile::isRegular() const {
  struct _stat64 info;
  return _fstat64(_fileno(fileOf(handle_)), &info) == 0 &&
         (info.st_mode & _S_IFMT) == _S_IFREG;
}

bool InputFile::readAll(std::string& bytes) {
  std::FILE* file = fileOf(handle_);
  // Text mode makes the bytes read fewer than the file's size, never more;
  // the size saves regrowing the buffer.
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::size_t room = kBlock;
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) == 0 &&
      (info.st_mode & _S_IFMT) == _S_IFREG && info.st_size > 0) {
    long long at = _ftelli64(file);
    if (at >= 0 && at < info.st_size)
      room = static_cast<std::size_t>(info.st_size - at) + 1;
  }
  std::size_t used = bytes.size();
  bytes.resize(used + room);
  for (;;) {
    if (used == bytes.size())
      bytes.resize(used + (used > kBlock ? used : kBlock));
    const std::size_t want = bytes.size() - used < (std::size_t{1} << 30)
                                 ? bytes.size() - used
                                 : std::size_t{1} << 30;
    const std::size_t got = std::fread(bytes.data() + used, 1, want, file);
    used += got;
    if (got < want) break;
  }
  bytes.resize(used);
  return !std::ferror(file);
}

// Text mode: the size tells nothing of the bytes read, so every input is
// read whole.
bool InputFile::readAll(std::string& bytes, std::int64_t, bool& whole) {
  whole = true;
  return readAll(bytes);
}

std::int64_t InputFile::knownSize() const { return -1; }

bool InputFile::readBlock(char* to, std::size_t size, std::size_t& got) {
  std::FILE* file = fileOf(handle_);
  got = std::fread(to, 1, std::min(size, std::size_t{1} << 30), file);
  return !std::ferror(file);
}

namespace {

Listed listDirectory(const std::string& directory,
                     std::vector<ListedEntry>& entries) {
  entries.clear();
  const std::string pattern = directory + "\\*.*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
        // Nothing matched in a directory that exists (the root of an empty
        // drive has no "." or ".."): an empty listing, not a failure.
        return isDirectory(directory) ? Listed::yes : Listed::notListable;
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
      case ERROR_TOO_MANY_OPEN_FILES:
      case ERROR_NO_SYSTEM_RESOURCES:
        return Listed::exhausted;
      default:
        return Listed::notListable;  // not a directory, or access denied
    }
  }
  Listed result = Listed::yes;
  try {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const DWORD attributes = found.dwFileAttributes;
      entries.push_back(ListedEntry{
          std::move(name),
          (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? EntryKind::unknown
          : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::directory
          : (attributes & FILE_ATTRIBUTE_DEVICE) != 0    ? EntryKind::other
                                                         : EntryKind::regular,
          0});
    } while (FindNextFileA(search, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) result = Listed::failed;
  } catch (const std::bad_alloc&) {
    result = Listed::exhausted;
  }
  FindClose(search);
  if (result != Listed::yes) entries.clear();
  return result;
}

bool identifyDirectory(const std::string& directory, DirectoryId& id) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFile open a directory;
  // only the right to read its attributes is asked for.
  HANDLE handle =
      CreateFileA(directory.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  bool known = GetFileInformationByHandle(handle, &information) != 0 &&
               (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  if (!known) return false;
  id.volume = information.dwVolumeSerialNumber;
  id.node = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
            information.nFileIndexLow;
  return true;
}

}  // namespace

// A directory is kept by its path: Windows opens nothing relative to a
// handle of a directory the way POSIX systems do.
Directory::~Directory() { close(); }

Directory::Directory(Directory&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

bool Directory::isOpen() const { return handle_ >= 0; }

void Directory::close() {
  handle_ = -1;
  path_.clear();
}

Listed Directory::open(const Directory* base, const std::string& name,
                       std::vector<ListedEntry>& entries, bool keep,
                       DirectoryId* id) {
  close();
  std::string path = joined(base, name);
  const Listed listed = listDirectory(path, entries);
  if (listed != Listed::yes) return listed;
  if (id && !identifyDirectory(path, *id)) *id = DirectoryId{};
  if (keep) {
    path_ = std::move(path);
    handle_ = 0;
  }
  return listed;
}

bool Directory::reach(const std::string& path) {
  close();
  path_ = path;
  handle_ = 0;
  return true;
}

bool Directory::searchable(const std::string&) const { return true; }

bool ownDescriptorTable() { return false; }

namespace {
struct ThreadCall {
  int (*body)(void*);
  void* argument;
  int result;
};
DWORD WINAPI threadMain(void* raw) {
  auto* call = static_cast<ThreadCall*>(raw);
  call->result = call->body(call->argument);
  return 0;
}
}  // namespace

void prepareProcess() { binaryStandardOutput(); }

void binaryStandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

namespace {
struct ThreadStart {
  void (*body)(void*);
  void* argument;
};
DWORD WINAPI startedThreadMain(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  start.body(start.argument);
  return 0;
}
}  // namespace

Thread::~Thread() { join(); }

bool Thread::start(std::size_t stackBytes, void (*body)(void*),
                   void* argument) {
  join();
  auto* call = new ThreadStart{body, argument};
  HANDLE thread = CreateThread(nullptr, stackBytes, startedThreadMain, call,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    delete call;
    return false;
  }
  handle_ = reinterpret_cast<std::uintptr_t>(thread);
  running_ = true;
  return true;
}

void Thread::join() {
  if (!running_) return;
  HANDLE thread = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  running_ = false;
}

int runWithStack(std::size_t stackBytes, int (*body)(void*), void* argument,
                 std::size_t* granted) {
  ThreadCall call{body, argument, 0};
  // The size is a reservation of address space; pages are committed only
  // as the stack grows into them.
  for (; stackBytes >= (std::size_t{16} << 20); stackBytes /= 4) {
    if (granted) *granted = stackBytes;  // before the thread reads it
    HANDLE thread = CreateThread(nullptr, stackBytes, threadMain, &call,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
      return call.result;
    }
  }
  if (granted) *granted = 0;
  return body(argument);
}

}  // namespace tarnwick::platform
