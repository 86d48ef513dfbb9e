model M
equation
  x = a^b;
  x = a.^2 .* b ./ c .+ d .- e;
end M;
