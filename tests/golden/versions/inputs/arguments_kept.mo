model M
  Real x[2] = {i for i in 1:2};
  Real y = sum(a[i] for i in 1:n);
  Real z = f(a, b = 1, c = function g(k = 1));
  Real w = {{1, 2}, {3, 4}};
  import A.*;
end M;
