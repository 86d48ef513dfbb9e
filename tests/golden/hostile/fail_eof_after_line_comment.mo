model M
  Real x; // last line, no line feed