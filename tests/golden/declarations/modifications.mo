model M
  M a();
  M b(x, y(z));
  M c(each final x "doc");
end M;
