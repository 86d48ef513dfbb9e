#include "driver/report.h"

#include <cstddef>
#include <iostream>
#include <new>
#include <stdexcept>
#include <utility>

#include "driver/process.h"

namespace tarnwick {
namespace {

// The token listing of -t with -s, one token between backticks a line,
// handed to standard output in large blocks.
void writeTokens(const SyntaxTree& tree) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::string text;
  text.reserve(kBlock + kBlock / 4);
  const std::size_t count = tree.tokenCount();
  for (std::size_t i = 0; i < count; ++i) {
    text += '`';
    text += tree.token(i).text;
    text += "`\n";
    if (text.size() >= kBlock) {
      std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
      text.clear();
    }
  }
  if (!text.empty())
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes what -s, -m or -t with -s asks for of a tree to standard output.
void writeTree(const SyntaxTree& tree, const CommandOptions& options) {
  if (!options.parseInput) {
    writeTokens(tree);
  } else if (options.mFormat) {
    tree.write(std::cout, TreeFormat::mFormat);
  } else {
    tree.write(std::cout, TreeFormat::functionCall);
    std::cout << ":\n";
  }
  std::cout.flush();
  checkWritten(std::cout);
}

std::string couldNotCheck(std::string_view name, std::string_view why) {
  std::string text = "could not check \"";
  text += name;
  text += "\": ";
  text += why;
  return text;
}

// Scans, parses and writes one input that has been read; shown is null for
// standard input.
bool checkBytes(std::string&& bytes, const std::string* shown,
                const CommandOptions& options, Output& out) {
  ParseOptions parseOptions;
  parseOptions.dialect = options.dialect;
  parseOptions.version = options.version;
  parseOptions.annotationsEverywhere = options.annotationsEverywhere;
  parseOptions.extendsForConstrainedby = options.extendsForConstrainedby;
  parseOptions.scanOnly = !options.parseInput;
  parseOptions.checkOnly = !options.treeOutput || options.quiet;
  parseOptions.nestingLimit = options.nestingLimit;
  SyntaxTree tree = parse(std::move(bytes), parseOptions);
  if (const Diagnostic* diagnostic = tree.diagnostic()) {
    if (!options.quiet)
      out.line(shown ? formatDiagnostic(*diagnostic, *shown)
                     : formatDiagnostic(*diagnostic));
    return false;
  }
  if (options.treeOutput && !options.quiet) out.tree(std::move(tree));
  return true;
}

}  // namespace

void checkWritten(std::ostream& stream) {
  if (!stream)
    throw FatalError{&stream == &std::cout
                         ? "tarnwick: error writing to standard output"
                         : "tarnwick: error writing to standard error"};
}

void DirectOutput::line(std::string_view text) {
  writeLine(*options_.errorStream, text);
  checkWritten(*options_.errorStream);
}

void DirectOutput::tree(SyntaxTree&& tree) { writeTree(tree, options_); }

void RecordedOutput::line(std::string_view text) {
  std::string chunk(text);
  chunk += '\n';
  lines_.push_back(std::move(chunk));
}

void RecordedOutput::write(const CommandOptions& options) {
  for (const std::string& text : lines_) {
    options.errorStream->write(text.data(),
                               static_cast<std::streamsize>(text.size()));
    options.errorStream->flush();
    checkWritten(*options.errorStream);
  }
  if (tree_) writeTree(*tree_, options);
}

bool readAndCheck(platform::InputFile& input, const std::string* shown,
                  bool walked, const CommandOptions& options, Output& out) {
  if (walked && !input.isRegular()) return true;
  if (shown && options.listNames) out.line(*shown);
  const std::string_view name = shown ? std::string_view(*shown) : "<stdin>";
  try {
    std::string bytes;
    const bool read = input.readAll(bytes);
    input.close();  // before anything is reported
    if (!read) {
      // An input that could not be read to its end has no verdict.
      if (!options.quiet)
        out.line("could not read \"" + std::string(name) + "\"");
      return false;
    }
    return checkBytes(std::move(bytes), shown, options, out);
  } catch (const FatalError&) {
    throw;
  } catch (const std::bad_alloc&) {
    // An input too large for the memory there is: it cannot be judged, so
    // it fails, and the other inputs are still checked. Everything made for
    // it, its file included, is released as the exception passes.
    if (!options.quiet) out.line(couldNotCheck(name, "out of memory"));
  } catch (const std::length_error&) {
    // A size beyond what a string or list can hold: too large as well.
    if (!options.quiet) out.line(couldNotCheck(name, "out of memory"));
  } catch (...) {
    // Whatever else went wrong fails this input alone.
    if (!options.quiet) out.line(couldNotCheck(name, "internal error"));
  }
  return false;
}

}  // namespace tarnwick
