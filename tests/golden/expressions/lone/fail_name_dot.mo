model M
  Real x = {a.};
end M;
