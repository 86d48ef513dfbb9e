model M
equation
  x = der(y);
  b = initial();
end M;
