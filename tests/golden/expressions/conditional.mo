model M
equation
  x = if c then 1 elseif d then 2 else 3;
  x = if c then 1 else if d then 2 else 3;
  x = 1 + (if c then 1 else 2);
end M;
