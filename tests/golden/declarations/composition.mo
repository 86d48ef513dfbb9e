model M
public
  Real x;
protected
  Real y;
equation
  x = y;
initial equation
  y = 0;
algorithm
  x := 1;
initial /* c */ algorithm
end M;
