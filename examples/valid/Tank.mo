model Tank "Open water tank drained through a valve"
  parameter Real area(unit = "m2") = 2.5 "Cross-section of the tank";
  parameter Real valveCoefficient = 0.08 "Outflow per square root of level";
  parameter Real maxLevel(unit = "m") = 3 "Level at which the tank spills";
  Real level(unit = "m", start = 0.5, fixed = true) "Water level";
  Real inflow(unit = "m3/s") "Inflow from the supply";
  Real outflow(unit = "m3/s") "Outflow through the valve";
  Boolean overflowing "True while the level is above its limit";
  Integer spills(start = 0) "Number of times the tank ran over";
equation
  inflow = if time < 100 then 0.2 else 0.05;
  outflow = valveCoefficient * sqrt(max(level, 0));
  area * der(level) = inflow - outflow;
  overflowing = level > maxLevel;
  when overflowing then
    spills = pre(spills) + 1;
  end when;
  annotation(experiment(StopTime = 500));
end Tank;
