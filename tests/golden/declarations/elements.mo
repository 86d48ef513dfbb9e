model M
  inner outer Real x;
  redeclare final inner outer replaceable Real y;
  stream discrete output Real z;
  flow input Real u "a" + "b";
  extends A(k) annotation(Icon());
  final model N end N;
end M;
