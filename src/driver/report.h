// One input's report: its check, the messages it gives and the tree it
// writes, straight to the streams or kept until its turn to be written.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/forms.h"
#include "driver/options.h"
#include "platform/platform.h"
#include "tarnwick/syntax.h"

namespace tarnwick {

// Output the user asked for that never arrived must not pass for output
// that did: a failure to write a tree, a token listing, a message or the -l
// listing ends the run (FatalError).
void checkWritten(std::ostream& stream);

// Where the output of one input goes: lines of the error stream (messages
// and the -l listing), the tree to write to standard output, and the
// diagnostics json and sarif write at the end of the run.
class Output {
 public:
  virtual ~Output() = default;
  virtual void line(std::string_view text) = 0;
  virtual void tree(SyntaxTree&& tree) = 0;
  virtual void report(diagnostics::Report&& report) = 0;
};

// Straight to the streams, each line flushed as it is written.
class DirectOutput final : public Output {
 public:
  explicit DirectOutput(const CommandOptions& options) : options_(options) {}
  void line(std::string_view text) override;
  void tree(SyntaxTree&& tree) override;
  void report(diagnostics::Report&& report) override;

 private:
  const CommandOptions& options_;
};

// Kept in the order given until the input's turn to be written comes; then
// written as DirectOutput would have. A tree is kept as a tree, which takes
// no more memory than checking the input did, and written then.
class RecordedOutput final : public Output {
 public:
  void line(std::string_view text) override;
  void tree(SyntaxTree&& tree) override { tree_.emplace(std::move(tree)); }
  void report(diagnostics::Report&& report) override {
    reports_.push_back(std::move(report));
  }

  bool empty() const { return lines_.empty() && !tree_ && reports_.empty(); }

  // Lines come before the tree: a tree is the last output of an input.
  void write(const CommandOptions& options);

 private:
  std::vector<std::string> lines_;
  std::optional<SyntaxTree> tree_;
  std::vector<diagnostics::Report> reports_;
};

// Writes the message of an input that could not be checked as a whole
// (kind open, read, memory or internal; shown null for standard input) in
// the form of the run, unless -q.
void inputFailed(Output& out, const CommandOptions& options,
                 diagnostics::Kind kind, const std::string* shown);

// What became of one input.
enum class Verdict : std::uint8_t {
  valid,
  invalid,     // also when it could not be opened, read or checked
  passedOver,  // in a walk, no regular file after all: not an input
};

// Reads and checks an input that is open (shown is null for standard
// input), and closes it. A file of a walk that is no regular file after
// all is passed over. Only FatalError passes on: whatever else goes wrong
// fails this input alone.
Verdict readAndCheck(platform::InputFile& input, const std::string* shown,
                     bool walked, const CommandOptions& options, Output& out);

}  // namespace tarnwick
