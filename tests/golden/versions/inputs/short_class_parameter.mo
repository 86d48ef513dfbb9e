type T = parameter Real;
