model M
  annotation;
end M;
