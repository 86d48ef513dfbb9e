model M
equation
  x = 1;
  annotation(y = 1);
end M;
