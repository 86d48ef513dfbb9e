model M
  Real x = 6 × 7;
end M;
