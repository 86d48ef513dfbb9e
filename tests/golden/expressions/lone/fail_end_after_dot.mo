model M
  Real x = {a.