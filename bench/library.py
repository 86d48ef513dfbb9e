#!/usr/bin/env python3
"""Deterministic Modelica inputs for the benchmark.

Every input is made of the same few units of valid Modelica 3.2 text (a
model with documentation and graphics, functions with algorithms, a block
with equations of every kind, connectors, types, records and a circuit),
numbered so that no two classes share a name. The mix follows the shape of a
real library: long documentation strings, many small brace constructors of
numbers in annotations, and plain equations and statements.

    library.py DIR [MB]    write a library of about MB megabytes (default 16)

The same arguments always give the same bytes.
"""

import os
import sys

UNITS = [
    r'''
  model Resistor@N@ "Ideal linear electrical resistor"
    extends Modelica.Electrical.Analog.Interfaces.OnePort;
    parameter Real R(start = 1, min = 0) = @K@ "Resistance at temperature T_ref";
    parameter Real T_ref = 300.15 "Reference temperature";
    parameter Real alpha = 0 "Temperature coefficient of resistance";
    Real R_actual "Actual resistance = R*(1 + alpha*(T_heatPort - T_ref))";
    Real LossPower "Loss power leaving the component via its heat port";
  protected
    Real T_heatPort(start = T_ref) = T_ref;
  equation
    assert((1 + alpha*(T_heatPort - T_ref)) >= Modelica.Constants.eps,
      "Temperature outside scope of model!");
    R_actual = R*(1 + alpha*(T_heatPort - T_ref));
    v = R_actual*i;
    LossPower = v*i;
    annotation (
      Documentation(info = "<html>
<p>The linear resistor connects the branch voltage <em>v</em> with the branch
current <em>i</em> by <em>i*R = v</em>. The resistance <em>R</em> may be
positive, zero or negative.</p>
<p>The resistance depends on the temperature of the heat port:</p>
<pre>    R_actual = R*(1 + alpha*(T_heatPort - T_ref))</pre>
<p>With the \"useHeatPort\" switch off, the temperature is the fixed value
T_ref and the resistance does not change.</p>
</html>", revisions = "<html>
<ul>
<li><em>Release @N@</em>: temperature dependency added.</li>
<li><em>First release</em>: implemented.</li>
</ul>
</html>"),
      Icon(coordinateSystem(preserveAspectRatio = true,
          extent = {{-100, -100}, {100, 100}}), graphics = {
          Rectangle(extent = {{-70, 30}, {70, -30}}, lineColor = {0, 0, 255},
            fillColor = {255, 255, 255}, fillPattern = FillPattern.Solid),
          Line(points = {{-90, 0}, {-70, 0}}, color = {0, 0, 255}),
          Line(points = {{70, 0}, {90, 0}}, color = {0, 0, 255}),
          Text(extent = {{-150, -40}, {150, -80}}, textString = "R=%R"),
          Text(extent = {{-150, 90}, {150, 50}}, textString = "%name",
            lineColor = {0, 0, 255})}));
  end Resistor@N@;
''',
    r'''
  function polynomial@N@ "Evaluate a polynomial with Horner's scheme"
    extends Modelica.Icons.Function;
    input Real x "Abscissa";
    input Real c[:] "Coefficients, highest order first";
    output Real y "Value of the polynomial at x";
  protected
    Integer n = size(c, 1);
    Real limit = 1e10;
  algorithm
    y := 0;
    for k in 1:n loop
      y := y*x + c[k]; // one step of the scheme
    end for;
    if y > limit then
      y := limit;
    elseif y < -limit then
      y := -limit;
    else
      y := y;
    end if;
    while n > 1000 loop
      n := n - 1;
    end while;
    annotation (Inline = true, smoothOrder = 2);
  end polynomial@N@;

  function stats@N@ "Mean and variance of a vector"
    input Real u[:];
    output Real mean;
    output Real variance;
  protected
    Real s = 0, s2 = 0;
  algorithm
    if size(u, 1) == 0 then
      mean := 0;
      variance := 0;
      return;
    end if;
    for x in u loop
      s := s + x;
      s2 := s2 + x^2;
    end for;
    mean := s/size(u, 1);
    variance := s2/size(u, 1) - mean^2;
  end stats@N@;
''',
    r'''
  block Controller@N@ "Discrete PI controller with limited output"
    import Modelica.Constants.pi;
    import SI = Modelica.SIunits;
    parameter Real k(unit = "1") = @K@ "Gain";
    parameter SI.Time Ti(min = Modelica.Constants.small) = 0.5 "Integral time";
    parameter Real yMax = 10, yMin = -yMax "Output limits";
    parameter Real table[:, 2] = [0, 0; 1, 2.5; 2, 4.75e-1; 3, -1.2E+2];
    Modelica.Blocks.Interfaces.RealInput u_s "Set point";
    Modelica.Blocks.Interfaces.RealInput u_m "Measurement";
    Modelica.Blocks.Interfaces.RealOutput y "Actuator signal";
    Real x(start = 0, fixed = true) "Integrator state";
    discrete Integer count(start = 0);
    Boolean saturated;
  initial equation
    pre(count) = 0;
  equation
    der(x) = if saturated then 0 else (u_s - u_m)/Ti;
    y = min(max(k*((u_s - u_m) + x), yMin), yMax);
    saturated = y >= yMax or y <= yMin and not (x < -1e3);
    when sample(0, 0.1) then
      count = pre(count) + 1;
    end when;
    for j in 1:size(table, 1) loop
      assert(table[j, 1] >= 0, "table[" + String(j) + ", 1] must not be negative");
    end for;
    if k > 1 then
      assert(Ti > 0, "Ti must be positive", level = AssertionLevel.warning);
    else
      assert(true, "never");
    end if;
    /* The diagram holds no graphics of its own. */
    annotation (Diagram(coordinateSystem(extent = {{-100, -100}, {100, 100}}),
      graphics));
  end Controller@N@;
''',
    r'''
  connector Pin@N@ "Pin of an electrical component"
    Modelica.SIunits.Voltage v "Potential at the pin";
    flow Modelica.SIunits.Current i "Current flowing into the pin";
    annotation (defaultComponentName = "pin");
  end Pin@N@;

  type Temperature@N@ = Real (final quantity = "ThermodynamicTemperature",
    final unit = "K", min = 0.0, displayUnit = "degC");

  type Mode@N@ = enumeration(
      off "Switched off",
      standby "Waiting",
      running "Running") "Operating mode";

  record Data@N@ "Parameter record"
    extends Modelica.Icons.Record;
    parameter String name = "set @N@" "Name of the data set";
    parameter Real a[:] = {1, 2, 3, 4.5} "Coefficients";
    parameter Mode@N@ mode = Mode@N@.standby;
  end Data@N@;

  partial model TwoPin@N@ "Component with two pins"
    Pin@N@ p "Positive pin"
      annotation (Placement(transformation(extent = {{-110, -10}, {-90, 10}})));
    Pin@N@ n "Negative pin"
      annotation (Placement(transformation(extent = {{110, -10}, {90, 10}})));
    replaceable package Medium = Modelica.Media.Interfaces.PartialMedium
      constrainedby Modelica.Media.Interfaces.PartialMedium
      "Medium in the component" annotation (choicesAllMatching = true);
  equation
    0 = p.i + n.i;
  end TwoPin@N@;

  model Circuit@N@ "A small network of resistors"
    extends TwoPin@N@(redeclare package Medium =
      Modelica.Media.Water.StandardWater);
    parameter Integer m = 3 "Number of phases";
    parameter Boolean useHeatPort = false "Conditional heat port";
    Resistor@N@ r[m](each R = 10, T_ref = fill(300, m));
    Resistor@N@ load(final R = 100, alpha = 1e-3) if useHeatPort;
    inner Real ambient = 293.15;
    Data@N@ data(name = "circuit", a = {0.5, 1.5});
    Real w[3] = {time, 2*time, time^2};
    Real mean, variance;
  algorithm
    (mean, variance) := stats@N@(w);
    when time > 0.5 then
      terminate("done");
    elsewhen initial() then
      mean := 0;
    end when;
  equation
    for j in 1:m loop
      connect(r[j].p, p)
        annotation (Line(points = {{-40, 0}, {-90, 0}}, color = {0, 0, 255}));
      connect(r[j].n, n);
    end for;
  end Circuit@N@;
''',
]

# Bytes of one round of all units, about; used only to plan file sizes.
_ROUND = sum(len(u) for u in UNITS)


class _Numbering:
    """Hands out class numbers so that no two generated classes collide."""

    def __init__(self):
        self.next = 0

    def units(self, nbytes):
        """Yields unit texts until about nbytes were given (at least one)."""
        given = 0
        while True:
            n = self.next
            self.next += 1
            text = UNITS[n % len(UNITS)]
            text = text.replace("@N@", str(n)).replace("@K@", "%d.%d" % (1 + n % 97, n % 10))
            yield text
            given += len(text)
            if given >= nbytes:
                return


def write_file(path, name, nbytes, numbering=None, within=None):
    """Writes one package of about nbytes to path; returns the bytes written."""
    numbering = numbering or _Numbering()
    head = ("within %s;\n" % within if within else "") + \
        'package %s "Generated for the benchmark"\n' % name
    tail = "end %s;\n" % name
    written = 0
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(head)
        written += len(head)
        chunk = []
        for text in numbering.units(max(1, nbytes - len(head) - len(tail))):
            chunk.append(text)
            if len(chunk) >= 256:
                block = "".join(chunk)
                out.write(block)
                written += len(block)
                chunk = []
        block = "".join(chunk) + tail
        out.write(block)
        written += len(block)
    return written


def write_directory(root, nbytes, sizes):
    """Writes files of the given sizes (cycled) under root, 50 to a folder,
    until about nbytes were written. Returns (files, bytes)."""
    numbering = _Numbering()
    os.makedirs(root, exist_ok=True)
    files = written = 0
    while written < nbytes:
        folder = os.path.join(root, "P%03d" % (files // 50))
        os.makedirs(folder, exist_ok=True)
        size = min(sizes[files % len(sizes)], max(1, nbytes - written))
        written += write_file(os.path.join(folder, "F%05d.mo" % files),
                              "F%05d" % files, size, numbering)
        files += 1
    return files, written


def library_sizes():
    """File sizes shaped like a real library: mostly 5 to 90 KB, every 40th
    file large, the largest about 850 KB."""
    sizes, seed = [], 12345
    for i in range(320):
        seed = (seed * 1103515245 + 12345) % (1 << 31)
        if i % 40 == 39:
            sizes.append(300_000 + seed % 550_000)
        else:
            sizes.append(5_000 + seed % 85_000)
    return sizes


def write_library(root, megabytes=16.7):
    return write_directory(root, int(megabytes * 1e6), library_sizes())


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    files, written = write_library(sys.argv[1], float(sys.argv[2]) if len(sys.argv) == 3 else 16.7)
    print("%d files, %.2f MB in %s" % (files, written / 1e6, sys.argv[1]))
