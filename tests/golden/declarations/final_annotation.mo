model M
  Real x;
  annotation(Icon());
end M;
