#include "batch/directory_walk.h"

#include <utility>

namespace tarnwick::batch {

bool hasSuffix(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         name.substr(name.size() - suffix.size()) == suffix;
}

std::shared_ptr<platform::WorkingDirectory> holdWorkingDirectory() {
  auto held = std::make_shared<platform::WorkingDirectory>();
  if (!held->saved())
    throw WalkError{"cannot keep hold of the working directory"};
  return held;
}

DirectoryWalk::DirectoryWalk(const std::string& path, std::string_view suffix,
                             std::shared_ptr<platform::WorkingDirectory>& start,
                             std::function<bool()> release)
    : path_(path),
      suffix_(suffix),
      start_(start),
      release_(std::move(release)) {}

bool DirectoryWalk::next(Item& item) {
  if (!started_) {
    started_ = true;
    if (descend(path_, path_, true, item)) return true;
  }
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.next == level.names.size()) {
      leave();
      continue;
    }
    const platform::EntryKind kind = level.kinds[level.next];
    const std::string& name = level.names[level.next++];
    // What the listing tells saves looking at the entry: a .mo name that is
    // a device is no file to check, one that is a directory is a file that
    // cannot be opened, and a plain file without the suffix is no directory
    // to walk.
    if (hasSuffix(name, suffix_)) {
      if (kind == platform::EntryKind::other) continue;
      if (kind == platform::EntryKind::directory) {
        item = Item{Item::Kind::unopened, name, level.prefix + name};
        return true;
      }
      // In place: the strings keep their room from one file to the next.
      item.kind = Item::Kind::file;
      item.name.assign(name);
      item.shown.assign(level.prefix).append(name);
      item.listedRegular = kind == platform::EntryKind::regular;
      return true;
    }
    if (kind == platform::EntryKind::regular ||
        kind == platform::EntryKind::other)
      continue;
    if (descend(name, level.prefix + name, false, item)) return true;
  }
  return false;
}

// Lists a directory and enters it, unless it is empty, cannot be listed or
// is being walked already (a link back up the tree). True when instead it is
// an item to report: the argument of the walk that is no directory, or any
// directory whose listing failed for want of a resource or that was listed
// but cannot be entered. Unreadable entries are passed over.
bool DirectoryWalk::descend(const std::string& path, const std::string& shown,
                            bool top, Item& item) {
  std::vector<std::string> names;
  std::vector<platform::EntryKind> kinds;
  platform::Listed listed = platform::listDirectory(path, names, kinds);
  if (listed == platform::Listed::failed && release_ && release_())
    listed = platform::listDirectory(path, names, kinds);
  if (listed == platform::Listed::failed ||
      (listed == platform::Listed::notListable && top)) {
    // A mistyped library path must not pass as a valid, empty library.
    item = Item{Item::Kind::unopened, path, shown};
    return true;
  }
  if (names.empty()) return false;

  Level level{
      std::move(names), std::move(kinds), 0, shown + "/", path, {}, false};
  level.identified = platform::identifyDirectory(path, level.id);
  if (level.identified)
    for (const Level& outer : levels_)
      if (outer.identified && outer.id == level.id) return false;

  if (!start_) start_ = holdWorkingDirectory();
  if (!platform::changeDirectory(path)) {
    // Listed but not entered (a directory that may be read but not
    // searched): its files exist but cannot be checked, which is a failure.
    item = Item{Item::Kind::unopened, path, shown};
    return true;
  }
  levels_.push_back(std::move(level));
  return false;
}

// Goes back to the directory above the innermost one.
void DirectoryWalk::leave() {
  std::string shown = std::move(levels_.back().prefix);
  shown.pop_back();
  levels_.pop_back();
  if (!(levels_.empty() ? start_->restore() : returnUp()))
    throw WalkError{"cannot return to the directory above \"" + shown + "\""};
}

bool DirectoryWalk::returnUp() const {
  const Level& above = levels_.back();
  platform::DirectoryId id;
  if (above.identified && platform::changeDirectory("..") &&
      platform::identifyDirectory(".", id) && id == above.id)
    return true;
  // The directory was entered through a link, or what is above it is not
  // known: down again from the start, one directory at a time.
  if (!start_->restore()) return false;
  for (const Level& level : levels_)
    if (!platform::changeDirectory(level.enteredAs)) return false;
  return !above.identified ||
         (platform::identifyDirectory(".", id) && id == above.id);
}

}  // namespace tarnwick::batch
