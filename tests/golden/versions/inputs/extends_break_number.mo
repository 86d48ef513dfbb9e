model M
  extends A(break 1);
end M;
