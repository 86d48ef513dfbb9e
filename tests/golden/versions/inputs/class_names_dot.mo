model M
  extends .A;
  .B b;
  type T = .C;
  replaceable D d constrainedby .E;
  function g = der(.f, x);
  Real y = h(function .k(p = 1));
equation
  .f(x);
end M;
