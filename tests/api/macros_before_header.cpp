// The public header after the macros that common headers define with the
// names of keywords and kinds: windows.h (TRUE, FALSE, IN, OUT, PURE,
// DELETE, ERROR, CONST, VOID, OPTIONAL), GLib and curses (TRUE, FALSE, OK,
// ERR), X11 (None, True, False, Bool, Status, Success), readline (RETURN)
// and autoconf's config.h (PACKAGE, VERSION), and a few lower-case ones
// (small, interface, major, minor). Each is defined as something
// that breaks any declaration it lands in.
#define TRUE 1 +
#define FALSE 0 +
#define IN +
#define OUT +
#define PURE = 0 +
#define DELETE +
#define ERROR +
#define CONST +
#define VOID +
#define OPTIONAL +
#define OK +
#define ERR +
#define None +
#define True +
#define False +
#define Bool +
#define Status +
#define Success +
#define RETURN +
#define PACKAGE +
#define VERSION +
#define small +
#define interface +
#define major +
#define minor +

#include "tarnwick/syntax.h"

#if !defined(TARNWICK_VERSION_MAJOR)
#error "the version macros come with the header"
#endif
