encapsulated impure operator function g end g;
model M
  Real x = break;
equation
  a[1].f(x);
end M;
