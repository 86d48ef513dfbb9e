// The walk of one directory tree: depth first, in listing order, without
// recursion however deep the tree.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarnwick::batch {

// Raised when a walk cannot go on at all: the working directory cannot be
// held, or a directory cannot be returned to. The message is one line,
// without the name of the program.
struct WalkError {
  std::string message;
};

// Whether name ends in suffix (".mo").
bool hasSuffix(std::string_view name, std::string_view suffix);

// The working directory, held so that it can be returned to, and files
// opened relative to it from any thread whatever the working directory is.
// Throws WalkError when it cannot be held.
std::shared_ptr<platform::WorkingDirectory> holdWorkingDirectory();

// The walk holds no descriptor of its own but the one of the directory it
// started in: a directory is open only while it is listed, and the way back
// up is "..", checked to lead where it came from. The files it gives are
// those whose names end in the suffix; the directories it enters, those
// whose names do not.
class DirectoryWalk {
 public:
  // release, when given, is called when a directory could not be listed
  // for want of a resource; when it answers true (it gave some back), the
  // listing is tried once more.
  // start is where the walk starts and returns to, held once it enters a
  // directory (it may be held already).
  DirectoryWalk(const std::string& path, std::string_view suffix,
                std::shared_ptr<platform::WorkingDirectory>& start,
                std::function<bool()> release = {});

  struct Item {
    enum class Kind { file, unopened } kind = Kind::file;
    std::string name;            // the file, in the present working directory
    std::string shown;           // the name messages give it
    bool listedRegular = false;  // its listing says it is a regular file
  };

  // The next file to check, or a directory that cannot be walked or is
  // named like a file to check, which must be reported; false at the end.
  // While a file is the item, the working directory is the one that holds
  // it. Throws WalkError.
  bool next(Item& item);

 private:
  struct Level {
    std::vector<std::string> names;
    std::vector<platform::EntryKind> kinds;
    std::size_t next = 0;
    std::string prefix;     // the shown name and "/"
    std::string enteredAs;  // the name it was entered by from the one above
    platform::DirectoryId id;
    bool identified = false;
  };

  bool descend(const std::string& path, const std::string& shown, bool top,
               Item& item);
  void leave();
  bool returnUp() const;

  const std::string& path_;
  std::string_view suffix_;
  std::shared_ptr<platform::WorkingDirectory>& start_;
  std::function<bool()> release_;
  bool started_ = false;
  std::vector<Level> levels_;  // outermost first
};

}  // namespace tarnwick::batch
