/* The C interface's header after <windows.h>, whose macros (TRUE, FALSE,
 * IN, ...) take none of its names: cross-compiled in CI as C99. */
#include <windows.h>

#include <tarnwick/tarnwick.h>

int main(void) {
  tarnwick_options options = TARNWICK_OPTIONS_INIT;
  tarnwick_tree* tree = tarnwick_parse("model M end M;", 14, &options);
  int ok = tarnwick_tree_ok(tree) && TARNWICK_TOKEN_TRUE_ != TRUE;
  tarnwick_tree_free(tree);
  return ok ? 0 : 1;
}
