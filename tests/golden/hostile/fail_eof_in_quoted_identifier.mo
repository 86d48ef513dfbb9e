model M
  Real 'never closed;
