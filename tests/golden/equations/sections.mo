model M
equation
initial equation
equation
  x = 1;;
initial equation
  y = 2;
initial algorithm
algorithm
  z := 3;;
end M;
