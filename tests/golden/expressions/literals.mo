model M
equation
  x = y;
  x = 3;
  x = 2.5e3;
  x = "s";
  x = true;
  x = false;
end M;
