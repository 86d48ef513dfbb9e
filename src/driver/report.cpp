#include "driver/report.h"

#include <cstddef>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "driver/messages.h"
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

// Writes a message of the run's form other than text.
void writeForm(Output& out, const CommandOptions& options,
               diagnostics::Report&& report) {
  std::string text;
  switch (options.form) {
    case MessageForm::text:
      break;
    case MessageForm::gcc:
      diagnostics::writeGcc(text, report);
      break;
    case MessageForm::github:
      diagnostics::writeGithub(
          text, report,
          diagnostics::GithubPaths{options.githubWorkspace,
                                   options.startDirectory});
      break;
    case MessageForm::json:
    case MessageForm::sarif:
      report.source = {};  // the input's bytes are gone by the end
      out.report(std::move(report));
      return;
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  out.line(text);
}

ParseOptions parseOptionsOf(const CommandOptions& options) {
  ParseOptions parseOptions;
  parseOptions.dialect = options.dialect;
  parseOptions.version = options.version;
  parseOptions.annotationsEverywhere = options.annotationsEverywhere;
  parseOptions.extendsForConstrainedby = options.extendsForConstrainedby;
  parseOptions.scanOnly = !options.parseInput;
  parseOptions.checkOnly = !options.treeOutput || options.quiet;
  parseOptions.nestingLimit = options.nestingLimit;
  parseOptions.requireUtf8 = options.requireUtf8;
  parseOptions.maxErrors = options.maxErrors;
  return parseOptions;
}

// Whether an input is checked as it is scanned, keeping none of its
// tokens: no tree, no token listing, no source line and no error but the
// first to keep (a quiet run tells the verdict alone; the forms other
// than text show the line of the error).
bool readAsScanned(const ParseOptions& parseOptions,
                   const CommandOptions& options) {
  return parseOptions.checkOnly &&
         (options.quiet ||
          (options.maxErrors == 1 && options.form == MessageForm::text));
}

// A file at least this large is checked as it is read, a block at a time
// into one window, rather than read whole first: a buffer of a large
// file's size costs the system a fresh page for every few thousand bytes,
// which a window used again does not. (Measured on generated files of
// 0.7 to 200 MB: a window is no slower from about half a megabyte on, and
// at 200 MB a quarter faster; below a few blocks of the window it cannot
// gain, so smaller files are read whole as before.)
constexpr std::int64_t kReadInBlocksFrom = std::int64_t{1} << 20;

// The check's reads of an open file: what was read of it already, then
// the rest.
class FileSource final : public InputSource {
 public:
  FileSource(platform::InputFile& file, std::string_view begun)
      : file_(file), begun_(begun) {}
  bool read(char* bytes, std::size_t size, std::size_t& got) override {
    if (at_ < begun_.size()) {
      got = begun_.copy(bytes, size, at_);
      at_ += got;
      return true;
    }
    return file_.readBlock(bytes, size, got);
  }

 private:
  platform::InputFile& file_;
  std::string_view begun_;
  std::size_t at_ = 0;
};

// Writes what the check of an input found; true when it is valid.
bool reportCheck(const std::optional<Diagnostic>& error,
                 const std::string* shown, const CommandOptions& options,
                 Output& out) {
  if (error && !options.quiet)
    out.line(shown ? formatDiagnostic(*error, *shown)
                   : formatDiagnostic(*error));
  return !error;
}

// Scans, parses and writes one input that has been read; shown is null for
// standard input.
bool checkBytes(std::string&& bytes, const std::string* shown,
                const CommandOptions& options, Output& out) {
  ParseOptions parseOptions = parseOptionsOf(options);
  if (readAsScanned(parseOptions, options)) {
    parseOptions.maxErrors = 1;
    return reportCheck(check(std::move(bytes), parseOptions), shown, options,
                       out);
  }
  // Without a tree to write, a valid input is read as scanned too, and only
  // an invalid one is parsed again, from the same bytes, for its errors and
  // their source lines.
  SyntaxTree tree = parseOptions.checkOnly
                        ? checkAll(std::move(bytes), parseOptions)
                        : parse(std::move(bytes), parseOptions);
  if (!tree.ok()) {
    if (options.quiet) return false;
    // Each diagnostic in the form of the run, in input order.
    for (const Diagnostic& diagnostic : tree.diagnostics()) {
      if (options.form == MessageForm::text)
        out.line(shown ? formatDiagnostic(diagnostic, *shown)
                       : formatDiagnostic(diagnostic));
      else
        writeForm(out, options, reportOf(diagnostic, tree.source(), shown));
    }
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

void DirectOutput::report(diagnostics::Report&& report) {
  options_.collected->push_back(std::move(report));
}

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
  for (diagnostics::Report& report : reports_)
    options.collected->push_back(std::move(report));
  reports_.clear();
}

void inputFailed(Output& out, const CommandOptions& options,
                 diagnostics::Kind kind, const std::string* shown) {
  if (options.quiet) return;
  if (options.form == MessageForm::text)
    out.line(inputLine(kind, shown));
  else
    writeForm(out, options, inputReport(kind, shown));
}

Verdict readAndCheck(platform::InputFile& input, const std::string* shown,
                     bool walked, const CommandOptions& options, Output& out) {
  if (walked && !input.isRegular()) return Verdict::passedOver;
  if (shown && options.listNames) out.line(*shown);
  try {
    ParseOptions parseOptions = parseOptionsOf(options);
    std::string bytes;
    bool whole = true;
    const bool read = input.readAll(
        bytes,
        readAsScanned(parseOptions, options) && !options.requireUtf8
            ? kReadInBlocksFrom
            : INT64_MAX,
        whole);
    if (read && !whole) {
      parseOptions.maxErrors = 1;
      FileSource source(input, bytes);
      const std::optional<Diagnostic> error = check(source, parseOptions);
      input.close();  // before anything is reported
      if (error && error->kind == DiagnosticKind::read) {
        inputFailed(out, options, diagnostics::Kind::read, shown);
        return Verdict::invalid;
      }
      return reportCheck(error, shown, options, out) ? Verdict::valid
                                                     : Verdict::invalid;
    }
    input.close();  // before anything is reported
    if (!read) {
      // An input that could not be read to its end has no verdict.
      inputFailed(out, options, diagnostics::Kind::read, shown);
      return Verdict::invalid;
    }
    return checkBytes(std::move(bytes), shown, options, out) ? Verdict::valid
                                                             : Verdict::invalid;
  } catch (const FatalError&) {
    throw;
  } catch (const std::bad_alloc&) {
    // An input too large for the memory there is: it cannot be judged, so
    // it fails, and the other inputs are still checked. Everything made for
    // it, its file included, is released as the exception passes.
    inputFailed(out, options, diagnostics::Kind::memory, shown);
  } catch (const std::length_error&) {
    // A size beyond what a string or list can hold: too large as well.
    inputFailed(out, options, diagnostics::Kind::memory, shown);
  } catch (...) {
    // Whatever else went wrong fails this input alone.
    inputFailed(out, options, diagnostics::Kind::internal, shown);
  }
  return Verdict::invalid;
}

}  // namespace tarnwick
