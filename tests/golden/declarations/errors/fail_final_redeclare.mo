model M
  final redeclare Real x;
end M;
