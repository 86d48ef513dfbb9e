// Statements: the same in an algorithm section, and a loop whose end
// keyword is wrong is still taken as closed.
function Statements
  input Real u;
  output Real y;
algorithm
  y := ;                    // error: no expression
  y := 1;
  y := u +;                 // error: no operand
  while y < 10 loop
    y := y + 1
  end while;                // error: no ";" before "end"
  for i in 1:3 loop
    y := y * 2;
  end while;                // error: "end for" was due
  if u > 0 then
    y := 1;
  end if;
  (y, ) := f(u;             // error: no ")"
  y := 2;
end Statements;
