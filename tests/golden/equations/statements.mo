model M
algorithm
  x := 1;
  x := 1 "note";
  f(x);
  a.b[1].c := g(x);
  (a, b) := f(x);
  (a, , b) := f(x);
  () := f(x);
  break;
  return;
  .a.b := 1;
end M;
