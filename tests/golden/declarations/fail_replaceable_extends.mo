model M
  replaceable Real x extends R;
  M m(replaceable Real y extends R);
end M;
