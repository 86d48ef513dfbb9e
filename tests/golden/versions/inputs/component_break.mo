model M
  A a(break x);
end M;
