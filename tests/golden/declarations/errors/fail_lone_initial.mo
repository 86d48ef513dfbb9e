model M
  initial
end M;
