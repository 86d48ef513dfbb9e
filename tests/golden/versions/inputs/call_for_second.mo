model M
  Real x = f(a, b for i in 1:2);
end M;
