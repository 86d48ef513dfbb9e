// Elements: each broken one is reported once, and the elements after it
// are read as they stand.
model Elements
  Real a            // error on the next line: no ";"
  Real b;
  Real b2;
  Real ;            // error: no name
  parameter Real c = 1;
  Real d e;         // error: a second name without ","
  Real f;
  extends;          // error: no class name
  Real g;
  import A.B.;      // error: neither "*" nor a name after the dot
  Real h;
end Elements;
