model M
equation
  a[1].f(x);
  b.c[i, {1}].g(x) "doc";
end M;
