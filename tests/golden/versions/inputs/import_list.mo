model M
  import A.B.{C, D};
end M;
