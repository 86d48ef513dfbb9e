model M
equation
  x = f(function g(k = 1, m = function h()));
end M;
