model M
  M a(redeclare Real x, y);
  M b(redeclare package P = Q);
  M c(redeclare replaceable Real x constrainedby Real);
  M d(final replaceable model N = Q);
end M;
