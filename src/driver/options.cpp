#include "driver/options.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/process.h"

namespace tarnwick {
namespace {

// Option errors go to standard error, always, followed by the usage text.
int optionError(const std::string& message) {
  writeLine(std::cerr, message);
  printUsage();
  return 1;
}

}  // namespace

void printBanner() {
  // Five lines: a 14-column logo, then the text from column 15.
  // clang-format off
  static const char* const lines[] = {
      " .--------.   Quenvale Standalone Modelica Parser",
      " | .-.  .-|   Free software: use, copy and share it under the terms",
      " | |  \\/  |   in its LICENSE file; it comes with no warranty at all.",
      " | |      |   Execute tarnwick -? to display command-line options.",
      " '-'      '   More in the README and in the tarnwick(1) manual page.",
      "",
  };
  // clang-format on
  for (const char* line : lines) writeLine(std::cerr, line);
}

void printUsage() {
  printBanner();
  // clang-format off
  static const char* const lines[] = {
      "Usage: tarnwick [options] [file...]",
      "",
      "Modelica Language Options:",
      "-v #.#\taccept Modelica Version #.# syntax (default 3.2)",
      "-a\tallow Annotations everywhere even for -v 3.1 and higher",
      "-x\tallow extends keyword for constrainedby even for -v 3.0 and higher",
      "-f\tinput is expected to be Flat Modelica",
      "-t\tperform lexical analysis (Tokenization) only; do not parse",
      "",
      "Output Options:",
      "-e\tredirect Errors to standard output",
      "-s\tproduce abstract Syntax tree output in function call format",
      "-m\tproduce abstract syntax tree output in Ostrel .m format",
      "-q\tQuietly return an exit code; do not produce any output at all",
      "-l\tList file names to error stream as they are processed",
      "",
      "Other Options:",
      "-r\tRecurse into directories (file arguments must be directories)",
      "",
      "This program parses Modelica source code read from the standard input or from",
      "one or more files. By default, the input is expected to be strictly Modelica",
      "3.2 compliant. Comand line options allow specifying older Modelica versions",
      "(2.2 or newer) or less strict compliance to a specified version. The -f command",
      "line option specifies that the input is in flat Modelica format.",
      "",
      "By default, output (to standard output) is only produced if there are syntax",
      "errors in the input. The program can also output an abstract syntax tree in",
      "Ostrel function call syntax (-s) or Ostrel \".m\" format (-m). If the -q option is",
      "specified, no output is produced at all. In all cases, an exit code of 0",
      "indicates no errors, and a non-zero exit code indicates errors in one or more",
      "input files.",
      "",
      "Entire libraries can be processed using the -r option, which will recursively",
      "traverse the specified directory and process all the \".mo\" files found (or",
      "\".mof\" files if -f was specified).",
  };
  // clang-format on
  for (const char* line : lines) writeLine(std::cerr, line);
}

int jobsFromEnvironment(bool writesOutput) {
  // Asked for, up to a cap well above the cores of today's machines.
  constexpr long kMaxJobs = 256;
  // By default no more than 8: one thread lists the inputs and writes their
  // output, and on a library of many small files it keeps only a few
  // workers busy, so more threads make such a walk slower, not faster (see
  // docs/performance.md).
  constexpr unsigned kDefaultMaxJobs = 8;
  if (const char* text = std::getenv("TARNWICK_JOBS")) {
    char* end = nullptr;
    errno = 0;
    const long jobs = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0 && jobs > 0)
      return static_cast<int>(jobs < kMaxJobs ? jobs : kMaxJobs);
  }
  // Unset, empty or not a positive number: one thread when trees or token
  // listings are written, since one thread writes them all and reads each
  // tree cold from the core that built it, so that more threads write them
  // slower and with more memory (see docs/performance.md). Asked for by
  // number, threads are used for them too. Otherwise every hardware thread,
  // up to 8.
  if (writesOutput) return 1;
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware == 0
             ? 1
             : static_cast<int>(hardware < kDefaultMaxJobs ? hardware
                                                           : kDefaultMaxJobs);
}

int runCommand(int argc, char** argv, int nestingLimit,
               std::size_t stackBytes) {
  CommandOptions options;
  options.nestingLimit = nestingLimit;
  options.stackBytes = stackBytes;
  options.errorStream = &std::cerr;
  std::string versionText = "3.2";

  int index = 1;
  for (; index < argc && argv[index][0] == '-'; ++index) {
    const std::string argument = argv[index];
    for (std::size_t at = 1; at < argument.size(); ++at) {
      switch (argument[at]) {
        case '?':
          printUsage();
          return 0;
        case 'a':
          options.annotationsEverywhere = true;
          break;
        case 'e':
          options.errorStream = &std::cout;
          break;
        case 'f':
          options.dialect = Dialect::flatModelica;
          break;
        case 'l':
          options.listNames = true;
          break;
        case 'm':
          options.treeOutput = options.mFormat = true;
          break;
        case 'q':
          if (at + 1 < argument.size() && argument[at + 1] == 'q') {
            options.noBanner = true;
            ++at;
          } else {
            options.quiet = true;
          }
          break;
        case 'r':
          options.recurse = true;
          break;
        case 's':
          options.treeOutput = true;
          break;
        case 't':
          options.parseInput = false;
          break;
        case 'x':
          options.extendsForConstrainedby = true;
          break;
        case 'v':
          if (at + 1 < argument.size()) {
            versionText = argument.substr(at + 1);
          } else if (index + 1 < argc) {
            versionText = argv[++index];
          } else {
            return optionError("tarnwick: -v option expects version number");
          }
          at = argument.size();  // the version text ends the argument
          break;
        default:
          return optionError(std::string("tarnwick: unrecognized option -") +
                             argument[at]);
      }
    }
  }

  if (options.recurse && index == argc)
    return optionError(
        "tarnwick: -r option requires at least one directory name");
  const std::optional<int> version = versionNumber(versionText);
  if (!version)
    return optionError("tarnwick: version number must be in the form # or #.#");
  options.version = *version;

  if (!options.quiet && !options.noBanner) {
    printBanner();
    // The banner is no output the user asked for: a standard error that
    // cannot take it fails the run only if a message or listing is lost.
    std::cerr.clear();
  }

  // Threads pay off only for more than one input; the system is asked for
  // its number of cores only then.
  if (options.recurse || argc - index > 1)
    options.jobs = jobsFromEnvironment(options.treeOutput && !options.quiet);
  bool valid = true;
  try {
    valid = checkInputs(std::vector<std::string>(argv + index, argv + argc),
                        options);
  } catch (const FatalError& error) {
    writeLine(std::cerr, error.message);
    return 1;
  } catch (const std::bad_alloc&) {
    // Out of memory outside any one input (in listing a directory).
    writeLine(std::cerr, "tarnwick: out of memory");
    return 1;
  } catch (...) {
    writeLine(std::cerr, "tarnwick: internal error");
    return 1;
  }
  return valid ? 0 : 1;
}

}  // namespace tarnwick
