model M
  import A.B.*;
  type T = input Real;
  extends A(k = 1);
  Real y = pure(f(x));
  Real z[2] = {i for i in 1:2};
equation
  f(x);
  .g(y);
end M;
