/* barescan: the floor the checker is timed against.
 *
 * Walks the directory trees named on the command line, reads every .mo file
 * with one read() into a buffer of its size and runs a token state machine
 * over the buffer, inline, one byte at a time: no call per byte, no stdio.
 * It counts words, numbers, strings, quoted identifiers, comments,
 * punctuation (one per byte) and lines. It builds nothing and checks
 * nothing: it is the least work a scanner that looks at every byte once
 * must do.
 *
 *   barescan DIR|FILE...       the floor
 *   barescan -n DIR|FILE...    reads the same way, only counts line feeds
 *                              with a plain byte loop (the lower bound of
 *                              any byte-at-a-time scanner)
 *   barescan -d DIR|FILE...    the same counts as the floor from a
 *                              table-driven machine: one table step per byte
 *   barescan -r DIR|FILE...    reads the same way and scans nothing
 *   barescan -v ...            prints every count, not only the sums
 *
 * Prints "FILES BYTES TOKENS LINES" on standard output (TOKENS is the sum of
 * all counts but lines; 0 for -n).
 */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { WORDS, NUMBERS, STRINGS, QIDENTS, COMMENTS, PUNCTUATION, COUNTS };
static const char* const countNames[COUNTS] = {
    "words", "numbers", "strings", "quoted", "comments", "punctuation"};

static unsigned long long files, bytes, lines, counts[COUNTS];
static char mode =
    'f'; /* f floor, n line feeds only, d table-driven, r read only */

/* The buffer of the current file, grown to the largest one, and a few bytes
 * of padding after it: the floor ends every input with a line feed that
 * stops every loop. */
#define PAD 16
static unsigned char* buffer;
static size_t capacity;

/* Byte classes of the floor. */
enum {
  C_OTHER,
  C_SPACE,
  C_NEWLINE,
  C_LETTER,
  C_DIGIT,
  C_DQUOTE,
  C_SQUOTE,
  C_SLASH
};
static unsigned char cls[256];
/* Inside a string or quoted identifier, the bytes that need a look. */
static unsigned char inString[256], inQident[256];

static void makeTables(void) {
  for (int c = 'a'; c <= 'z'; ++c) cls[c] = cls[c - 32] = C_LETTER;
  cls['_'] = C_LETTER;
  for (int c = '0'; c <= '9'; ++c) cls[c] = C_DIGIT;
  cls[' '] = cls['\t'] = cls['\r'] = cls['\v'] = cls['\f'] = C_SPACE;
  cls['\n'] = C_NEWLINE;
  cls['"'] = C_DQUOTE;
  cls['\''] = C_SQUOTE;
  cls['/'] = C_SLASH;
  inString['"'] = inString['\\'] = inString['\n'] = 1;
  inQident['\''] = inQident['\\'] = inQident['\n'] = 1;
}

#define WORDCHAR(c) (cls[c] == C_LETTER || cls[c] == C_DIGIT)
#define ISDIGIT(c) (cls[c] == C_DIGIT)

/* The floor: a machine whose states are places in the code. Every loop ends
 * at the final line feed (at end), so only line feeds test for the end. */
static void floorScan(const unsigned char* p, const unsigned char* end) {
  unsigned long long n[COUNTS] = {0}, nl = 0;
  for (;;) {
    unsigned char c = *p++;
    switch (cls[c]) {
      case C_SPACE:
        while (*p == ' ') ++p; /* indentation comes in runs */
        continue;
      case C_NEWLINE:
        if (p > end) goto done;
        ++nl;
        continue;
      case C_LETTER:
        ++n[WORDS];
        while (WORDCHAR(*p)) ++p;
        continue;
      case C_DIGIT:
        ++n[NUMBERS];
        while (ISDIGIT(*p)) ++p;
        if (*p == '.')
          for (++p; ISDIGIT(*p);) ++p;
        if ((*p | 32) == 'e') {
          ++p;
          if (*p == '+' || *p == '-') ++p;
          while (ISDIGIT(*p)) ++p;
        }
        continue;
      case C_DQUOTE:
      case C_SQUOTE: {
        const unsigned char* stop = cls[c] == C_DQUOTE ? inString : inQident;
        ++n[cls[c] == C_DQUOTE ? STRINGS : QIDENTS];
        for (;;) {
          unsigned char d = *p++;
          if (!stop[d]) continue;
          if (d == c) break;
          if (d == '\n') {
            if (p > end) goto done;
            ++nl;
          } else if (*p !=
                     '\n') { /* a backslash; a line feed is counted next */
            ++p;
          }
        }
        continue;
      }
      case C_SLASH:
        if (*p == '/') {
          ++n[COMMENTS];
          while (*++p != '\n') {
          }
          continue; /* the line feed is counted by the next step */
        }
        if (*p == '*') {
          ++n[COMMENTS];
          for (++p;;) {
            unsigned char d = *p++;
            if (d == '*' && *p == '/') {
              ++p;
              break;
            }
            if (d == '\n') {
              if (p > end) goto done;
              ++nl;
            }
          }
          continue;
        }
        ++n[PUNCTUATION];
        continue;
      default:
        ++n[PUNCTUATION];
        continue;
    }
  }
done:
  lines += nl;
  for (int i = 0; i < COUNTS; ++i) counts[i] += n[i];
}

/* The lower bound: a loop that only counts line feeds, one byte at a time
 * (bench/run compiles this file with -fno-tree-vectorize). */
static void newlineScan(const unsigned char* p, const unsigned char* end) {
  unsigned long long nl = 0;
  for (; p < end; ++p) nl += *p == '\n';
  lines += nl;
}

/* The same machine as a transition table: one load per byte gives the next
 * state; entering a state that begins a token counts it. */
enum {
  S_START,
  S_WORD,
  S_NUMBER,
  S_EXPONENT,
  S_SIGN,
  S_STRING,
  S_STRING_ESC,
  S_QIDENT,
  S_QIDENT_ESC,
  S_SLASH,
  S_LINE_COMMENT,
  S_BLOCK_COMMENT,
  S_BLOCK_STAR,
  S_STATES
};
static unsigned char next[S_STATES][256];
/* The count a transition adds to, COUNTS for none. */
static unsigned char event[S_STATES][256];

static void startStep(int s, int c) {
  int k = cls[c];
  event[s][c] = COUNTS;
  next[s][c] = S_START;
  if (k == C_LETTER) {
    next[s][c] = S_WORD;
    event[s][c] = WORDS;
  } else if (k == C_DIGIT) {
    next[s][c] = S_NUMBER;
    event[s][c] = NUMBERS;
  } else if (k == C_DQUOTE) {
    next[s][c] = S_STRING;
    event[s][c] = STRINGS;
  } else if (k == C_SQUOTE) {
    next[s][c] = S_QIDENT;
    event[s][c] = QIDENTS;
  } else if (k == C_SLASH) {
    next[s][c] = S_SLASH;
  } else if (k == C_OTHER) {
    event[s][c] = PUNCTUATION;
  }
}

static void makeMachine(void) {
  for (int c = 0; c < 256; ++c) {
    for (int s = 0; s < S_STATES; ++s) startStep(s, c);
    if (WORDCHAR(c)) next[S_WORD][c] = S_WORD, event[S_WORD][c] = COUNTS;
    if (ISDIGIT(c) || c == '.')
      next[S_NUMBER][c] = S_NUMBER, event[S_NUMBER][c] = COUNTS;
    if ((c | 32) == 'e')
      next[S_NUMBER][c] = S_EXPONENT, event[S_NUMBER][c] = COUNTS;
    if (ISDIGIT(c) || c == '+' || c == '-')
      next[S_EXPONENT][c] = S_SIGN, event[S_EXPONENT][c] = COUNTS;
    if (ISDIGIT(c)) next[S_SIGN][c] = S_SIGN, event[S_SIGN][c] = COUNTS;
    event[S_STRING][c] = event[S_STRING_ESC][c] = event[S_QIDENT][c] =
        event[S_QIDENT_ESC][c] = event[S_LINE_COMMENT][c] =
            event[S_BLOCK_COMMENT][c] = event[S_BLOCK_STAR][c] = COUNTS;
    next[S_STRING][c] = c == '"'    ? S_START
                        : c == '\\' ? S_STRING_ESC
                                    : S_STRING;
    next[S_STRING_ESC][c] = S_STRING;
    next[S_QIDENT][c] = c == '\''   ? S_START
                        : c == '\\' ? S_QIDENT_ESC
                                    : S_QIDENT;
    next[S_QIDENT_ESC][c] = S_QIDENT;
    if (c == '/')
      next[S_SLASH][c] = S_LINE_COMMENT, event[S_SLASH][c] = COMMENTS;
    if (c == '*')
      next[S_SLASH][c] = S_BLOCK_COMMENT, event[S_SLASH][c] = COMMENTS;
    next[S_LINE_COMMENT][c] = c == '\n' ? S_START : S_LINE_COMMENT;
    next[S_BLOCK_COMMENT][c] = c == '*' ? S_BLOCK_STAR : S_BLOCK_COMMENT;
    next[S_BLOCK_STAR][c] = c == '/'   ? S_START
                            : c == '*' ? S_BLOCK_STAR
                                       : S_BLOCK_COMMENT;
  }
}

static void tableScan(const unsigned char* p, const unsigned char* end) {
  unsigned long long n[COUNTS + 1] = {0}, nl = 0, slashes = 0;
  int s = S_START;
  for (; p < end; ++p) {
    unsigned char c = *p;
    nl += c == '\n';
    slashes +=
        s == S_SLASH; /* a slash that began no comment, once corrected below */
    n[event[s][c]]++;
    s = next[s][c];
  }
  /* A slash followed by / or * became a comment: it was counted in slashes
   * and as a comment; every other one is punctuation. */
  n[PUNCTUATION] += slashes - n[COMMENTS];
  lines += nl;
  for (int i = 0; i < COUNTS; ++i) counts[i] += n[i];
}

static void scanFile(const char* path) {
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0) return;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return;
  }
  size_t size = (size_t)st.st_size;
  if (size + PAD > capacity) {
    free(buffer);
    capacity = size + PAD;
    buffer = malloc(capacity);
    if (!buffer) {
      fprintf(stderr, "barescan: out of memory\n");
      exit(2);
    }
  }
  size_t got = 0;
  while (got < size) { /* one read, unless the system returns less */
    ssize_t r = read(fd, buffer + got, size - got);
    if (r <= 0) break;
    got += (size_t)r;
  }
  close(fd);
  memset(buffer + got, '\n', PAD);
  ++files;
  bytes += got;
  switch (mode) {
    case 'f':
      floorScan(buffer, buffer + got);
      break;
    case 'r':
      break;
    case 'n':
      newlineScan(buffer, buffer + got);
      break;
    case 'd':
      tableScan(buffer, buffer + got + 1);
      --lines; /* the final line feed */
      break;
  }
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
  int i = 1, verbose = 0;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] && !argv[i][2]; ++i) {
    char o = argv[i][1];
    if (o == 'n' || o == 'd' || o == 'r')
      mode = o;
    else if (o == 'v')
      verbose = 1;
    else {
      fprintf(stderr, "usage: barescan [-n|-d|-r] [-v] DIR|FILE...\n");
      return 2;
    }
  }
  makeTables();
  if (mode == 'd') makeMachine();
  for (; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode))
      walk(argv[i]);
    else
      scanFile(argv[i]);
  }
  unsigned long long tokens = 0;
  for (int k = 0; k < COUNTS; ++k) tokens += counts[k];
  printf("%llu %llu %llu %llu\n", files, bytes, tokens, lines);
  if (verbose)
    for (int k = 0; k < COUNTS; ++k)
      printf("%s %llu\n", countNames[k], counts[k]);
  free(buffer);
  return 0;
}
