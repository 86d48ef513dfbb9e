model M
  Real x = {-