/* The C interface from C: null handles and nodes, indices and lengths out
 * of range, a valid and an invalid text, a missing file, the walk of a
 * tree, options of an older, smaller struct, and the check of a library.
 *
 *   c_interface_test EXAMPLES_DIR
 *
 * Built as C99 twice, against the static and the shared library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tarnwick/tarnwick.h>

/* Counts the failed checks of the whole run. A failed check only prints and counts, so the code
   after it still runs and has to guard its own pointers; main turns the count into the exit
   status. */
static int failures = 0;

/* The do-while(0) wrapper makes the macro one statement, so that it can stand unbraced after an
   if, as in walk_file. The condition is evaluated once and printed as it is written in the source. */
#define CHECK(condition)                                                      \
  do {                                                                        \
    if (!(condition)) {                                                       \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                             \
    }                                                                         \
  } while (0)

/* Keeps the actual value in got_, so that a call passed as actual runs once although its result is
   both compared and printed. The expected expression is evaluated again when the check fails. A
   null result is a failure, not a crash. */
#define CHECK_STRING(actual, expected)                                    \
  do {                                                                    \
    const char* got_ = (actual);                                          \
    if (!got_ || strcmp(got_, (expected)) != 0) {                         \
      fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", __FILE__, \
              __LINE__, #actual, got_ ? got_ : "(null)", (expected));     \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

/* Bytes with a length equal a text. */
static int same(const char* bytes, size_t length, const char* text) {
  /* The length is compared before the bytes, so memcmp does not read past either of them. The
     bytes need no terminating zero; the expected text does, as strlen measures it. */
  return bytes && length == strlen(text) && memcmp(bytes, text, length) == 0;
}

/* Passes null where a handle, node, path or options struct is expected. Functions that return text
   must still give a non-null string, counts must be 0, and lookups must give null or a null node. */
static void null_handles_and_nodes(void) {
  const tarnwick_node null_node = {{NULL, NULL}};
  /* Starts at a value that is not 0, so that the 0 found after the first call must have been
     written by it. */
  size_t length = 99;

  /* A null text with a length above 0 is refused with a null tree; valid_text covers the null text
     of length 0, which is accepted. */
  CHECK(tarnwick_parse(NULL, 5, NULL) == NULL);
  CHECK(tarnwick_parse_file(NULL, NULL) == NULL);
  CHECK(tarnwick_check_library(NULL, NULL) == NULL);
  /* Nothing to compare here: the test is that these three calls return when given null. */
  tarnwick_tree_free(NULL);
  tarnwick_check_free(NULL);
  tarnwick_options_init(NULL);

  CHECK(tarnwick_tree_ok(NULL) == 0);
  CHECK(tarnwick_tree_diagnostic_count(NULL) == 0);
  CHECK(tarnwick_tree_diagnostic(NULL, 0) == NULL);
  CHECK_STRING(tarnwick_tree_source(NULL, &length), "");
  CHECK(length == 0);
  CHECK(tarnwick_tree_source(NULL, NULL) != NULL);
  CHECK(tarnwick_node_is_null(tarnwick_tree_root(NULL)));

  CHECK(tarnwick_node_is_null(null_node));
  CHECK(!tarnwick_node_is_leaf(null_node));
  /* The null node reports the kind leaf although is_leaf is false for it, so the kind alone does
     not tell a real leaf from no node. */
  CHECK(tarnwick_node_kind(null_node) == TARNWICK_NODE_leaf);
  CHECK_STRING(tarnwick_node_name(null_node), "");
  CHECK(tarnwick_node_child_count(null_node) == 0);
  CHECK(tarnwick_node_is_null(tarnwick_node_child(null_node, 0)));
  CHECK(tarnwick_node_is_null(tarnwick_node_first_child(null_node)));
  CHECK(tarnwick_node_is_null(tarnwick_node_next_sibling(null_node)));
  CHECK(tarnwick_node_token_kind(null_node) == TARNWICK_TOKEN_NONE);
  CHECK_STRING(tarnwick_node_token_name(null_node), "");
  CHECK_STRING(tarnwick_node_text(null_node, &length), "");
  CHECK(length == 0);
  /* Set again, since the earlier calls left 0 and a call that wrote nothing would otherwise pass. */
  length = 99;
  CHECK_STRING(tarnwick_node_source(null_node, &length), "");
  CHECK(length == 0);
  CHECK(tarnwick_node_text(null_node, NULL) != NULL);
  CHECK(tarnwick_node_line(null_node) == 0);
  CHECK(tarnwick_node_column(null_node) == 0);
  CHECK(tarnwick_node_offset(null_node) == 0);
  CHECK(tarnwick_node_length(null_node) == 0);

  CHECK(tarnwick_check_file_count(NULL) == 0);
  CHECK_STRING(tarnwick_check_file_path(NULL, 0), "");
  CHECK(tarnwick_check_diagnostic_count(NULL, 0) == 0);
  CHECK(tarnwick_check_diagnostic(NULL, 0, 0) == NULL);
  CHECK(tarnwick_version_number(NULL) == -1);
}

/* Runs one table through the three name functions, then pins code numbers and the version
   functions. A code that names nothing, whether negative, at the end marker or far beyond it, must
   give an empty string. */
static void names_and_codes(void) {
  /* Codes of every kind name, and none past the last. */
  static const struct {
    int code;
    /* Each row carries the function to call, so a single loop serves token, node and diagnostic
       kinds. Codes are plain ints, which lets rows pass values such as -1 and 1000000. */
    const char* (*name)(int);
    const char* expected;
  } table[] = {
      {TARNWICK_TOKEN_IDENT, tarnwick_token_kind_name, "IDENT"},
      {TARNWICK_TOKEN_TRUE_, tarnwick_token_kind_name, "TRUE"},
      {TARNWICK_TOKEN_END_OF_INPUT, tarnwick_token_kind_name, "EOF"},
      {TARNWICK_TOKEN_NONE, tarnwick_token_kind_name, ""},
      {TARNWICK_TOKEN_UNASSIGNED_58, tarnwick_token_kind_name, ""},
      {TARNWICK_TOKEN_KIND_END, tarnwick_token_kind_name, ""},
      {-1, tarnwick_token_kind_name, ""},
      {TARNWICK_NODE_class_definition, tarnwick_node_kind_name,
       "class_definition"},
      {TARNWICK_NODE_leaf, tarnwick_node_kind_name, "leaf"},
      {TARNWICK_NODE_KIND_END, tarnwick_node_kind_name, ""},
      {TARNWICK_DIAGNOSTIC_syntax, tarnwick_diagnostic_kind_name, "syntax"},
      {TARNWICK_DIAGNOSTIC_internal, tarnwick_diagnostic_kind_name, "internal"},
      {TARNWICK_DIAGNOSTIC_KIND_END, tarnwick_diagnostic_kind_name, ""},
      {1000000, tarnwick_diagnostic_kind_name, ""},
  };
  size_t i;
  for (i = 0; i < sizeof table / sizeof table[0]; ++i)
    CHECK_STRING(table[i].name(table[i].code), table[i].expected);
  /* Codes that stay put. */
  CHECK(TARNWICK_TOKEN_ALGORITHM == 1);
  /* A C program has these numbers compiled into it, so a renumbering would break programs already
     built. A new node kind that pushed leaf off 72 fails here. */
  CHECK(TARNWICK_NODE_algorithm_section == 0);
  CHECK(TARNWICK_NODE_leaf == 72);
  CHECK(TARNWICK_DIAGNOSTIC_lexical == 0);

  CHECK_STRING(tarnwick_version(), "1.0.0");
  /* The number is ten times the major version plus the minor: "3.6" gives 36, and "3" counts as
     3.0 and gives 30. A dot with no digit after it is an error, -1. The version field of the
     options uses the same numbers. */
  CHECK(tarnwick_version_number("3.6") == 36);
  CHECK(tarnwick_version_number("3") == 30);
  CHECK(tarnwick_version_number("3.") == -1);
}

/* The first leaf below a node, depth first. */
static tarnwick_node first_leaf(tarnwick_node node) {
  /* The null test is what ends the loop at an inner node without children: its first child is the
     null node, which is not a leaf and whose first child is null again. The result is then the
     null node. */
  while (!tarnwick_node_is_null(node) && !tarnwick_node_is_leaf(node))
    node = tarnwick_node_first_child(node);
  return node;
}

/* Parses a small class and checks the same nodes through each way of reaching them: by index, by
   first child and next sibling, and by descent to a leaf. The expected positions are those of this
   exact text, so a change to it changes them too. */
static void valid_text(void) {
  /* The doubled backslash puts a backslash and a "t" into the text, not a tab, so the source must
     come back with the escape unresolved. */
  static const char text[] =
      "model M \"a\\tb\"\n  Real x = 1; // one\nend M;\n";
  tarnwick_tree* tree = tarnwick_parse(text, strlen(text), NULL);
  tarnwick_node root, definition, leaf, child;
  size_t length, i, count;
  const char* bytes;

  CHECK(tree != NULL);
  CHECK(tarnwick_tree_ok(tree));
  CHECK(tarnwick_tree_diagnostic_count(tree) == 0);
  CHECK(tarnwick_tree_diagnostic(tree, 0) == NULL);
  bytes = tarnwick_tree_source(tree, &length);
  CHECK(same(bytes, length, text));

  root = tarnwick_tree_root(tree);
  CHECK(!tarnwick_node_is_null(root));
  CHECK(tarnwick_node_kind(root) == TARNWICK_NODE_stored_definition);
  CHECK_STRING(tarnwick_node_name(root), "stored_definition");
  CHECK(tarnwick_node_child_count(root) == 2); /* the class, ";" */
  definition = tarnwick_node_child(root, 0);
  CHECK(tarnwick_node_kind(definition) == TARNWICK_NODE_class_definition);
  CHECK(tarnwick_node_line(definition) == 1);
  CHECK(tarnwick_node_column(definition) == 1);
  CHECK(tarnwick_node_offset(definition) == 0);
  /* Its bytes run to "M" of "end M", comments between included. */
  bytes = tarnwick_node_source(definition, &length);
  CHECK(tarnwick_node_length(definition) == length);
  /* The range stops before the last ";", which is the root's second child and not part of the
     class. */
  CHECK(same(bytes, length, "model M \"a\\tb\"\n  Real x = 1; // one\nend M"));
  CHECK(tarnwick_node_is_null(tarnwick_node_child(root, 2)));
  /* The largest size_t: a bounds test that adds 1 to the index would wrap to 0 and let it through. */
  CHECK(tarnwick_node_is_null(tarnwick_node_child(root, (size_t)-1)));

  /* child(i) and first/next agree. */
  count = tarnwick_node_child_count(definition);
  child = tarnwick_node_first_child(definition);
  for (i = 0; i < count; ++i) {
    tarnwick_node indexed = tarnwick_node_child(definition, i);
    /* C has no == for structs, so the handles are compared byte by byte. Both ways to a child must
       give identical handles, not just nodes that look alike. */
    CHECK(memcmp(&indexed, &child, sizeof child) == 0);
    child = tarnwick_node_next_sibling(child);
  }
  /* After count steps the chain of siblings must have ended, so it holds no more children than
     child_count says. */
  CHECK(tarnwick_node_is_null(child));

  leaf = first_leaf(root);
  CHECK(tarnwick_node_is_leaf(leaf));
  CHECK(tarnwick_node_kind(leaf) == TARNWICK_NODE_leaf);
  CHECK(tarnwick_node_token_kind(leaf) == TARNWICK_TOKEN_MODEL);
  CHECK_STRING(tarnwick_node_token_name(leaf), "MODEL");
  CHECK_STRING(tarnwick_node_name(leaf), "MODEL");
  CHECK(tarnwick_node_child_count(leaf) == 0);
  CHECK(tarnwick_node_is_null(tarnwick_node_first_child(leaf)));
  CHECK(tarnwick_node_is_null(tarnwick_node_child(leaf, 0)));
  bytes = tarnwick_node_text(leaf, &length);
  CHECK(same(bytes, length, "model"));
  leaf = tarnwick_node_next_sibling(leaf); /* the class_specifier */
  leaf = first_leaf(leaf);
  CHECK(tarnwick_node_token_kind(leaf) == TARNWICK_TOKEN_IDENT);
  bytes = tarnwick_node_text(leaf, &length);
  CHECK(same(bytes, length, "M"));
  CHECK(tarnwick_node_line(leaf) == 1);
  /* Columns count from 1 and offsets from 0: "M" follows the six bytes of "model ", so it is at
     offset 6 and column 7. */
  CHECK(tarnwick_node_column(leaf) == 7);
  CHECK(tarnwick_node_offset(leaf) == 6);
  CHECK(tarnwick_node_length(leaf) == 1);
  tarnwick_tree_free(tree);

  /* The empty input, with and without a pointer. */
  tree = tarnwick_parse(NULL, 0, NULL);
  /* With length 0 the null pointer is no error: the result is a tree that is ok, as for the empty
     string. */
  CHECK(tree != NULL && tarnwick_tree_ok(tree));
  tarnwick_tree_free(tree);
  tree = tarnwick_parse("", 0, NULL);
  CHECK(tree != NULL && tarnwick_tree_ok(tree));
  tarnwick_tree_free(tree);
}

/* Checks each field of one syntax error, then that the length given bounds the input, then the
   lexical and the encoding kind of error. */
static void invalid_text(void) {
  static const char text[] = "model M\nequation\n  x := 1;\nend M;\n";
  tarnwick_tree* tree = tarnwick_parse(text, strlen(text), NULL);
  const tarnwick_diagnostic* error;

  CHECK(!tarnwick_tree_ok(tree));
  /* With the default limit of one error there is no tree to walk: the handle exists and carries
     the diagnostic, but its root is the null node. */
  CHECK(tarnwick_node_is_null(tarnwick_tree_root(tree)));
  CHECK(tarnwick_tree_diagnostic_count(tree) == 1);
  CHECK(tarnwick_tree_diagnostic(tree, 1) == NULL);
  error = tarnwick_tree_diagnostic(tree, 0);
  CHECK(error != NULL);
  if (error) {
    CHECK(error->struct_size == sizeof(tarnwick_diagnostic));
    CHECK(error->kind == TARNWICK_DIAGNOSTIC_syntax);
    CHECK_STRING(error->kind_name, "syntax");
    CHECK(error->line == 3 && error->column == 5);
    CHECK(error->end_line == 3 && error->end_column == 7);
    CHECK(error->reported_line == 3);
    CHECK(error->offset == 21 && error->length == 2);
    CHECK_STRING(error->expected, "`=`");
    CHECK_STRING(error->received, "`:=`");
    CHECK_STRING(error->message, "expected `=` but received `:=`");
    CHECK_STRING(error->reason, "");
  }
  tarnwick_tree_free(tree);

  /* Only the first length bytes are read: "model M\n" ends too early. */
  tree = tarnwick_parse(text, 8, NULL);
  error = tarnwick_tree_diagnostic(tree, 0);
  CHECK(error && error->kind == TARNWICK_DIAGNOSTIC_syntax);
  if (error) CHECK_STRING(error->received, "`<EOF>`");
  tarnwick_tree_free(tree);

  /* A lexical error, and an encoding error with require_utf8. */
  {
    /* The byte C3 opens a two-byte UTF-8 sequence, but a space follows it. That space also ends
       the C escape, which would otherwise take in the "e" of "end" as a further hex digit. Eight
       bytes come before it, hence the offset 8 below. */
    static const char bad[] = "model M \xC3 end M;";
    tarnwick_options options = TARNWICK_OPTIONS_INIT;
    tree = tarnwick_parse("model | M;", 10, &options);
    error = tarnwick_tree_diagnostic(tree, 0);
    CHECK(error && error->kind == TARNWICK_DIAGNOSTIC_lexical);
    tarnwick_tree_free(tree);
    options.require_utf8 = 1;
    tree = tarnwick_parse(bad, strlen(bad), &options);
    error = tarnwick_tree_diagnostic(tree, 0);
    CHECK(error && error->kind == TARNWICK_DIAGNOSTIC_encoding);
    if (error) CHECK(error->offset == 8 && error->length == 1);
    tarnwick_tree_free(tree);
  }
}

/* A file that cannot be opened still gives a tree handle, with the failure as its diagnostic,
   while a null path gives a null handle. The place of such an error is all zeros, since there is
   no text for it to point into. */
static void missing_file(void) {
  tarnwick_tree* tree = tarnwick_parse_file("no/such/file.mo", NULL);
  const tarnwick_diagnostic* error = tarnwick_tree_diagnostic(tree, 0);
  CHECK(tree != NULL && !tarnwick_tree_ok(tree));
  CHECK(error != NULL);
  if (error) {
    CHECK(error->kind == TARNWICK_DIAGNOSTIC_open);
    CHECK_STRING(error->kind_name, "open");
    CHECK_STRING(error->message, "could not open");
    /* This is the system's usual wording for a missing file, so the check depends on the platform
       and on messages being in English. */
    CHECK_STRING(error->reason, "No such file or directory");
    CHECK(error->line == 0 && error->column == 0 && error->offset == 0);
  }
  tarnwick_tree_free(tree);
}

/* Uses one text that is valid or not by version alone to see which version a parse really took,
   then does the same for option structs that are shorter than the current one. */
static void options(void) {
  /* "pure" is a keyword from 3.3 on, an identifier before. */
  tarnwick_options defaults, newer, older;
  tarnwick_tree* tree;

  tarnwick_options_init(&defaults);
  CHECK(defaults.struct_size == sizeof(tarnwick_options));
  CHECK(defaults.version == 32 && defaults.max_errors == 1);
  CHECK(defaults.nesting_limit == 1000);
  CHECK(defaults.dialect == TARNWICK_DIALECT_MODELICA);

  /* Copied from the defaults, so that the version is the only difference between the two parses
     below. */
  newer = defaults;
  newer.version = 36;
  tree =
      tarnwick_parse("model M parameter Real pure = 1; end M;", 39, &defaults);
  CHECK(tarnwick_tree_ok(tree));
  tarnwick_tree_free(tree);
  tree = tarnwick_parse("model M parameter Real pure = 1; end M;", 39, &newer);
  CHECK(!tarnwick_tree_ok(tree));
  tarnwick_tree_free(tree);

  /* With every error reported, a broken text gives each of its errors and
   * a tree all the same. */
  {
    tarnwick_options all = defaults;
    /* Two errors: no ";" after "Real a", and no expression after "d =". The sound declaration
       between them shows that the parser picks up again after the first. */
    const char* broken = "model M\n  Real a\n  Real b;\n  Real c;\n"
                         "  Real d = ;\nend M;\n";
    /* 0 means no limit on the number of errors, not that none are wanted. */
    all.max_errors = 0;
    tree = tarnwick_parse(broken, strlen(broken), &all);
    CHECK(tarnwick_tree_diagnostic_count(tree) == 2);
    CHECK(!tarnwick_node_is_null(tarnwick_tree_root(tree)));
    tarnwick_tree_free(tree);
    tree = tarnwick_parse(broken, strlen(broken), &defaults);
    CHECK(tarnwick_tree_diagnostic_count(tree) == 1);
    tarnwick_tree_free(tree);
  }

  /* A program built when the struct ended before version: every field it
   * did not know of takes its default, whatever lies beyond. */
  memset(&older, 0x7f, sizeof older);
  /* The size covers struct_size and one int, the dialect. The fields after them hold the 0x7f
     filling, 2139062143 in a 32-bit int. Only if the library ignores that and takes version 32 is
     "pure" an identifier and the text valid. */
  older.struct_size = sizeof(size_t) + sizeof(int);
  older.dialect = TARNWICK_DIALECT_MODELICA;
  tree = tarnwick_parse("model M parameter Real pure = 1; end M;", 39, &older);
  CHECK(tarnwick_tree_ok(tree));
  tarnwick_tree_free(tree);
  /* A struct_size of 0: every field the default. */
  older.struct_size = 0;
  /* No dialect has been given this meaning here: with a struct_size of 0 the 5 must not be read,
     and the text parses under the default dialect. */
  older.dialect = 5;
  tree = tarnwick_parse("model M end M;", 14, &older);
  CHECK(tarnwick_tree_ok(tree));
  tarnwick_tree_free(tree);
}

/* The walk of a whole tree without recursion: every node once, leaves in
 * input order, each inside its parent's range. */
static void walk_file(const char* path) {
  /* An enum constant, since in C99 a const variable as the size would make the array one of
     variable length. The limit bounds the nodes waiting to be visited, siblings included, not the
     depth of the tree. */
  enum { depth_limit = 256 };
  tarnwick_node stack[depth_limit];
  size_t depth = 0, nodes = 0, leaves = 0;
  uint64_t last_end = 0;
  tarnwick_tree* tree = tarnwick_parse_file(path, NULL);
  size_t source_length;
  const char* source = tarnwick_tree_source(tree, &source_length);

  CHECK(tarnwick_tree_ok(tree));
  /* If the parse failed, this is the null node: it fails the name check below, has no children,
     and the loop ends after one step. */
  stack[depth++] = tarnwick_tree_root(tree);
  while (depth > 0) {
    tarnwick_node node = stack[--depth];
    tarnwick_node child;
    ++nodes;
    if (tarnwick_node_is_leaf(node)) {
      uint64_t offset = tarnwick_node_offset(node);
      size_t length;
      const char* bytes = tarnwick_node_source(node, &length);
      ++leaves;
      /* Equality is allowed because tokens may touch, as "x;" does. A gap is allowed too, for
         blanks and comments between leaves. */
      CHECK(offset >= last_end);
      /* Compares addresses, not contents: the bytes of a leaf must lie in the tree's own source
         buffer, at the leaf's offset. */
      CHECK(bytes == source + offset);
      CHECK(length == tarnwick_node_length(node));
      last_end = offset + length;
      continue;
    }
    CHECK(*tarnwick_node_name(node) != '\0');
    /* Pushed last to first, so that they come off in order. */
    {
      size_t count = tarnwick_node_child_count(node), i;
      CHECK(depth + count <= depth_limit);
      /* CHECK only counts the failure, so the walk must also stop here, or the pushes below would
         run past the end of the stack. */
      if (depth + count > depth_limit) break;
      /* Counts from count down to 1 and uses i - 1, since an unsigned i would never fall below 0
         to end a loop that ran down to it. */
      for (i = count; i > 0; --i)
        stack[depth++] = tarnwick_node_child(node, i - 1);
      child = tarnwick_node_first_child(node);
      if (count > 0) CHECK(!tarnwick_node_is_null(child));
    }
  }
  /* Keeps a walk that ended early from passing unnoticed: a real file has inner nodes and more
     than ten leaves. */
  CHECK(nodes > leaves && leaves > 10);
  CHECK(last_end <= source_length);
  tarnwick_tree_free(tree);
}

/* Checks the example directory in both dialects, then a path that does not exist, then a single
   file. File lists are compared by index, so their order is tested as well as their contents. */
static void library_check(const char* examples) {
  /* In the order the library must report them, sorted by path. A file with the default dialect's
     suffix added to the examples needs a row here, as the count must match exactly. */
  static const struct {
    const char* name;
    size_t diagnostics;
  } expected[] = {
      {"/errors/fail_lexical.mo", 1}, {"/errors/fail_syntax.mo", 1},
      {"/valid/Circuit.mo", 0},       {"/valid/LimitedPI.mo", 0},
      {"/valid/Tank.mo", 0},          {"/valid/Thermo.mo", 0},
  };
  size_t count = sizeof expected / sizeof expected[0], i;
  char path[4096];
  tarnwick_check* check = tarnwick_check_library(examples, NULL);
  const tarnwick_diagnostic* error;
  tarnwick_options flat = TARNWICK_OPTIONS_INIT;

  CHECK(check != NULL);
  CHECK(tarnwick_check_file_count(check) == count);
  for (i = 0; i < count && i < tarnwick_check_file_count(check); ++i) {
    snprintf(path, sizeof path, "%s%s", examples, expected[i].name);
    CHECK_STRING(tarnwick_check_file_path(check, i), path);
    CHECK(tarnwick_check_diagnostic_count(check, i) == expected[i].diagnostics);
  }
  /* Index 1 is fail_syntax.mo, the second row of the table. The line and column below are those of
     the error in that file and move if it is edited. */
  error = tarnwick_check_diagnostic(check, 1, 0);
  CHECK(error && error->kind == TARNWICK_DIAGNOSTIC_syntax &&
        error->line == 8 && error->column == 14);
  CHECK(tarnwick_check_diagnostic(check, 1, 1) == NULL);
  CHECK(tarnwick_check_diagnostic(check, count, 0) == NULL);
  CHECK_STRING(tarnwick_check_file_path(check, count), "");
  CHECK(tarnwick_check_diagnostic_count(check, count) == 0);
  tarnwick_check_free(check);

  /* The same directory under the other dialect: only the .mof file is picked up, which the first
     check in turn left out. */
  flat.dialect = TARNWICK_DIALECT_FLAT_MODELICA;
  check = tarnwick_check_library(examples, &flat);
  CHECK(tarnwick_check_file_count(check) == 1);
  snprintf(path, sizeof path, "%s/flat/Tank.mof", examples);
  CHECK_STRING(tarnwick_check_file_path(check, 0), path);
  CHECK(tarnwick_check_diagnostic_count(check, 0) == 0);
  tarnwick_check_free(check);

  /* A path that is not there: reported, as the program reports it. */
  check = tarnwick_check_library("no/such/library", NULL);
  /* The missing path is reported as if it were one file, under the path as given, so the caller
     finds the error by the same loop as for real files. */
  CHECK(tarnwick_check_file_count(check) == 1);
  CHECK_STRING(tarnwick_check_file_path(check, 0), "no/such/library");
  error = tarnwick_check_diagnostic(check, 0, 0);
  CHECK(error && error->kind == TARNWICK_DIAGNOSTIC_open);
  if (error) CHECK_STRING(error->reason, "No such file or directory");
  tarnwick_check_free(check);

  /* A file of the suffix named: checked alone. */
  snprintf(path, sizeof path, "%s/errors/fail_lexical.mo", examples);
  check = tarnwick_check_library(path, NULL);
  CHECK(tarnwick_check_file_count(check) == 1);
  error = tarnwick_check_diagnostic(check, 0, 0);
  CHECK(error && error->kind == TARNWICK_DIAGNOSTIC_lexical);
  tarnwick_check_free(check);
}

/* Returns 0 when all checks passed, 1 when some failed and 2 for wrong arguments. */
int main(int argc, char** argv) {
  char path[4096];
  const char* names[] = {"Circuit.mo", "LimitedPI.mo", "Tank.mo", "Thermo.mo"};
  size_t i;
  if (argc != 2) {
    fprintf(stderr, "usage: c_interface_test EXAMPLES_DIR\n");
    return 2;
  }
  null_handles_and_nodes();
  names_and_codes();
  valid_text();
  invalid_text();
  missing_file();
  options();
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
    snprintf(path, sizeof path, "%s/valid/%s", argv[1], names[i]);
    walk_file(path);
  }
  library_check(argv[1]);
  if (failures) {
    fprintf(stderr, "%d check(s) failed\n", failures);
    /* Returns 1 and not the count, because a POSIX exit status keeps only the low 8 bits and 256
       failures would read as success. */
    return 1;
  }
  printf("C interface checks passed\n");
  return 0;
}
