model M
  Real x = f(function g() for i in 1:2);
end M;
