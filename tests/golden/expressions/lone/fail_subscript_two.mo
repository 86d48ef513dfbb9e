model M
  Real x = a[1 2];
end M;
