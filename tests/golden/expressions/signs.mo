model M
equation
  x = -3;
  x = +a;
  -a*b + c = a - b - c;
  x = a*b/c;
end M;
