model M
  outer inner Real x;
end M;
