model M
  import A.B.{C, D};
  import E.{F};
end M;
