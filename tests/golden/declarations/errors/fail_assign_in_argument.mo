model M
  M m(x(y = 1) := 2);
end M;
