model M
  Real pure;
end M;
