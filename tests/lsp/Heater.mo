package Heater "Wärmer"
  model Element
    parameter Real R = 10;
    Real i
    String tag = "ä"; Real p = R * i ^ ;
  equation
    i = 1;
  end Elemnt;
end Heater;
