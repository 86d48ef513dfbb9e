// The platform calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace tarnwick::platform {

namespace {

// Inputs of a known size are read in one call into a buffer of that size;
// others (pipes, devices) in blocks of this size, doubled as they grow.
constexpr std::size_t kBlock = std::size_t{1} << 16;

// Makes bytes size long without writing the bytes past what it held, which
// are to be read into: zeroing them first would be a pass over every input.
// Until they are read, or cut off again, nothing reads them.
void growForReading(std::string& bytes, std::size_t size) {
#if defined(__cpp_lib_string_resize_and_overwrite)
  bytes.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
#else
  bytes.resize(size);
#endif
}

int openAtRetrying(int at, const char* path, int flags) {
  int fd;
  do fd = ::openat(at, path, flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

#if defined(O_PATH)
constexpr int kPassage = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kLook = O_PATH | O_CLOEXEC;
#else
constexpr int kPassage = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kLook = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

// Opens path from at, however long it is: a path the system may refuse as
// too long is opened a part at a time, each part from the directory the one
// before led to (a handle that only leads there, which needs no right to
// read it). At most two descriptors at a time, the one returned included.
int openLong(int at, const std::string& path, int flags) {
  if (path.size() < kShortPath) return openAtRetrying(at, path.c_str(), flags);
  int base = at;
  std::size_t from = 0;
  for (;;) {
    const std::size_t left = path.size() - from;
    std::size_t cut = std::string::npos;
    if (left >= kShortPath) {
      cut = path.rfind('/', from + kShortPath - 1);
      if (cut == std::string::npos || cut < from) cut = std::string::npos;
    }
    if (cut == std::string::npos) {
      const int fd =
          openAtRetrying(base, path.c_str() + from, flags);  // the last part
      const int error = errno;
      if (base != at) ::close(base);
      errno = error;
      return fd;
    }
    const std::string part = path.substr(from, cut - from + 1);
    const int next = openAtRetrying(base, part.c_str(), kPassage);
    const int error = errno;
    if (base != at) ::close(base);
    if (next < 0) {
      errno = error;
      return -1;
    }
    base = next;
    from = cut + 1;
    while (from < path.size() && path[from] == '/') ++from;
  }
}

int handleOf(const Directory* base) {
  return base && base->isOpen() ? static_cast<int>(base->handle()) : AT_FDCWD;
}

}  // namespace

InputFile::InputFile() : handle_(STDIN_FILENO) {}

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_),
      owned_(other.owned_),
      size_(other.size_),
      blocksRead_(other.blocksRead_),
      blocksEnded_(other.blocksEnded_) {
  other.owned_ = false;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    size_ = other.size_;
    blocksRead_ = other.blocksRead_;
    blocksEnded_ = other.blocksEnded_;
    other.owned_ = false;
  }
  return *this;
}

void InputFile::close() {
  if (owned_) ::close(static_cast<int>(handle_));
  owned_ = false;
  handle_ = -1;
  size_ = kUnknown;
  blocksRead_ = 0;
  blocksEnded_ = false;
}

InputFile::Opened InputFile::open(const Directory* base,
                                  const std::string& name, Opening how) {
  close();
  const int at = handleOf(base);
  auto failure = [how] {
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
      return Opened::exhausted;
    return how != Opening::named && errno == EACCES ? Opened::denied
                                                    : Opened::no;
  };
  struct stat info;
  if (how == Opening::walked) {
    // A link, or an entry the listing did not tell of: looked at first.
    const int looked =
        base && base->isOpen()
            ? fstatat(at, name.c_str(), &info, 0)
            : (name.size() < kShortPath ? fstatat(at, name.c_str(), &info, 0)
                                        : -2);
    if (looked == -2) {
      const int fd = openLong(at, name, kLook);
      if (fd < 0) return failure();
      const int status = fstat(fd, &info);
      ::close(fd);
      if (status != 0) return failure();
    } else if (looked != 0) {
      return failure();  // a broken link
    }
    if (S_ISDIR(info.st_mode)) return Opened::directory;
    if (!S_ISREG(info.st_mode)) return Opened::notRegular;
  }
  // In a walk without waiting: should the file have been replaced by a pipe
  // since it was looked at, opening it returns at once.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY |
                    (how == Opening::named ? 0 : O_NONBLOCK);
  // A name of the command line is opened as it is; a path of a walk from
  // the working directory, however long it is.
  const int fd = at == AT_FDCWD && how != Opening::named
                     ? openLong(at, name, flags)
                     : openAtRetrying(at, name.c_str(), flags);
  if (fd < 0) return failure();
  if (how == Opening::named &&
      (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    ::close(fd);
    return Opened::no;
  }
  handle_ = fd;
  owned_ = true;
  if (how == Opening::named)
    size_ = sizeOf(&info);
  else if (how == Opening::walkedRegular)
    size_ = kRegular;
  return Opened::yes;
}

std::int64_t InputFile::sizeOf(const void* status) {
  const auto& info = *static_cast<const struct stat*>(status);
  return S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size)
                               : kNotRegular;
}

bool InputFile::isRegular() const {
  if (size_ == kUnknown) {
    struct stat info;
    if (fstat(static_cast<int>(handle_), &info) != 0) return false;
    size_ = sizeOf(&info);
  }
  return size_ != kNotRegular;
}

bool InputFile::readAll(std::string& bytes) {
  bool whole = true;
  return readAll(bytes, INT64_MAX, whole);
}

bool InputFile::readAll(std::string& bytes, std::int64_t blocksFrom,
                        bool& whole) {
  whole = true;
  const int fd = static_cast<int>(handle_);
  // A regular file is read from where it stands (standard input may have
  // been partly read already) into a buffer of the size left, with room for
  // one byte more: the read that finds the end, and the line feed the
  // scanner puts after the input, then fit without regrowing it.
  // A file this program opened stands at its start. A read that brings
  // fewer bytes than it asked for has met the end of a regular file: the
  // read that would return nothing is saved. Anything else (a file that
  // grew since it was looked at, one whose size tells nothing, as some
  // system files, a pipe) is read until a read returns nothing.
  // A file its listing says is regular is read without asking its size
  // first: a first buffer that it does not fill holds it all.
  const std::size_t first = bytes.size();
  std::size_t used = first;
  std::size_t room = kBlock;
  bool shortIsEnd = false;
  if (size_ == kRegular) {
    shortIsEnd = true;
    growForReading(bytes, used + kBlock);
    ssize_t got;
    do got = ::read(fd, bytes.data() + used, kBlock);
    while (got < 0 && errno == EINTR);
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      bytes.resize(used);
      return false;
    }
    if (got >= 0 && static_cast<std::size_t>(got) < kBlock) {
      bytes.resize(used + static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0) got = 0;  // replaced by a pipe since it was listed
    used += static_cast<std::size_t>(got);
    bytes.resize(used);
    size_ = kUnknown;  // larger than the first buffer: its size is asked
  }
  if (isRegular() && size_ > 0) {
    if (owned_ && size_ >= blocksFrom) {
      blocksRead_ = static_cast<std::int64_t>(used - first);
      whole = false;
      return true;
    }
    off_t at =
        owned_ ? static_cast<off_t>(used - first) : lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && at < size_) {
      room = static_cast<std::size_t>(size_ - at) + 1;
      shortIsEnd = true;
    }
  }
  const std::size_t end = shortIsEnd ? used + room - 1 : 0;
  growForReading(bytes, used + room);
  for (;;) {
    if (used == bytes.size())  // it grew, or is a pipe
      growForReading(bytes, used + std::max(used, kBlock));
    const std::size_t want =
        std::min(bytes.size() - used, std::size_t{1} << 30);
    const ssize_t got = ::read(fd, bytes.data() + used, want);
    if (got > 0) {
      used += static_cast<std::size_t>(got);
      if (used == end && static_cast<std::size_t>(got) < want) break;
    } else if (got == 0) {
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // Standard input left in non-blocking mode by whoever started us.
      pollfd ready{fd, POLLIN, 0};
      poll(&ready, 1, -1);
    } else if (errno != EINTR) {
      bytes.resize(used);
      return false;
    }
  }
  bytes.resize(used);
  return true;
}

std::int64_t InputFile::knownSize() const {
  // A file this program opened stands at its start.
  return owned_ && size_ >= 0 ? size_ : -1;
}

bool InputFile::readBlock(char* to, std::size_t size, std::size_t& got) {
  got = 0;
  if (blocksEnded_) return true;
  const int fd = static_cast<int>(handle_);
  const std::size_t want = std::min(size, std::size_t{1} << 30);
  for (;;) {
    const ssize_t n = ::read(fd, to, want);
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      blocksRead_ += n;
      if (got < want && blocksRead_ == knownSize()) blocksEnded_ = true;
      return true;
    }
    if (n == 0) {
      blocksEnded_ = true;
      return true;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{fd, POLLIN, 0};
      poll(&ready, 1, -1);
    } else if (errno != EINTR) {
      return false;
    }
  }
}

namespace {

#if defined(DT_REG)
EntryKind kindOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::regular;
    case DT_DIR:
      return EntryKind::directory;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
      return EntryKind::other;
    default:
      return EntryKind::unknown;  // DT_LNK, DT_UNKNOWN
  }
}
#endif

bool isDot(const char* name) {
  return name[0] == '.' &&
         (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Reads the entries of the open directory fd. False when reading fails.
bool readEntries(int fd, std::vector<ListedEntry>& entries) {
#if defined(__linux__) && defined(__GLIBC__)
  // Straight from the system, into a buffer of this thread's: the C
  // library's directory stream would ask the directory's size and flags
  // first.
  alignas(8) static thread_local char buffer[32768];
  for (;;) {
    ssize_t got;
    do got = getdents64(fd, buffer, sizeof buffer);
    while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (isDot(entry->d_name)) continue;
      entries.push_back(ListedEntry{entry->d_name, kindOf(entry->d_type),
                                    static_cast<std::uint64_t>(entry->d_ino)});
    }
  }
#else
  // A stream of its own, on a copy of the descriptor, which stays open.
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* dir = fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return false;
  }
  bool read = true;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      read = errno == 0;
      break;
    }
    if (isDot(entry->d_name)) continue;
#if defined(DT_REG)
    const EntryKind kind = kindOf(entry->d_type);
#else
    const EntryKind kind = EntryKind::unknown;
#endif
    entries.push_back(ListedEntry{entry->d_name, kind,
                                  static_cast<std::uint64_t>(entry->d_ino)});
  }
  closedir(dir);
  return read;
#endif
}

}  // namespace

Directory::~Directory() { close(); }

Directory::Directory(Directory&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

bool Directory::isOpen() const { return handle_ >= 0; }

void Directory::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Listed Directory::open(const Directory* base, const std::string& name,
                       std::vector<ListedEntry>& entries, bool keep,
                       DirectoryId* id) {
  close();
  entries.clear();
  const int at = handleOf(base);
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const int fd = at == AT_FDCWD ? openLong(at, name, flags)
                                : openAtRetrying(at, name.c_str(), flags);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
      case ELOOP:
      case ENAMETOOLONG:
        return Listed::notListable;
      case EACCES:
        return Listed::denied;
      case EMFILE:
      case ENFILE:
      case ENOMEM:
        return Listed::exhausted;
      default:
        return Listed::failed;  // EIO, ...
    }
  }
  Listed result = Listed::yes;
  if (id) {
    struct stat info;
    if (fstat(fd, &info) == 0) {
      id->volume = static_cast<std::uint64_t>(info.st_dev);
      id->node = static_cast<std::uint64_t>(info.st_ino);
    } else {
      *id = DirectoryId{};
    }
  }
  try {
    if (!readEntries(fd, entries)) result = Listed::failed;
  } catch (const std::bad_alloc&) {
    result = Listed::exhausted;
  }
  if (result != Listed::yes) entries.clear();
  if (result == Listed::yes && keep)
    handle_ = fd;
  else
    ::close(fd);
  return result;
}

bool Directory::reach(const std::string& path) {
  close();
  const int fd = openLong(AT_FDCWD, path, kPassage);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool Directory::searchable(const std::string& path) const {
  // Looking up "." in it needs the right to search it, as any entry does.
  struct stat info;
  if (handle_ >= 0)
    return fstatat(static_cast<int>(handle_), ".", &info, 0) == 0 ||
           errno != EACCES;
  const int fd = openLong(AT_FDCWD, path + "/.", kLook);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno != EACCES;
}

void prepareProcess() {
#if defined(__GLIBC__)
  // Every input allocates its buffers and its tree afresh and frees them all
  // when it is done. By default the C library hands memory freed like that
  // back to the system and lowers its thresholds as it goes, so a library of
  // mid-sized files faults the same pages in again for every file. Fixed
  // thresholds keep up to 64 MB of freed memory for the next input, and give
  // the buffers of very large inputs (above 32 MB) straight back.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

#if defined(__SANITIZE_THREAD__)
#define TARNWICK_SHARED_DESCRIPTORS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARNWICK_SHARED_DESCRIPTORS 1
#endif
#endif

bool ownDescriptorTable() {
  // Not under ThreadSanitizer, which takes a descriptor's number for the
  // same open file on every thread of the process.
#if defined(__linux__) && defined(SYS_close_range) && \
    !defined(TARNWICK_SHARED_DESCRIPTORS)
  // The table is copied up to standard error only. Refused (an old
  // system, a sandbox), the thread goes on with the shared one.
  constexpr unsigned kUnshare = 1U << 1;  // CLOSE_RANGE_UNSHARE
  return syscall(SYS_close_range, 3U, ~0U, kUnshare) == 0;
#else
  return false;
#endif
}

// POSIX streams read bytes as they are.
void binaryStandardInput() {}

namespace {
struct ThreadCall {
  int (*body)(void*);
  void* argument;
  int result;
};
void* threadMain(void* raw) {
  auto* call = static_cast<ThreadCall*>(raw);
  call->result = call->body(call->argument);
  return nullptr;
}
}  // namespace

namespace {
#if defined(MAP_STACK)
constexpr int kStackMapping = MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK;
#else
constexpr int kStackMapping = MAP_PRIVATE | MAP_ANONYMOUS;
#endif
struct ThreadStart {
  void (*body)(void*);
  void* argument;
};
void* startedThreadMain(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  delete static_cast<ThreadStart*>(raw);
  start.body(start.argument);
  return nullptr;
}
}  // namespace

Thread::~Thread() {
  join();
  if (stack_) munmap(stack_, stackSize_);
}

bool Thread::start(std::size_t stackBytes, void (*body)(void*),
                   void* argument) {
  join();
  if (stack_) munmap(stack_, stackSize_);
  stack_ = nullptr;
  // The stack is mapped here rather than by the thread library, which
  // would hand a large stack's pages back as the thread ends and unmap it
  // as it is joined: each makes every core that ran the process drop its
  // cached translations (some 20 to 30 microseconds a thread on a virtual
  // machine), and a pool that lives as long as the process needs neither.
  // It is only address space until it is touched, and it is unmapped when
  // the thread is destroyed. Its lowest page is left inaccessible, so that
  // an overflow stops there.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t size = (stackBytes + page - 1) / page * page + page;
  void* mapped =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, kStackMapping, -1, 0);
  if (mapped == MAP_FAILED) return false;
  if (mprotect(mapped, page, PROT_NONE) != 0) {
    munmap(mapped, size);
    return false;
  }
  auto* call = new (std::nothrow) ThreadStart{body, argument};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = call && pthread_attr_init(&attributes) == 0;
  if (started) {
    started =
        pthread_attr_setstack(&attributes, static_cast<char*>(mapped) + page,
                              size - page) == 0 &&
        pthread_create(&thread, &attributes, startedThreadMain, call) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    delete call;
    munmap(mapped, size);
    return false;
  }
  static_assert(sizeof thread <= sizeof handle_);
  std::memcpy(&handle_, &thread, sizeof thread);
  stack_ = mapped;
  stackSize_ = size;
  running_ = true;
  return true;
}

void Thread::join() {
  if (!running_) return;
  pthread_t thread;
  std::memcpy(&thread, &handle_, sizeof thread);
  pthread_join(thread, nullptr);
  running_ = false;
}

int runWithStack(std::size_t stackBytes, int (*body)(void*), void* argument,
                 std::size_t* granted) {
  ThreadCall call{body, argument, 0};
  for (; stackBytes >= (std::size_t{16} << 20); stackBytes /= 4) {
    if (granted) *granted = stackBytes;  // before the thread reads it
    // On a thread whose stack is mapped here (see Thread::start), which
    // saves the thread library's handing back of its pages as it ends.
    Thread thread;
    if (thread.start(
            stackBytes, [](void* raw) { threadMain(raw); }, &call)) {
      thread.join();
      return call.result;
    }
  }
  if (granted) *granted = 0;
  return body(argument);
}

}  // namespace tarnwick::platform
