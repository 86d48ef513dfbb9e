model M
  parameter Real a[2](each start = 0) = {1, 2} if b "doc", c;
  Real[3] v;
end M;
