// The check of a library's files for the C interface: the program's rules
// for a walk (-r), over std::filesystem, one file after the other.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "library/c_interface.h"
#include "library/check.h"

namespace tarnwick::c {

namespace fs = std::filesystem;

std::vector<const Diagnostic*> diagnosticsOf(const SyntaxTree& tree) {
  std::vector<const Diagnostic*> all;
  if (tree.ok()) return all;
  for (const Diagnostic& diagnostic : tree.diagnostics())
    all.push_back(&diagnostic);
  // A tree that could not even keep its list has its first diagnostic.
  if (all.empty()) all.push_back(tree.diagnostic());
  return all;
}

namespace {

// What the program reports as "could not open", with the system's reason.
CheckedFile unopened(std::string path, std::error_code error) {
  Diagnostic diagnostic;
  diagnostic.kind = DiagnosticKind::open;
  diagnostic.message = "could not open";
  diagnostic.reason = error.message();
  CheckedFile file{std::move(path), {}};
  file.diagnostics.push_back(std::move(diagnostic));
  return file;
}

CheckedFile checked(std::string path, const ParseOptions& options) {
  // The diagnostics alone: a valid file keeps no tokens.
  const SyntaxTree tree = readFile(path, options, checkAll);
  CheckedFile file{std::move(path), {}};
  for (const Diagnostic* diagnostic : diagnosticsOf(tree))
    file.diagnostics.push_back(*diagnostic);
  return file;
}

// A directory being walked: its listing, the name messages give it and
// where it really is (to notice a link back up the tree).
struct Listing {
  fs::directory_iterator entries;
  std::string shown;
  std::string real;
};

// Whether the entries of a listed directory can be reached: "DIR/." can be
// looked at only with the right to search DIR.
std::error_code reachable(const fs::path& directory) {
  std::error_code error;
  static_cast<void>(fs::status(directory / ".", error));
  return error;
}

}  // namespace

std::vector<CheckedFile> checkLibrary(const std::string& path,
                                      const ParseOptions& options) {
  std::vector<CheckedFile> files;
  const bool flat = options.dialect == Dialect::flatModelica;
  const Dialect dialect = flat ? Dialect::flatModelica : Dialect::modelica;
  std::error_code error;

  // A file of the suffix named is checked whatever it is; a directory of
  // that name could not be opened.
  if (isSourceName(path, dialect)) {
    if (fs::is_directory(path, error))
      files.push_back(
          unopened(path, std::make_error_code(std::errc::is_a_directory)));
    else
      files.push_back(checked(path, options));
    return files;
  }

  std::vector<Listing> walk;
  {
    fs::directory_iterator entries(path, error);
    if (!error) error = reachable(path);
    if (error) {
      files.push_back(unopened(path, error));
      return files;
    }
    std::error_code unreal;
    fs::path real = fs::canonical(path, unreal);
    walk.push_back(
        {std::move(entries), path,
         unreal ? fs::absolute(path, unreal).string() : real.string()});
  }
  while (!walk.empty()) {
    Listing& at = walk.back();
    if (at.entries == fs::directory_iterator()) {
      walk.pop_back();
      continue;
    }
    const fs::directory_entry entry = *at.entries;
    at.entries.increment(error);
    if (error) at.entries = fs::directory_iterator();  // the rest unread
    const std::string name = entry.path().filename().string();
    std::string shown = at.shown + "/" + name;
    std::error_code kindError;
    // Links are followed: their kind is that of what they lead to.
    const bool directory = entry.is_directory(kindError);
    if (isSourceName(name, dialect)) {
      if (kindError)
        files.push_back(unopened(std::move(shown), kindError));
      else if (directory)
        files.push_back(unopened(
            std::move(shown), std::make_error_code(std::errc::is_a_directory)));
      else if (entry.is_regular_file(kindError))
        files.push_back(checked(std::move(shown), options));
      // FIFOs, devices and sockets are passed over, unopened.
      continue;
    }
    if (kindError || !directory) continue;
    std::string real = at.real + "/" + name;
    std::error_code linkError;
    if (entry.is_symlink(linkError)) {
      fs::path target = fs::canonical(entry.path(), linkError);
      if (linkError) continue;
      real = target.string();
      const bool upTheTree =
          std::any_of(walk.begin(), walk.end(),
                      [&](const Listing& above) { return above.real == real; });
      if (upTheTree) continue;
    }
    // One that cannot be listed is passed over; one that can be listed and
    // not searched is reported.
    fs::directory_iterator entries(entry.path(), error);
    if (error) continue;
    if (std::error_code unreachable = reachable(entry.path())) {
      files.push_back(unopened(std::move(shown), unreachable));
      continue;
    }
    walk.push_back({std::move(entries), std::move(shown), std::move(real)});
  }

  std::sort(files.begin(), files.end(),
            [](const CheckedFile& a, const CheckedFile& b) {
              return a.path < b.path;
            });
  return files;
}

}  // namespace tarnwick::c
