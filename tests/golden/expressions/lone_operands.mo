// Operands alone and with what follows them, in every place that takes
// them: array constructors, call and named arguments, values of
// modifications, subscripts and expression lists; comments between tokens.
model M
  parameter Real a = 1;
  parameter Real b = -2.5;
  parameter Boolean c = true;
  parameter String d = "text";
  parameter Real e = a.b.c;
  parameter Real f = - /* sign */ 1 /* after */;
  parameter Real g = -1 + 2;
  parameter Real h = -1 * 2;
  parameter Real i = -1 ^ 2;
  parameter Real j = -1 < 2;
  parameter Real k = -a;
  parameter Real l = -1:3;
  parameter Real m[3] = {1, -2, +3.0, .+4, .-5, a, a.b, a /* c */ . /* c */ b};
  parameter Real n[2] = {a[1], a.b[2].c};
  parameter Real o = f(a, b.c, 1, -1, "s", false, x = 1, y = -2, z = a.b);
  parameter Real p = f(a + 1, 1 + a, a(1), a.b(2), -a.b);
  parameter Real q[2] = {1 for i in 1:2};
  parameter Real r[2] = {a for a in 1:2};
  parameter Real s = x[1, a, -1, a.b, 1:2, :];
  parameter Real t = [1, a; -1, a.b];
  parameter Real u = (1, a, -1);
  parameter Real v = 1 or a and b;
  parameter Real w = a == b;
  parameter Real x = {{1, -2}, {a, b}} annotation(extent = {{-100, -100}, {100, 100}});
  Real y(start = 0, fixed = true, nominal = a.b, unit = "m", min = -1);
  annotation (Icon(graphics = {Line(points = {{-80, 0}, {80, 0}}, color = {0, 0, 255},
    pattern = LinePattern.Dash, thickness = 0.5, smooth = Smooth.None)}));
end M;
