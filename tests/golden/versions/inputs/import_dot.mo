model M
  import .A.B;
end M;
