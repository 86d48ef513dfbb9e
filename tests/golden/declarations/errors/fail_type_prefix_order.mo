model M
  input flow Real x;
end M;
