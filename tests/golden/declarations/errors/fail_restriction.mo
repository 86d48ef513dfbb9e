model M
  partial Real x;
end M;
