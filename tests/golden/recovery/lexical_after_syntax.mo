// A lexical error after syntax errors: it is the error of a check without
// recovery, so a limit keeps it, with the earliest others.
model LexicalAfterSyntax
  Real a            // error on the next line: no ";"
  Real b;
  Real c;
  Real d            // error on the next line: no ";"
  Real e;
  Real f;
  Real g = 1 | 2;   // error: "|"
  Real h;
  Real i;
  Real j            // error on the next line: no ";"
  Real k;
end LexicalAfterSyntax;
