model M
  extends .A;
  .A.B x;
end M;
