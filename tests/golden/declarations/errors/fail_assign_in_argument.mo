model M
  M m(x(y) := 2);
end M;
