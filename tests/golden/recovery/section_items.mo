// Section items: an item that belongs to another section ends the one it
// stands in, and the parse goes on in the section it looks like an item of.
model SectionItems
  Real x = 1 equation                         // error: a keyword too many
  parameter Real y = 2;
  Real z;
  Real t;
  Real s;
equation
  x = y;
  Real u;                                     // error: a declaration
  Real v;
  z = x;
  s = z;
  t = s;
  connect(x, y) (Line(points = {{0, 0}, {1, 1}}, color = {0, 0, 255}));
                                              // error: no "annotation"
  x = t;
  y = t;
  s = t;
algorithm
  x := 1;
  Integer n;                                  // error: a declaration
  t := 2;
  t := 3;
  t := 4;
  if x > 0 then
    t := 5;
  if end;                                     // error: "end if" out of place
  t := 6;
  t := 7;
  t := 8;
  annotation (Documentation(info = "The block above is not closed."));
end SectionItems;
