model M
equation
  for i in 1:3 loop
    x[i] = i;
  end for;
  for i loop end for;
  for i in 1:n, j in 1:m loop end for;
end M;
