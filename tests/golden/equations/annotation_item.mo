model M
equation
  x = 1;
  annotation(y = 1);
algorithm
  x := 1;
  annotation(z = 2);
end M;
