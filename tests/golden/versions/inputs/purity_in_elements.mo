package P
  pure function f end f;
  replaceable impure function g end g;
  A a(redeclare impure function f = g);
end P;
