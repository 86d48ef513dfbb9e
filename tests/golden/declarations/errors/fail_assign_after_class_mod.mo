model M
  Real x(start) := 2;
end M;
