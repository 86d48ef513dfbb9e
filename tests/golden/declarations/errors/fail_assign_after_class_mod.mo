model M
  Real x(start = 1) := 2;
end M;
