model M
  Real x = f(-1