model M
  Real x annotation(Placement(transformation(extent)));
  Real y(Placement(transformation(extent)));
end M;
