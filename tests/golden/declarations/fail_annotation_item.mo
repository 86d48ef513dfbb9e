model M
  annotation(Icon());
  Real x;
end M;
