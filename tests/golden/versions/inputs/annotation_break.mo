model M
  annotation(break x);
end M;
