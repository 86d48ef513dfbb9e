/* barescan: the floor the checker is timed against.
 *
 * Walks the directory trees named on the command line, reads every .mo file
 * through a buffered stdio stream and counts tokens with a small state
 * machine (words, numbers, strings, quoted identifiers, comments,
 * punctuation). It builds nothing and checks nothing: it is the least work
 * any scanner must do to look at every byte once.
 *
 *   barescan [-g] DIR...    -g: getc per byte instead of fread blocks
 *
 * Prints "FILES BYTES TOKENS LINES" on standard output.
 */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

enum {
  START,
  WORD,
  NUMBER,
  EXPONENT,
  STRING,
  STRING_ESC,
  QIDENT,
  QIDENT_ESC,
  SLASH,
  LINE_COMMENT,
  BLOCK_COMMENT,
  BLOCK_STAR
};

static unsigned long long files, bytes, tokens, lines;
static int useGetc;

#define LETTER(c) ((((c) | 32) >= 'a' && ((c) | 32) <= 'z') || (c) == '_')
#define DIGIT(c) ((c) >= '0' && (c) <= '9')
#define SPACE(c) ((c) == ' ' || (c) == '\n' || (c) == '\t' || (c) == '\r')

static int step(int state, int c) {
  if (c == '\n') ++lines;
  for (;;) {
    switch (state) {
      case START:
        if (SPACE(c)) return START;
        ++tokens;
        if (LETTER(c)) return WORD;
        if (DIGIT(c)) return NUMBER;
        if (c == '"') return STRING;
        if (c == '\'') return QIDENT;
        if (c == '/') {
          --tokens;
          return SLASH;
        }
        return START; /* one-byte punctuation */
      case WORD:
        if (LETTER(c) || DIGIT(c)) return WORD;
        break;
      case NUMBER:
        if (DIGIT(c) || c == '.') return NUMBER;
        if (c == 'e' || c == 'E') return EXPONENT;
        break;
      case EXPONENT:
        if (DIGIT(c) || c == '+' || c == '-') return NUMBER;
        break;
      case STRING:
        return c == '\\' ? STRING_ESC : c == '"' ? START : STRING;
      case STRING_ESC:
        return STRING;
      case QIDENT:
        return c == '\\' ? QIDENT_ESC : c == '\'' ? START : QIDENT;
      case QIDENT_ESC:
        return QIDENT;
      case SLASH:
        ++tokens;
        if (c == '/') return LINE_COMMENT;
        if (c == '*') return BLOCK_COMMENT;
        break;
      case LINE_COMMENT:
        return c == '\n' ? START : LINE_COMMENT;
      case BLOCK_COMMENT:
        return c == '*' ? BLOCK_STAR : BLOCK_COMMENT;
      case BLOCK_STAR:
        return c == '/' ? START : c == '*' ? BLOCK_STAR : BLOCK_COMMENT;
    }
    state = START; /* the byte ended a token: look at it again from START */
  }
}

static void scanFile(const char* path) {
  static unsigned char block[1 << 16];
  FILE* f = fopen(path, "r");
  if (!f) return;
  int state = START, c;
  size_t got;
  ++files;
  if (useGetc) {
    while ((c = getc(f)) != EOF) {
      ++bytes;
      state = step(state, c);
    }
  } else {
    while ((got = fread(block, 1, sizeof block, f)) > 0) {
      bytes += got;
      for (size_t i = 0; i < got; ++i) state = step(state, block[i]);
    }
  }
  step(state, '\n'); /* ends a token left open at the end of the file */
  --lines;
  fclose(f);
}

static void walk(const char* dir) {
  DIR* d = opendir(dir);
  struct dirent* e;
  char path[4096];
  struct stat st;
  if (!d) return;
  while ((e = readdir(d)) != NULL) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
    if (stat(path, &st) != 0) continue;
    size_t n = strlen(e->d_name);
    if (S_ISDIR(st.st_mode))
      walk(path);
    else if (n > 3 && !strcmp(e->d_name + n - 3, ".mo"))
      scanFile(path);
  }
  closedir(d);
}

int main(int argc, char** argv) {
  int i = 1;
  if (i < argc && !strcmp(argv[i], "-g")) {
    useGetc = 1;
    ++i;
  }
  for (; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode))
      walk(argv[i]);
    else
      scanFile(argv[i]);
  }
  printf("%llu %llu %llu %llu\n", files, bytes, tokens, lines);
  return 0;
}
