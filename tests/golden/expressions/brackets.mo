model M
equation
  x = ();
  x = (a, , b);
  x = [1, 2; 3, 4];
  x = {1, 2, 3};
end M;
