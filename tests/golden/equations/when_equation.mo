model M
equation
  when c then
    x = 1;
  elsewhen d then
    reinit(x, 0);
  end when;
end M;
