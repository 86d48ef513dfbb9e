model M
  Real d = 1 "größe, 直径" ? 2;
end M;
