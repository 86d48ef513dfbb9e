model M
  Real x = f(a b);
end M;
