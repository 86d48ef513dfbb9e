model M
  /* never closed
  Real x;
