model M
equation
  connect(a.p, b[1].n);
end M;
