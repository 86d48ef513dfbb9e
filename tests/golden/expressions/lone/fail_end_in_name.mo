model M
  Real x(start = a.b.