model M
  M m(,);
end M;
