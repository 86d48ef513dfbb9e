#include "driver/options.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/process.h"
#include "driver/report.h"

#ifndef TARNWICK_VERSION
#error "TARNWICK_VERSION, the project's version, is defined by the build"
#endif

namespace tarnwick {
namespace {

// The long options, from which both the parser and the --help text derive.
enum class LongOption : std::uint8_t {
  format,
  summary,
  requireUtf8,
  maxErrors,
  help,
  version,
};
struct LongOptionEntry {
  std::string_view name;     // after "--"
  std::string_view value;    // the value's name in the help text; "": none
  std::string_view missing;  // the message when the value is missing
  LongOption option;
  std::string_view help;
};
constexpr LongOptionEntry kLongOptions[] = {
    {"format", "FORMAT", "tarnwick: --format option expects format name",
     LongOption::format,
     "write messages as text (default), gcc, json, sarif or github"},
    {"summary", "", "", LongOption::summary,
     "write how many files were checked and how many were invalid"},
    {"require-utf8", "", "", LongOption::requireUtf8,
     "reject input that is not UTF-8 or begins with a byte order mark"},
    {"max-errors", "N", "tarnwick: --max-errors expects a number",
     LongOption::maxErrors,
     "report up to N errors per input, 0 for all (default 1)"},
    {"help", "", "", LongOption::help, "display this help text and exit"},
    {"version", "", "", LongOption::version, "display the version and exit"},
};

// The forms of --format, by name.
struct FormEntry {
  std::string_view name;
  MessageForm form;
};
constexpr FormEntry kForms[] = {
    {"text", MessageForm::text},     {"gcc", MessageForm::gcc},
    {"json", MessageForm::json},     {"sarif", MessageForm::sarif},
    {"github", MessageForm::github},
};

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

namespace {

void writeUsageText(std::ostream& stream) {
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
  for (const char* line : lines) writeLine(stream, line);
}

// --help: the usage text, then the long options, on standard output.
int printHelp() {
  writeUsageText(std::cout);
  writeLine(std::cout, "");
  writeLine(std::cout, "Long Options:");
  for (const LongOptionEntry& entry : kLongOptions) {
    std::string line = "--";
    line += entry.name;
    if (!entry.value.empty()) {
      line += '=';
      line += entry.value;
    }
    line += '\t';
    line += entry.help;
    writeLine(std::cout, line);
  }
  return std::cout ? 0 : 1;
}

int printVersion() {
  writeLine(std::cout, "tarnwick " TARNWICK_VERSION);
  return std::cout ? 0 : 1;
}

// GITHUB_WORKSPACE and, when it is set, the directory the run starts in
// (the names of a walk are relative to it, whatever directory the walk is
// in when it reports them).
void learnGithubPaths(CommandOptions& options) {
  const char* workspace = std::getenv("GITHUB_WORKSPACE");
  if (!workspace || !*workspace) return;
  options.githubWorkspace = workspace;
  std::error_code error;
  const std::filesystem::path start = std::filesystem::current_path(error);
  if (!error) options.startDirectory = start.string();
}

// The json or sarif document of the run, on standard output.
void writeCollected(const CommandOptions& options,
                    const CollectedReports& reports) {
  std::string text;
  if (options.form == MessageForm::json) {
    diagnostics::writeJson(text, reports);
  } else {
    diagnostics::SarifOptions sarif;
    sarif.version = TARNWICK_VERSION;
    diagnostics::writeSarif(text, reports, sarif);
  }
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
  checkWritten(std::cout);
}

}  // namespace

void printUsage() {
  printBanner();
  writeUsageText(std::cerr);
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
    if (argument.size() > 2 && argument[1] == '-') {
      // A long option: --NAME, --NAME=VALUE or --NAME VALUE.
      const std::size_t equals = argument.find('=');
      const std::string name = argument.substr(2, equals - 2);
      const LongOptionEntry* entry = nullptr;
      for (const LongOptionEntry& candidate : kLongOptions)
        if (candidate.name == name) entry = &candidate;
      if (!entry) return optionError("tarnwick: unrecognized option --" + name);
      std::string value;
      if (entry->value.empty()) {
        if (equals != std::string::npos)
          return optionError("tarnwick: --" + name + " option takes no value");
      } else if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (index + 1 < argc) {
        value = argv[++index];
      } else {
        return optionError(std::string(entry->missing));
      }
      switch (entry->option) {
        case LongOption::format: {
          const FormEntry* form = nullptr;
          for (const FormEntry& candidate : kForms)
            if (candidate.name == value) form = &candidate;
          if (!form)
            return optionError("tarnwick: unrecognized format \"" + value +
                               "\"");
          options.form = form->form;
          break;
        }
        case LongOption::summary:
          options.summary = true;
          break;
        case LongOption::requireUtf8:
          options.requireUtf8 = true;
          break;
        case LongOption::maxErrors: {
          // Digits only; a count past what fits is as good as all.
          if (value.empty() ||
              value.find_first_not_of("0123456789") != std::string::npos)
            return optionError(std::string(entry->missing));
          std::size_t count = 0;
          for (const char digit : value) {
            const auto more = static_cast<std::size_t>(digit - '0');
            if (count > (SIZE_MAX - more) / 10) {
              count = 0;  // all
              break;
            }
            count = count * 10 + more;
          }
          options.maxErrors = count;
          break;
        }
        case LongOption::help:
          return printHelp();
        case LongOption::version:
          return printVersion();
      }
      continue;
    }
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
  // json and sarif are one document on standard output: nothing else may
  // go there.
  const bool document =
      options.form == MessageForm::json || options.form == MessageForm::sarif;
  if (document && (options.errorStream == &std::cout || options.treeOutput))
    return optionError(std::string("tarnwick: --format=") +
                       (options.form == MessageForm::json ? "json" : "sarif") +
                       " cannot be combined with -e, -s or -m");
  CollectedReports collected;
  if (document) options.collected = &collected;
  if (options.form == MessageForm::github) learnGithubPaths(options);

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
  Tally tally;
  try {
    tally = checkInputs(std::vector<std::string>(argv + index, argv + argc),
                        options);
    if (document && !options.quiet) writeCollected(options, collected);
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
  if (options.summary && !options.quiet) {
    writeLine(std::cerr, "tarnwick: " + std::to_string(tally.checked) +
                             " files checked, " +
                             std::to_string(tally.invalid) + " invalid");
    std::cerr.clear();  // a summary that cannot be written changes nothing
  }
  return tally.invalid == 0 ? 0 : 1;
}

}  // namespace tarnwick
