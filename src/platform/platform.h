// The few calls the program makes into the operating system: opening and
// reading an input file, listing a directory, moving between directories and
// running the checker on a thread with a large stack. One implementation per
// platform; nothing else in the program knows which one it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::platform {

class WorkingDirectory;

// The longest path from a directory that is sure to open as one path; a
// longer one is opened from the directory that holds the file.
#if defined(_WIN32)
inline constexpr std::size_t kShortPath = 200;
#else
inline constexpr std::size_t kShortPath = 3000;
#endif

// One input: standard input, or a file opened by name for reading in text
// mode. Closed (unless it is standard input) when it goes out of scope.
class InputFile {
 public:
  InputFile();  // standard input
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  enum class Opened {
    yes,
    no,          // it cannot be opened, or names a directory (named)
    notRegular,  // left unopened: not a regular file (walked)
    exhausted,   // no descriptor or memory was left to open it
  };
  enum class Opening {
    named,  // as named on the command line: whatever it is
    // In a directory walk: only a regular file or a link to one. Anything
    // else (a pipe, a device, a socket, a directory) is left alone without
    // being opened, since opening a pipe waits for a writer and opening a
    // device may act on it.
    walked,
    // In a walk, an entry that its directory listing says is a regular
    // file: opened without looking first. What was opened may still have
    // been replaced since it was listed: see isRegular.
    walkedRegular,
  };
  // Opens path, relative to base (the present working directory when null).
  Opened open(const WorkingDirectory* base, const std::string& path,
              Opening how);

  // Whether what was opened is a regular file (false for standard input that
  // is not one).
  bool isRegular() const;

  // Reads from where the input stands to its end and appends the bytes to
  // bytes. False when reading fails before the end (bytes then holds what
  // was read). Throws std::bad_alloc when the input does not fit in memory.
  bool readAll(std::string& bytes);

  void close();

 private:
  std::intptr_t handle_;
  bool owned_ = false;  // standard input is never closed
  // What was learnt of the open file once it was looked at, so that it is
  // looked at once: the size of a regular file, kNotRegular, or kUnknown.
  static constexpr std::int64_t kUnknown = -1, kNotRegular = -2;
  mutable std::int64_t size_ = kUnknown;
  static std::int64_t sizeOf(const void* status);  // from a struct stat
};

enum class Listed {
  yes,
  // Not a directory (a missing path, a plain file, a link to nothing) or one
  // the user may not read: a walk passes over it.
  notListable,
  // Anything else: no descriptor or memory was left, or reading it failed.
  // A walk reports it, since it may hold files.
  failed,
};
// What the listing of a directory tells of an entry, without a look at it.
enum class EntryKind : std::uint8_t {
  regular,
  directory,
  other,    // a pipe, a device, a socket
  unknown,  // a link, or the system does not tell
};

// Replaces names with the entries of the directory, "." and ".." left out,
// in the order the system delivers them, and kinds with what they are;
// both are empty unless it is listed. The directory is open only while it
// is listed.
Listed listDirectory(const std::string& directory,
                     std::vector<std::string>& names,
                     std::vector<EntryKind>& kinds);

// What identifies a directory however it is reached (through links too).
struct DirectoryId {
  std::uint64_t volume = 0;
  std::uint64_t node = 0;
  bool operator==(const DirectoryId&) const = default;
};
bool identifyDirectory(const std::string& directory, DirectoryId& id);

// The current working directory, held so that it can be returned to even
// when it is reached by a different path or was entered through a link. It
// is held by a handle where the system allows one without the right to read
// the directory, else (no handle to be had) by its path.
class WorkingDirectory {
 public:
  WorkingDirectory();
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;
  bool saved() const;
  bool restore() const;

 private:
  friend class InputFile;
  std::intptr_t handle_;
  std::string path_;
};

// Enters directory ("..", the one above, included).
bool changeDirectory(const std::string& directory);

// Settles how the process uses memory, once at the start.
void prepareProcess();

// Makes standard input read as bytes, without line end conversion: the
// language server's messages are framed by their length in bytes.
void binaryStandardInput();

// A thread started with a stack of a given size.
class Thread {
 public:
  Thread() = default;
  ~Thread();  // joins it
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Starts body(argument) on a thread whose stack holds exactly stackBytes.
  // False when the system refuses such a thread.
  bool start(std::size_t stackBytes, void (*body)(void*), void* argument);
  // Waits for it to end (at once when it was never started).
  void join();

 private:
  std::uintptr_t handle_ = 0;
  bool running_ = false;
};

// Runs body(argument) on a thread whose stack holds stackBytes (or, when the
// system refuses that much, a quarter of it, and so on down to 16 MB), waits
// for it and returns its result; granted receives the size it got. Runs body
// on the calling thread, with granted 0, when no such thread can be made.
int runWithStack(std::size_t stackBytes, int (*body)(void*), void* argument,
                 std::size_t* granted);

}  // namespace tarnwick::platform
