model M
algorithm
  for i in 1:3 loop
    x := i;
  end for;
  while c loop
    x := x + 1;
    break;
  end while;
  while c loop end while;
end M;
