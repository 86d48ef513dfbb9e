// The platform calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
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

int openRetrying(const char* path, int flags) {
  int fd;
  do fd = ::open(path, flags);
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

InputFile::InputFile() : handle_(STDIN_FILENO) {}

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), owned_(other.owned_), size_(other.size_) {
  other.owned_ = false;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    owned_ = other.owned_;
    size_ = other.size_;
    other.owned_ = false;
  }
  return *this;
}

void InputFile::close() {
  if (owned_) ::close(static_cast<int>(handle_));
  owned_ = false;
  handle_ = -1;
  size_ = kUnknown;
}

InputFile::Opened InputFile::open(const WorkingDirectory* base,
                                  const std::string& path, Opening how) {
  close();
  // Relative to base by its handle, or by its path when it has none.
  int at = AT_FDCWD;
  std::string joined;
  const char* name = path.c_str();
  if (base && base->handle_ >= 0) {
    at = static_cast<int>(base->handle_);
  } else if (base && !path.empty() && path.front() != '/') {
    joined = base->path_ + '/' + path;
    name = joined.c_str();
  }
  auto failure = [] {
    return errno == EMFILE || errno == ENFILE || errno == ENOMEM
               ? Opened::exhausted
               : Opened::no;
  };
  struct stat info;
  if (how == Opening::walked) {
    if (fstatat(at, name, &info, 0) != 0) return failure();  // a broken link
    if (!S_ISREG(info.st_mode)) return Opened::notRegular;
  }
  // In a walk without waiting: should the file have been replaced by a pipe
  // since it was looked at, opening it returns at once.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY |
                    (how == Opening::named ? 0 : O_NONBLOCK);
  int fd;
  do fd = ::openat(at, name, flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure();
  if (how == Opening::named &&
      (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
    ::close(fd);
    return Opened::no;
  }
  handle_ = fd;
  owned_ = true;
  if (how == Opening::named) size_ = sizeOf(&info);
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
  const int fd = static_cast<int>(handle_);
  // A regular file is read from where it stands (standard input may have
  // been partly read already) into a buffer of the size left, with room for
  // one byte more: the read that finds the end, and the line feed the
  // scanner puts after the input, then fit without regrowing it.
  // A file this program opened stands at its start. A read that brings
  // exactly the bytes the size promised, though asked for one more, has met
  // the end: the read that would return nothing is saved. Anything else (a
  // file that grew or shrank since it was looked at, one whose size tells
  // nothing, as some system files, a pipe) is read until a read returns
  // nothing.
  std::size_t used = bytes.size();
  std::size_t room = kBlock;
  std::size_t end = 0;  // where the size says the input ends, if it does
  if (isRegular() && size_ > 0) {
    off_t at = owned_ ? 0 : lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && at < size_) {
      room = static_cast<std::size_t>(size_ - at) + 1;
      end = used + room - 1;
    }
  }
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

namespace {
EntryKind kindOf(const dirent& entry) {
#if defined(DT_REG)
  switch (entry.d_type) {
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
#else
  (void)entry;
  return EntryKind::unknown;
#endif
}
}  // namespace

Listed listDirectory(const std::string& directory,
                     std::vector<std::string>& names,
                     std::vector<EntryKind>& kinds) {
  names.clear();
  kinds.clear();
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    switch (errno) {
      case ENOENT:
      case ENOTDIR:
      case EACCES:
      case ELOOP:
      case ENAMETOOLONG:
        return Listed::notListable;
      default:
        return Listed::failed;  // out of descriptors or memory, EIO, ...
    }
  }
  Listed result = Listed::yes;
  try {
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (!entry) {
        if (errno != 0) result = Listed::failed;
        break;
      }
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.push_back(std::move(name));
      kinds.push_back(kindOf(*entry));
    }
  } catch (const std::bad_alloc&) {
    result = Listed::failed;
  }
  closedir(dir);
  if (result != Listed::yes) {
    names.clear();
    kinds.clear();
  }
  return result;
}

bool identifyDirectory(const std::string& directory, DirectoryId& id) {
  struct stat info;
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  id.volume = static_cast<std::uint64_t>(info.st_dev);
  id.node = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

WorkingDirectory::WorkingDirectory()
#if defined(O_PATH)
    // A handle that only leads to the directory: it needs no right to read
    // it, as a directory the user may enter but not list.
    : handle_(openRetrying(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
#else
    : handle_(openRetrying(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
#endif
  if (handle_ < 0) {
    // No handle to be had (no descriptor left, or no right to read it):
    // the directory is kept by its path.
    if (char* current = getcwd(nullptr, 0)) {
      path_ = current;
      std::free(current);
    }
  }
}

WorkingDirectory::~WorkingDirectory() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool WorkingDirectory::saved() const { return handle_ >= 0 || !path_.empty(); }

bool WorkingDirectory::restore() const {
  if (handle_ >= 0) return fchdir(static_cast<int>(handle_)) == 0;
  return !path_.empty() && chdir(path_.c_str()) == 0;
}

bool changeDirectory(const std::string& directory) {
  return chdir(directory.c_str()) == 0;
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

Thread::~Thread() { join(); }

bool Thread::start(std::size_t stackBytes, void (*body)(void*),
                   void* argument) {
  join();
  auto* call = new ThreadStart{body, argument};
  pthread_attr_t attributes;
  pthread_t thread;
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    started =
        pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
        pthread_create(&thread, &attributes, startedThreadMain, call) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    delete call;
    return false;
  }
  static_assert(sizeof thread <= sizeof handle_);
  std::memcpy(&handle_, &thread, sizeof thread);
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
    pthread_attr_t attributes;
    pthread_t thread;
    bool started = pthread_attr_init(&attributes) == 0 &&
                   pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                   pthread_create(&thread, &attributes, threadMain, &call) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
      pthread_join(thread, nullptr);
      return call.result;
    }
  }
  if (granted) *granted = 0;
  return body(argument);
}

}  // namespace tarnwick::platform
