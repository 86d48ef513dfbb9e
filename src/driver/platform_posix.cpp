// The platform calls on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "driver/platform.h"

namespace tarnwick::platform {

std::FILE* openForReading(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");  // text mode is binary here
  if (!file) return nullptr;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

bool listDirectory(const std::string& directory,
                   std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(directory.c_str());
  if (!dir) return false;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  return true;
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
    : handle_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

WorkingDirectory::~WorkingDirectory() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool WorkingDirectory::saved() const { return handle_ >= 0; }

bool WorkingDirectory::restore() const {
  return handle_ >= 0 && fchdir(static_cast<int>(handle_)) == 0;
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
