// Sections: an error just before a section keyword, or a block left open
// at one, lets the section begin there.
model Sections
  Real x
equation                    // error: no ";" before the section
  x = 1;
  for i in 1:2 loop
    x = 2;
initial equation            // error: the loop is not closed
  x = 0;
algorithm                   // the algorithm section is read as one
  x := 1;
protected
  Real y = ;                // error: no value
public
  Real z;
end Sections;
