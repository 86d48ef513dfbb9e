model M
  Real x = 100 % 7;
end M;
