// What the JSON reader refuses in a message and editors write anyway: a
// lone UTF-16 surrogate escape ("\ud800", which some serializers write for
// half a character) and raw bytes that are not UTF-8 (a file read in the
// wrong encoding). A message the reader refuses is mended and read again:
// a lone surrogate becomes U+FFFD, as editors show it, and each raw byte is
// carried through the reader as a marker character that the texts of
// documents turn back into the byte, so that a document is checked as the
// same file on disk would be.
#pragma once

#include <string>

namespace tarnwick::lsp {

struct Mended {
  bool changed = false;  // the message was mended
  bool marked = false;   // raw bytes were turned into markers
};

// Mends the text of a message in place.
Mended mendMessage(std::string& message);

// Turns the markers of a mended message's string back into the bytes they
// stand for.
void unmarkBytes(std::string& text);

}  // namespace tarnwick::lsp
