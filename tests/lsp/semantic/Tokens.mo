within Library;
/* A package of one model,
   with a multi-line comment. */
package Tokens "Höhe über 😀"
  type Length = Real(unit = "m");
  type Mode = enumeration(off "Off", on);
  function twice
    input Real u;
    output Real y;
  algorithm
    y := 2 * u;
  end twice;
  model Tank "A tank"
    extends Base(level(start = 0.5));
    parameter Length area = 2.5 "Cross-section";
    Mode mode;
    Real level;
  equation
    der(level) = twice(area) - level; // drain
    annotation(Icon(graphics = {Line(points = {{0, 0}, {1, 1}})}));
  end Tank;
end Tokens;
