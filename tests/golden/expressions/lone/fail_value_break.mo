model M
  Real x(start = break);
end M;
