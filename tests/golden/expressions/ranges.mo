model M
equation
  x = 1:3;
  x = 1:2:n;
  x = a[:, end - 1];
end M;
