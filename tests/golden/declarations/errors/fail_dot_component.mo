model M
  .A.B x;
end M;
