model M
  M m(redeclare encapsulated model N = Q);
end M;
