model M
  Real y = pure(f(x));
end M;
