// Equations: each equation that breaks is passed over to its ";", and a
// block that breaks inside is still closed by its own "end".
model Equations
  Real x, y, z;
equation
  x = ;                     // error: no expression
  z = 1;
  y = 2 * x
  z = y;                    // error: no ";" on the line before
  for i in 1:3 loop
    x = y +;                // error: no operand
    y = z;
  end for;
  if x > 0 then
    y = (1 + 2;             // error: no ")"
  else
    y = 3;
  end if;
  when x > 1 then
    z = 1 z;                // error: no ";"
  end when;
  connect(a, b;             // error: no ")"
  x = y;
end Equations;
