// Expressions: an error inside brackets does not leave the brackets open
// for the rest of the class.
model Expressions
  Real a = f(1, 2;                       // error: no ")"
  Real b[2] = {1, 2;                     // error: no "}"
  Real c = [1, 2; 3 4];                  // error: no ","
  Real d = if a > 0 then 1 2;            // error: no "else"
  Real f = (a + b) * c;
  Real e = a + * b;                      // error: no operand
  Real g = (a + b) * c;
end Expressions;
