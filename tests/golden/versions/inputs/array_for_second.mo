model M
  Real x[2] = {1, i for i in 1:2};
end M;
