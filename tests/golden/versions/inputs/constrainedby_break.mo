model M
  replaceable A a constrainedby B(break x);
end M;
