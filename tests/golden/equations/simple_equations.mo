model M
equation
  -x = y;
  3 = x;
  "s" = x;
  (a, b) = c;
  [a, b] = c;
  {a, b} = c;
  x = y "doc";
end M;
