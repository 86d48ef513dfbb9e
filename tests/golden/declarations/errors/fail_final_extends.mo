model M
  final extends A;
end M;
