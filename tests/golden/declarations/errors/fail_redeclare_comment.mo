model M
  M m(redeclare replaceable Real x constrainedby Real "doc");
end M;
