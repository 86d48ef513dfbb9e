model M
  Real x; // fine
  Real y @ 2;
end M;
