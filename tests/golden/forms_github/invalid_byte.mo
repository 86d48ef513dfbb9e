model M
  Real ÿx;
end M;
