block LimitedPI "Sampled PI controller with output limits and anti-windup"
  parameter Real k = 2 "Proportional gain";
  parameter Real Ti(min = 1e-9) = 0.5 "Integral time";
  parameter Real yMax = 1 "Upper limit of the output";
  parameter Real yMin = -yMax "Lower limit of the output";
  parameter Real samplePeriod = 0.01;
  input Real setpoint;
  input Real measurement;
  output Real y(start = 0) "Limited control output";
protected
  discrete Real integral(start = 0, fixed = true);
  discrete Real error;
  discrete Real unlimited;
algorithm
  when sample(0, samplePeriod) then
    error := setpoint - measurement;
    unlimited := k * (error + integral / Ti);
    if unlimited > yMax then
      y := yMax;
    elseif unlimited < yMin then
      y := yMin;
    else
      y := unlimited;
      integral := integral + error * samplePeriod;
    end if;
  end when;
end LimitedPI;
