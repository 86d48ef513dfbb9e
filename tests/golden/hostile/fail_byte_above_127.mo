model M
  Real été;
end M;
