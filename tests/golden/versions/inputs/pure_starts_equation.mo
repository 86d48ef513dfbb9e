model M
equation
  pure(f(x)) = y;
end M;
