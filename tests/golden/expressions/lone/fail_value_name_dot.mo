model M
  Real x(start = a.);
end M;
