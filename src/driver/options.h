// The command line: the options record, the banner and the usage text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/forms.h"
#include "tarnwick/syntax.h"

namespace tarnwick {

// The form of the messages (--format): the text lines of old, or one of the
// forms other programs read (diagnostics/forms.h).
enum class MessageForm : std::uint8_t { text, gcc, json, sarif, github };

// What json and sarif write at the end of the run: the diagnostics in
// output order.
using CollectedReports = std::vector<diagnostics::Report>;

struct CommandOptions {
  Dialect dialect = Dialect::modelica;  // -f: Flat Modelica
  bool treeOutput = false;
  bool quiet = false;
  bool noBanner = false;
  bool mFormat = false;
  bool parseInput = true;
  bool annotationsEverywhere = false;
  bool extendsForConstrainedby = false;
  bool recurse = false;
  bool listNames = false;
  std::int32_t version = 32;
  int nestingLimit = 0;                 // levels the parsing thread can take
  std::size_t stackBytes = 0;           // the stack of that thread (0: unknown)
  int jobs = 1;                         // threads that check inputs
  std::ostream* errorStream = nullptr;  // standard error unless -e
  MessageForm form = MessageForm::text;
  bool summary = false;       // --summary
  bool requireUtf8 = false;   // --require-utf8
  std::size_t maxErrors = 1;  // --max-errors: per input, 0 for all
  // json and sarif: where the run's diagnostics are kept until its end.
  CollectedReports* collected = nullptr;
  // github: GITHUB_WORKSPACE (empty when unset) and the directory the run
  // started in, absolute (known only when the workspace is set).
  std::string githubWorkspace;
  std::string startDirectory;
};

void printBanner();
// The banner, then the usage text (-?, and after an option error).
void printUsage();

// The whole program: reads the options, then every input, each parsed with
// at most nestingLimit levels of nesting on a stack of stackBytes (0: the
// platform's default); the exit status.
int runCommand(int argc, char** argv, int nestingLimit, std::size_t stackBytes);

// The number of threads to check inputs with: TARNWICK_JOBS when it holds a
// positive number (at most 256), else 1 for a run that writes trees or token
// listings (writesOutput) and the number of hardware threads, at most 8, for
// one that only checks.
int jobsFromEnvironment(bool writesOutput);

}  // namespace tarnwick
