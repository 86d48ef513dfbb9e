model M
  M m(redeclare function g = der(f, x));
end M;
