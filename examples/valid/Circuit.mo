package Circuit "Lumped electrical components and a filter built from them"
  connector Pin "Electrical terminal"
    Real v(unit = "V") "Potential";
    flow Real i(unit = "A") "Current into the component";
  end Pin;

  record ResistorData "Nominal data of a resistor"
    parameter Real R(unit = "Ohm") = 100;
    parameter Real alpha(unit = "1/K") = 0.0039 "Temperature coefficient";
    parameter Real Tref(unit = "K") = 293.15;
  end ResistorData;

  partial model TwoPin "Component with two pins"
    Pin p;
    Pin n;
    Real v "Voltage drop from p to n";
    Real i "Current from p to n";
  equation
    v = p.v - n.v;
    0 = p.i + n.i;
    i = p.i;
  end TwoPin;

  model Resistor
    extends TwoPin;
    parameter ResistorData data;
    input Real T = 293.15 "Temperature of the resistor";
  equation
    v = data.R * (1 + data.alpha * (T - data.Tref)) * i;
  end Resistor;

  model Capacitor
    extends TwoPin;
    parameter Real C(unit = "F", min = 0) = 1e-6;
  equation
    C * der(v) = i;
  end Capacitor;

  model SineSource
    extends TwoPin;
    parameter Real amplitude(unit = "V") = 10;
    parameter Real f(unit = "Hz") = 50;
    constant Real pi = 3.14159265358979;
  equation
    v = amplitude * sin(2 * pi * f * time);
  end SineSource;

  model Ground
    Pin p;
  equation
    p.v = 0;
  end Ground;

  model LowPass "RC filter driven by a sine source"
    SineSource source(f = 200);
    replaceable Resistor resistor(data(R = 1000)) constrainedby TwoPin
      "Series element";
    Capacitor capacitor(C = 2.2e-6);
    Ground ground;
  equation
    connect(source.p, resistor.p);
    connect(resistor.n, capacitor.p);
    connect(capacitor.n, source.n);
    connect(source.n, ground.p);
    annotation(experiment(StopTime = 0.05));
  end LowPass;
end Circuit;
