model M
equation
  b = x < y;
  b = x <> y;
  b = not x >= 2;
  b = p and q and r;
  b = p or q and r or s;
end M;
