// Modifications: an argument list that breaks is closed at its own ")", so
// that the brackets around it close as they should.
model Modifications
  Real a(start = , fixed = true);        // error: no value
  Real b(start = 1 fixed = true);        // error: no ","
  Real c(start = 1, min = (2 + ));       // error: no operand
  parameter Real d(unit = "m") = 1;
  Real e(start = 1)) = 2;                // error: a ")" too many
  Real f annotation(Dialog(group = "G" tab = "T"));  // error: no ","
  Real g;
end Modifications;
