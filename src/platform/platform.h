// The few calls the program makes into the operating system: opening and
// reading an input file (whole or in blocks), listing a directory and
// opening its entries from it, and running the checker on threads with a
// large stack. One implementation per
// platform; nothing else in the program knows which one it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::platform {

class Directory;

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
    directory,   // left unopened: a directory (walked)
    denied,      // the system refused it the right to open (walked)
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
    // file: opened without looking first, and read without asking its size
    // unless it fills the first buffer.
    walkedRegular,
  };
  // Opens name in base, or (base null) the path name from the working
  // directory, however long it is.
  Opened open(const Directory* base, const std::string& name, Opening how);

  // Whether what was opened is a regular file (false for standard input that
  // is not one).
  bool isRegular() const;

  // Reads from where the input stands to its end and appends the bytes to
  // bytes. False when reading fails before the end (bytes then holds what
  // was read). Throws std::bad_alloc when the input does not fit in memory.
  bool readAll(std::string& bytes);
  // The same, but a regular file this program opened of at least
  // blocksFrom bytes is left to be read with readBlock: whole is then
  // false, and bytes holds what was read of it so far (nothing, or the
  // first block of a file of a walk, read before its size was asked).
  bool readAll(std::string& bytes, std::int64_t blocksFrom, bool& whole);

  // The size of a regular file that this program opened, once it is known
  // (no call to the system); -1 for any other input, or where the size
  // tells nothing of the bytes read (text mode).
  std::int64_t knownSize() const;
  // Reads the next bytes, up to size of them, into to with one read of the
  // system and sets got to their number, 0 at the end. After a read that
  // brought a file of knownSize() to that size with fewer bytes than it
  // asked for, the input is at its end without another read (as in
  // readAll); one that grew is read until a read returns nothing. False
  // when reading fails.
  bool readBlock(char* to, std::size_t size, std::size_t& got);

  void close();

 private:
  std::intptr_t handle_;
  bool owned_ = false;  // standard input is never closed
  // What was learnt of the open file once it was looked at, so that it is
  // looked at once: the size of a regular file, kNotRegular, kUnknown, or
  // kRegular (a regular file by its listing, size not asked for).
  static constexpr std::int64_t kUnknown = -1, kNotRegular = -2, kRegular = -3;
  mutable std::int64_t size_ = kUnknown;
  // What readBlock has read, and whether it met the end.
  std::int64_t blocksRead_ = 0;
  bool blocksEnded_ = false;
  static std::int64_t sizeOf(const void* status);  // from a struct stat
};

enum class Listed {
  yes,
  // Not a directory (a missing path, a plain file, a link to nothing): a
  // walk passes over it.
  notListable,
  // The user may not read it: a walk passes over it too, unless the
  // directory that holds it cannot be searched.
  denied,
  // No descriptor or memory was left to open or list it.
  exhausted,
  // Anything else: reading it failed. A walk reports it, since it may hold
  // files.
  failed,
};
// What the listing of a directory tells of an entry, without a look at it.
enum class EntryKind : std::uint8_t {
  regular,
  directory,
  other,    // a pipe, a device, a socket
  unknown,  // a link, or the system does not tell
};

// What identifies a directory however it is reached (through links too).
struct DirectoryId {
  std::uint64_t volume = 0;
  std::uint64_t node = 0;
  bool operator==(const DirectoryId&) const = default;
};

// One entry of a listing.
struct ListedEntry {
  std::string name;
  EntryKind kind = EntryKind::unknown;
  std::uint64_t node = 0;  // its number on its volume, 0 when not told
};

// A directory, open to be listed and to open its entries from: on POSIX
// systems by a descriptor, on Windows by its path. At most one descriptor.
class Directory {
 public:
  Directory() = default;
  ~Directory();
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;

  // Opens and lists name in base, or (base null) the path name from the
  // working directory, however long it is: entries receives its entries,
  // "." and ".." left out, in the order the system delivers them. The
  // directory stays open for its entries to be opened from, unless keep is
  // false. When id is given, it receives what identifies the directory.
  Listed open(const Directory* base, const std::string& name,
              std::vector<ListedEntry>& entries, bool keep, DirectoryId* id);

  // Opens the directory at path from the working directory, however long
  // it is, only for its entries to be opened from (it is not listed, nor
  // need it be readable). False when it cannot be.
  bool reach(const std::string& path);

  bool isOpen() const;
  void close();
  std::intptr_t handle() const { return handle_; }
  const std::string& path() const { return path_; }

  // Whether the entries of the directory (open, or else at path from the
  // working directory) may be reached: false for one that may be listed but
  // not searched. One look, when it is asked.
  bool searchable(const std::string& path) const;

 private:
  friend class InputFile;
  std::intptr_t handle_ = -1;
  std::string path_;  // Windows: the path from the working directory
};

// Settles how the process uses memory, once at the start.
void prepareProcess();

// Gives the calling thread a table of descriptors of its own, holding only
// standard input, output and error: what it opens then is its own, and
// opening and closing no longer wait for other threads doing the same.
// What other threads open is then out of its reach, and the reverse.
// False, and nothing happens, where the system has no such tables.
bool ownDescriptorTable();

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
  void* stack_ = nullptr;  // where the system keeps it, when it is mapped here
  std::size_t stackSize_ = 0;
  bool running_ = false;
};

// Runs body(argument) on a thread whose stack holds stackBytes (or, when the
// system refuses that much, a quarter of it, and so on down to 16 MB), waits
// for it and returns its result; granted receives the size it got. Runs body
// on the calling thread, with granted 0, when no such thread can be made.
int runWithStack(std::size_t stackBytes, int (*body)(void*), void* argument,
                 std::size_t* granted);

}  // namespace tarnwick::platform
