model M
  M a();
  M b(x, y(z));
  M c(each final x = 1 "doc");
  Real d(start = 1, fixed = true) = 2;
  Real e := 1;
end M;
