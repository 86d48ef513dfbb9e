model M
  Real x = {function f()};
end M;
