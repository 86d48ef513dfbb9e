model M
  extends A(b(break x));
end M;
