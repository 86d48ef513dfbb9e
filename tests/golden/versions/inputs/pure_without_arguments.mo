model M
equation
  y = pure;
end M;
