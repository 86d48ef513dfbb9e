model M
  import X = .A.B;
end M;
