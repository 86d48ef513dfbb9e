#include "driver/process.h"

#include <cstddef>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "driver/platform.h"
#include "tarnwick/syntax.h"
#include "tree/output_buffer.h"

namespace tarnwick {
namespace {

// Output the user asked for that never arrived must not pass for output that
// did: a failure to write a tree, a token listing, a message or the -l
// listing ends the run.
void checkWritten(std::ostream& stream) {
  if (!stream)
    throw FatalError{&stream == &std::cout
                         ? "tarnwick: error writing to standard output"
                         : "tarnwick: error writing to standard error"};
}

// A message or a line of the -l listing.
void report(const CommandOptions& options, std::string_view text) {
  writeLine(*options.errorStream, text);
  checkWritten(*options.errorStream);
}

// Trees and token listings are written into the stream's buffer and flushed
// once per input.
void finishOutput() {
  std::cout.flush();
  checkWritten(std::cout);
}

bool hasSuffix(const std::string& path, const CommandOptions& options) {
  const std::string suffix = options.standardModelica ? ".mo" : ".mof";
  return path.size() >= suffix.size() &&
         path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Scans, parses and writes one input that has been read; shown is null for
// standard input.
bool checkBytes(std::string&& bytes, const std::string* shown,
                const CommandOptions& options) {
  ParseOptions parseOptions;
  parseOptions.dialect =
      options.standardModelica ? Dialect::modelica : Dialect::flatModelica;
  parseOptions.version = options.version;
  parseOptions.annotationsEverywhere = options.annotationsEverywhere;
  parseOptions.extendsForConstrainedby = options.extendsForConstrainedby;
  parseOptions.scanOnly = !options.parseInput;
  parseOptions.checkOnly = !options.treeOutput || options.quiet;
  parseOptions.nestingLimit = options.nestingLimit;
  const SyntaxTree tree = parse(std::move(bytes), parseOptions);
  if (const Diagnostic* diagnostic = tree.diagnostic()) {
    if (options.quiet) return false;
    const std::string where = shown ? " of " + *shown : std::string();
    switch (diagnostic->kind) {
      case DiagnosticKind::lexical:
        report(options, "lexical error on line " +
                            std::to_string(diagnostic->line) + where + ": " +
                            diagnostic->message);
        return false;
      case DiagnosticKind::syntax:
      case DiagnosticKind::nesting:
        report(options, "syntax error on line " +
                            std::to_string(diagnostic->line) + where + ": " +
                            diagnostic->message);
        return false;
      case DiagnosticKind::outOfMemory:
      case DiagnosticKind::unreadable:  // not made by parse
        break;
    }
    report(options, "could not check \"" + (shown ? *shown : "<stdin>") +
                        "\": out of memory");
    return false;
  }

  if (!options.treeOutput || options.quiet) return true;
  if (!options.parseInput) {
    {
      OutputBuffer buffer(std::cout);
      const std::size_t count = tree.tokenCount();
      for (std::size_t i = 0; i < count; ++i) {
        buffer.text += '`';
        buffer.text += tree.token(i).text;
        buffer.text += '`';
        buffer.endLine();
      }
    }
    finishOutput();
    return true;
  }
  if (options.mFormat) {
    tree.write(std::cout, TreeFormat::mFormat);
  } else {
    tree.write(std::cout, TreeFormat::functionCall);
    std::cout << ":\n";
  }
  finishOutput();
  return true;
}

// Opens (unless it is standard input), reads and checks one input. In a
// walk (regularOnly) anything but a regular file is passed over as valid.
bool checkFile(const std::string* path, const std::string& shown,
               const CommandOptions& options, bool regularOnly) {
  platform::InputFile input;
  if (path) {
    switch (input.open(*path, regularOnly)) {
      case platform::InputFile::Opened::yes:
        break;
      case platform::InputFile::Opened::no:
        if (!options.quiet) report(options, "could not open \"" + shown + "\"");
        return false;
      case platform::InputFile::Opened::notRegular:
        return true;
    }
    if (options.listNames) report(options, shown);
  }
  const std::string name = path ? shown : "<stdin>";
  try {
    std::string bytes;
    const bool read = input.readAll(bytes);
    input.close();  // before anything is reported
    if (!read) {
      // An input that could not be read to its end has no verdict.
      if (!options.quiet) report(options, "could not read \"" + name + "\"");
      return false;
    }
    return checkBytes(std::move(bytes), path ? &shown : nullptr, options);
  } catch (const FatalError&) {
    throw;
  } catch (const std::bad_alloc&) {
    // An input too large for the memory there is: it cannot be judged, so
    // it fails, and the other inputs are still checked. Everything made for
    // it, its file included, is released as the exception passes.
    if (!options.quiet)
      report(options, "could not check \"" + name + "\": out of memory");
  } catch (const std::length_error&) {
    // A size beyond what a string or list can hold: too large as well.
    if (!options.quiet)
      report(options, "could not check \"" + name + "\": out of memory");
  } catch (...) {
    // Whatever else went wrong fails this input alone.
    if (!options.quiet)
      report(options, "could not check \"" + name + "\": internal error");
  }
  return false;
}

// The walk of one directory tree named on the command line: depth first, in
// listing order, without recursion however deep the tree. It holds no
// descriptor of its own but the one of the directory it started in: a
// directory is open only while it is listed, and the way back up is "..",
// checked to lead where it came from.
class DirectoryWalk {
 public:
  DirectoryWalk(const std::string& path, const CommandOptions& options)
      : path_(path), options_(options) {}

  struct Item {
    enum class Kind { file, unopened } kind = Kind::file;
    std::string name;   // the file, in the present working directory
    std::string shown;  // the name messages give it
  };

  // The next file to check, or a directory that cannot be walked and must
  // be reported; false at the end. While a file is the item, the working
  // directory is the one that holds it.
  bool next(Item& item) {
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
      const std::string& name = level.names[level.next++];
      std::string shown = level.prefix + name;
      if (hasSuffix(name, options_)) {
        item = Item{Item::Kind::file, name, std::move(shown)};
        return true;
      }
      if (descend(name, shown, false, item)) return true;
    }
    return false;
  }

 private:
  struct Level {
    std::vector<std::string> names;
    std::size_t next = 0;
    std::string prefix;     // the shown name and "/"
    std::string enteredAs;  // the name it was entered by from the one above
    platform::DirectoryId id;
    bool identified = false;
  };

  // Lists a directory and enters it, unless it is empty, cannot be listed or
  // is being walked already (a link back up the tree). True when instead it
  // is an item to report: the argument of the walk that is no directory, or
  // any directory whose listing failed for want of a resource or that was
  // listed but cannot be entered. Unreadable entries are passed over.
  bool descend(const std::string& path, const std::string& shown, bool top,
               Item& item) {
    std::vector<std::string> names;
    const platform::Listed listed = platform::listDirectory(path, names);
    if (listed == platform::Listed::failed ||
        (listed == platform::Listed::notListable && top)) {
      // A mistyped library path must not pass as a valid, empty library.
      item = Item{Item::Kind::unopened, path, shown};
      return true;
    }
    if (names.empty()) return false;

    Level level{std::move(names), 0, shown + "/", path, {}, false};
    level.identified = platform::identifyDirectory(path, level.id);
    if (level.identified)
      for (const Level& outer : levels_)
        if (outer.identified && outer.id == level.id) return false;

    if (!start_) {
      start_.emplace();
      if (!start_->saved())
        throw FatalError{"tarnwick: cannot keep hold of the working directory"};
    }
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
  void leave() {
    std::string shown = std::move(levels_.back().prefix);
    shown.pop_back();
    levels_.pop_back();
    if (!(levels_.empty() ? start_->restore() : returnUp()))
      throw FatalError{"tarnwick: cannot return to the directory above \"" +
                       shown + "\""};
  }

  bool returnUp() const {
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

  const std::string& path_;
  const CommandOptions& options_;
  bool started_ = false;
  std::vector<Level> levels_;  // outermost first
  std::optional<platform::WorkingDirectory> start_;
};

}  // namespace

void writeLine(std::ostream& stream, std::string_view text) {
  stream << text << '\n';
  stream.flush();
}

bool checkArgument(const std::string* path, const CommandOptions& options) {
  if (!path) return checkFile(nullptr, std::string(), options, false);
  if (!options.recurse || hasSuffix(*path, options))
    return checkFile(path, *path, options, false);
  DirectoryWalk walk(*path, options);
  DirectoryWalk::Item item;
  bool valid = true;
  while (walk.next(item)) {
    switch (item.kind) {
      case DirectoryWalk::Item::Kind::file:
        valid = checkFile(&item.name, item.shown, options, true) && valid;
        break;
      case DirectoryWalk::Item::Kind::unopened:
        if (!options.quiet)
          report(options, "could not open \"" + item.shown + "\"");
        valid = false;
        break;
    }
  }
  return valid;
}

}  // namespace tarnwick
