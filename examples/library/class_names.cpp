// Prints the names of the classes a Modelica file defines, nested classes
// indented below their parent, or the first error with the line and column
// where it starts (in characters), as editors read "FILE:LINE:COLUMN: ...".
//
//   class_names FILE
#include <tarnwick/syntax.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

// The name a class_definition gives: the first identifier leaf of its
// class_specifier.
std::string_view className(tarnwick::Node definition) {
  for (tarnwick::Node part : definition.children()) {
    if (part.isLeaf() || part.kind() != tarnwick::NodeKind::class_specifier)
      continue;
    for (tarnwick::Node piece : part.children())
      if (piece.isLeaf() && piece.tokenKind() == tarnwick::TokenKind::IDENT)
        return piece.text();
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: class_names FILE\n";
    return 2;
  }
  const tarnwick::SyntaxTree tree = tarnwick::parseFile(argv[1]);
  if (const tarnwick::Diagnostic* error = tree.diagnostic()) {
    std::cout << argv[1] << ":" << error->line << ":" << error->column << ": "
              << error->message << "\n";
    return 1;
  }
  // Depth first without recursion: the nodes still to visit, with the
  // number of classes around each.
  struct Visit {
    tarnwick::Node node;
    int depth;
  };
  std::vector<Visit> pending{{tree.root(), 0}};
  while (!pending.empty()) {
    const Visit visit = pending.back();
    pending.pop_back();
    int depth = visit.depth;
    if (!visit.node.isLeaf() &&
        visit.node.kind() == tarnwick::NodeKind::class_definition) {
      std::cout << std::string(2 * static_cast<std::size_t>(depth), ' ')
                << className(visit.node) << "\n";
      ++depth;
    }
    // Pushed last to first, so that they are visited in order.
    std::vector<tarnwick::Node> children(visit.node.children().begin(),
                                         visit.node.children().end());
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      if (!child->isLeaf()) pending.push_back({*child, depth});
  }
  return 0;
}
