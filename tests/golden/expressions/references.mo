model M
equation
  x = a.b.c;
  x = a[1].b[2, :];
end M;
