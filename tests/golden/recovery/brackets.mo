// Brackets: recovery pairs them as the text does, so that a bracket too
// many or too few is reported once and the rest of its list is still read.
model Brackets
  Real a(start = 1, fixed = true) );          // error: a ")" too many
  Real b annotation (Line(points = {{0, 0}, {1, 1}} }, color = {0, 0, 255}));
                                              // error: a "}" too many
  Real c annotation (Line points = {{0, 0}}, color = {0, 0, 255}));
                                              // error: no "(" after Line
  Real d annotation Line(points = {{0, 0}}));
                                              // error: no "(" after annotation
  Real e annotation (Text(extent = {{0, 0}, {1, 1}} textString = "e",
    color = {0, 0 255}));                     // errors: two "," missing
  Real f annotation (Line(points = {{0, 0}, {1, + }}, color = {0, 0, 255}),
    Text(extent = {{0, 0}, {1, 1}}, textString = "f" ));
                                              // error: no operand
  Real g = {1, 2, (3 + }, 4};                 // error: no operand
  Real h = f(1, 2 equation, 3);               // error: a keyword in a call
  Real i annotation (Dialog(group = "i" ; tab = "j"));
                                              // error: a ";" in brackets
  Real j annotation (Placement(transformation(extent = {{0, 0}, {1, 1}} ;
    , rotation = 90)));                       // error: a ";" in a list
end Brackets;
