model M
  Real x; /* never
closed
