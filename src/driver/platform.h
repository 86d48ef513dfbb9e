// The few calls the program makes into the operating system: opening an
// input file, listing a directory, moving between directories and running
// the checker on a thread with a large stack. One implementation per
// platform; nothing else in the program knows which one it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnwick::platform {

// Opens a file for reading in text mode. Null when it cannot be opened,
// also when the path names a directory.
std::FILE* openForReading(const std::string& path);

// Replaces names with the entries of the directory, "." and ".." left out,
// in the order the system delivers them. False (and names empty) when the
// directory cannot be listed.
bool listDirectory(const std::string& directory,
                   std::vector<std::string>& names);

// What identifies a directory however it is reached (through links too).
struct DirectoryId {
  std::uint64_t volume = 0;
  std::uint64_t node = 0;
  bool operator==(const DirectoryId&) const = default;
};
bool identifyDirectory(const std::string& directory, DirectoryId& id);

// The current working directory, held so that it can be returned to even
// when it is reached by a different path or was entered through a link.
class WorkingDirectory {
 public:
  WorkingDirectory();
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  bool saved() const;
  bool restore() const;

 private:
  std::intptr_t handle_;
  std::string path_;
};

bool changeDirectory(const std::string& directory);

// Settles how the process uses memory, once at the start.
void prepareProcess();

// Runs body(argument) on a thread whose stack holds stackBytes (or, when the
// system refuses that much, a quarter of it, and so on down to 16 MB), waits
// for it and returns its result; granted receives the size it got. Runs body
// on the calling thread, with granted 0, when no such thread can be made.
int runWithStack(std::size_t stackBytes, int (*body)(void*), void* argument,
                 std::size_t* granted);

}  // namespace tarnwick::platform
