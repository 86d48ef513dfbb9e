model M
  Real x annotation(Placement(transformation(extent = {{0, 0}, {1, 1}})));
  Real y(Placement(transformation(extent = {{0, 0}, {1, 1}})));
end M;
