// Scan errors: an unexpected character is one error, and the tokens
// after it are read; an unterminated string still runs to the end.
model ScanErrors
  Real a = 1 | 2;           // error: "|"
  Real b @;                 // error: "@"
  Real c = Ã©;        // error: one character of two bytes
  Real d = ÿþ;         // error: a run of invalid bytes
  Real e0;
  Real e1;
  Real e
  Real f;                   // error: no ";" on the line before
  String s = "never closed;
end ScanErrors;
