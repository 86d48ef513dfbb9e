// Parses a text with errors and goes on after each of them: prints every
// error, then walks the tree (without recursion) to show where the parts
// that the parser passed over sit, each an error node inside the rule it
// interrupted.
//
//   error_nodes [FILE]      without FILE, a broken model of its own
#include <tarnwick/syntax.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

// The text read when no file is named: a model with two errors.
constexpr const char* kBroken =
    "model M\n"
    "  Real a = (1 +;\n"
    "  Real b;\n"
    "equation\n"
    "  a = b c;\n"
    "end M;\n";

int main(int argc, char** argv) {
  tarnwick::ParseOptions options;
  options.maxErrors = 0;  // every error, not only the first
  const std::string name = argc > 1 ? argv[1] : "M.mo";
  const tarnwick::SyntaxTree tree = argc > 1
                                        ? tarnwick::parseFile(name, options)
                                        : tarnwick::parse(kBroken, options);
  for (const tarnwick::Diagnostic& error : tree.diagnostics())
    std::cout << tarnwick::formatDiagnostic(error, name) << "\n";

  // Depth first, in input order: the nodes still to visit, each with the
  // kind of the node it is a child of.
  struct Visit {
    tarnwick::Node node;
    std::string_view parent;
  };
  std::vector<Visit> pending;
  if (tree.root()) pending.push_back({tree.root(), ""});
  while (!pending.empty()) {
    const Visit visit = pending.back();
    pending.pop_back();
    const tarnwick::Node node = visit.node;
    if (node.kind() == tarnwick::NodeKind::error) {
      std::cout << name << ":" << node.line() << ":" << node.column()
                << ": error node in " << visit.parent << ": " << node.source()
                << "\n";
      continue;
    }
    // Pushed last to first, so that they are visited in order.
    const std::size_t mark = pending.size();
    for (tarnwick::Node child : node.children())
      if (!child.isLeaf()) pending.push_back({child, node.kindName()});
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark),
                 pending.end());
  }
  return tree.ok() ? 0 : 1;
}
