model M
  Real x = {1 /* c */