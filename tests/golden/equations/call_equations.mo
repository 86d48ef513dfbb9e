model M
equation
  f(x);
  a.b.f(x, y);
  f(x) "text";
  .f(x);
  f(x) /* c */ ;
  f(x) annotation(Evaluate = true);
  f(x) = y;
  initial() = x;
  der(x) = -y;
end M;
