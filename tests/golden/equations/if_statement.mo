model M
algorithm
  if c then x := 1; elseif d then x := 2; else x := 3; end if;
end M;
