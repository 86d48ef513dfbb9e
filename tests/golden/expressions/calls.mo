model M
equation
  x = f();
  x = f(a, b, c);
  x = f(a, b = 1, c = 2);
  x = sum(a[i] for i in 1:n);
  x = {a[i, j] for i in 1:3, j};
end M;
