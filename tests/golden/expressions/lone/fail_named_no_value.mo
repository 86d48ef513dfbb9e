model M
  Real x = f(a = );
end M;
