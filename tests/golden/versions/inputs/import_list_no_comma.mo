model M
  import A.{B C};
end M;
