model M
  Real x[1] = {a = 1};
end M;
