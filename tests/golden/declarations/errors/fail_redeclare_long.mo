model M
  M m(redeclare model N end N);
end M;
