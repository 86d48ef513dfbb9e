model M
equation
  if c then
    x = 1;
  elseif d then
    x = 2;
  else
    x = 3;
  end if;
  if c then x = 1; else x = 2; else x = 3; end if;
  if c then not b = c; end if;
end M;
