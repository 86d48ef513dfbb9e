#include "driver/process.h"

#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "driver/platform.h"
#include "tarnwick/syntax.h"
#include "tree/output_buffer.h"

namespace tarnwick {
namespace {

// Trees and token listings are written into the stream's buffer and flushed
// once per input; a failure to write them ends the run, since a tree that
// never arrived must not pass for one that did.
void finishOutput() {
  std::cout.flush();
  if (!std::cout)
    throw FatalError{"tarnwick: error writing to standard output"};
}

bool hasSuffix(const std::string& path, const CommandOptions& options) {
  const std::string suffix = options.standardModelica ? ".mo" : ".mof";
  return path.size() >= suffix.size() &&
         path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The directories being walked, outermost first: a directory met again
// below itself (through a link) is a cycle and is not walked twice.
std::vector<platform::DirectoryId> walking;

bool processDirectory(const std::string& path, const CommandOptions& options,
                      const std::string& prefix, bool fromCommandLine) {
  const std::string shown = prefix + path;
  std::vector<std::string> names;
  bool listed = platform::listDirectory(path, names);
  if (!listed && fromCommandLine) {
    // A mistyped library path must not pass as a valid, empty library.
    if (!options.quiet)
      writeLine(*options.errorStream, "could not open \"" + shown + "\"");
    return false;
  }
  if (names.empty()) return true;

  platform::DirectoryId id;
  bool identified = platform::identifyDirectory(path, id);
  if (identified)
    for (const platform::DirectoryId& outer : walking)
      if (outer == id) return true;  // a link back up the tree

  platform::WorkingDirectory previous;
  if (!previous.saved())
    throw FatalError{"tarnwick: cannot keep hold of the working directory"};
  if (!platform::changeDirectory(path)) {
    // Listed but not entered (a directory that may be read but not
    // searched): its files exist but cannot be checked, which is a failure.
    if (!options.quiet)
      writeLine(*options.errorStream, "could not open \"" + shown + "\"");
    return false;
  }
  if (identified) walking.push_back(id);
  bool valid = true;
  const std::string inner = shown + "/";
  for (const std::string& name : names)
    valid = processPath(&name, options, inner) && valid;
  if (identified) walking.pop_back();
  if (!previous.restore())
    throw FatalError{"tarnwick: cannot return to the directory above \"" +
                     shown + "\""};
  return valid;
}

// Reads the rest of an input into memory, in large blocks. A seekable input
// tells its size, which saves regrowing the buffer.
std::string readAll(std::FILE* input) {
  std::string bytes;
  long start = std::ftell(input);
  if (start >= 0 && std::fseek(input, 0, SEEK_END) == 0) {
    long size = std::ftell(input) - start;
    std::fseek(input, start, SEEK_SET);
    // One byte more for the line feed the scanner appends.
    if (size > 0) bytes.reserve(static_cast<std::size_t>(size) + 1);
  }
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, input)) > 0)
    bytes.append(block, got);
  return bytes;
}

// Scans, parses and writes one opened input; input is closed (unless it is
// standard input) as soon as it has been read.
bool checkInput(std::FILE* input, const std::string* path,
                const std::string& shown, const CommandOptions& options) {
  std::ostream& errors = *options.errorStream;
  ParseOptions parseOptions;
  parseOptions.dialect =
      options.standardModelica ? Dialect::modelica : Dialect::flatModelica;
  parseOptions.version = options.version;
  parseOptions.annotationsEverywhere = options.annotationsEverywhere;
  parseOptions.extendsForConstrainedby = options.extendsForConstrainedby;
  parseOptions.scanOnly = !options.parseInput;
  parseOptions.nestingLimit = options.nestingLimit;
  struct Closer {
    std::FILE* file;
    ~Closer() {
      if (file) std::fclose(file);
    }
  } closer{path ? input : nullptr};
  std::string bytes = readAll(input);
  if (closer.file) {  // closed before anything is reported
    std::fclose(closer.file);
    closer.file = nullptr;
  }
  const SyntaxTree tree = parse(std::move(bytes), parseOptions);
  if (const Diagnostic* diagnostic = tree.diagnostic()) {
    if (options.quiet) return false;
    const std::string where = path ? " of " + shown : std::string();
    switch (diagnostic->kind) {
      case DiagnosticKind::lexical:
        writeLine(errors, "lexical error on line " +
                              std::to_string(diagnostic->line) + where + ": " +
                              diagnostic->message);
        return false;
      case DiagnosticKind::syntax:
      case DiagnosticKind::nesting:
        writeLine(errors, "syntax error on line " +
                              std::to_string(diagnostic->line) + where + ": " +
                              diagnostic->message);
        return false;
      case DiagnosticKind::outOfMemory:
      case DiagnosticKind::unreadable:  // not made by parse
        break;
    }
    writeLine(errors, "could not check \"" + (path ? shown : "<stdin>") +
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

}  // namespace

void writeLine(std::ostream& stream, std::string_view text) {
  stream << text << '\n';
  stream.flush();
}

bool processPath(const std::string* path, const CommandOptions& options,
                 const std::string& prefix, bool fromCommandLine) {
  std::ostream& errors = *options.errorStream;
  if (path && options.recurse && !hasSuffix(*path, options))
    return processDirectory(*path, options, prefix, fromCommandLine);

  std::FILE* input = stdin;
  std::string shown;
  if (path) {
    shown = prefix + *path;
    input = platform::openForReading(*path);
    if (!input) {
      if (!options.quiet) writeLine(errors, "could not open \"" + shown + "\"");
      return false;
    }
    if (options.listNames) writeLine(errors, shown);
  }
  try {
    return checkInput(input, path, shown, options);
  } catch (const std::bad_alloc&) {
    // An input too large for the memory there is: it cannot be judged, so
    // it fails, and the other inputs are still checked. Everything made for
    // it, its file included, is released as the exception passes.
    if (!options.quiet)
      writeLine(errors, "could not check \"" + (path ? shown : "<stdin>") +
                            "\": out of memory");
    return false;
  }
}

}  // namespace tarnwick
