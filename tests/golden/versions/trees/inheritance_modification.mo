model M
  extends A(break x, k = 1);
  extends B(break connect(a.p, b.n));
end M;
