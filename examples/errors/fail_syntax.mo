model Oscillator "Mass on a linear spring"
  parameter Real m = 0.5 "Mass";
  parameter Real c = 20 "Spring constant";
  Real x(start = 0.1, fixed = true) "Position";
  Real v(start = 0, fixed = true) "Velocity";
equation
  der(x) = v;
  m * der(v) := -c * x;
end Oscillator;
