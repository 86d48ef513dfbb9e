model M
  N m(.x = 1);
end M;
