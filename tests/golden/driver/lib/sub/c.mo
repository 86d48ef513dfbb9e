package P
  model Q
  end R;
end P;
