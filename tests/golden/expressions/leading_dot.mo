model M
equation
  x = .a.b;
end M;
