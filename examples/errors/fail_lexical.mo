model Thermostat "Room heated by an on/off heater with hysteresis"
  parameter Real setpoint = 294.15;
  parameter Real band = 0.5;
  Real T(start = 288.15, fixed = true) "Room temperature";
  Boolean heating(start = true);
equation
  der(T) = (if heating then 0.02 else 0) - 0.001 * (T - 278.15);
  heating = T < setpoint - band || (pre(heating) and T < setpoint + band);
end Thermostat;
