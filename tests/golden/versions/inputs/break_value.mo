model M
  Real x = break;
  Real y := break;
  N n(p = break, q(start = 1) = break);
end M;
